#pragma once
// The --log FILE record: one line per command sent, reply bytes read, open, close and failure,
// each with the local date and time to the millisecond, appended so that the records of many
// controllers set up in a row stay in one file. Bytes are shown in hexadecimal, with their
// printable characters beside them:
//
//   2026-12-16 21:03:07.412 send 43 53 31 3F  |CS1?|
//   2026-12-16 21:03:07.449 recv 53 31 2B 46 50  |S1+FP|

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

namespace tarvik::cli {

class TrafficRecord {
public:
    using Clock = std::function<QString()>; // the time stamp text

    // Opens the file for appending; throws CommandFailure (bad usage) when it cannot.
    explicit TrafficRecord(const QString &path, Clock clock = {});

    void note(const QString &text);
    void bytes(const char *direction, const QByteArray &bytes);

    // "53 31 2B  |S1+|", the form of every send and recv line.
    static QString BytesText(const QByteArray &bytes);

private:
    void line(const QString &text);

    QFile m_file;
    Clock m_clock;
};

} // namespace tarvik::cli
