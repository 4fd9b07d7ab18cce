#pragma once
// The --log FILE record: one line per command sent, reply bytes read, value decoded, question
// asked and answer given, open, close and failure. Each line starts with the UTC time to the
// millisecond, the process and the port, so the records of many controllers set up in a row, or
// of two runs writing at once, stay apart in one file; lines are appended. Bytes are shown in
// hexadecimal, with their printable characters beside them:
//
//   2026-12-16T21:03:07.412Z tarvik-cli[4711] /dev/ttyUSB0: send 43 53 31 3F  |CS1?|
//   2026-12-16T21:03:07.449Z tarvik-cli[4711] /dev/ttyUSB0: recv 53 31 2B 46 50  |S1+FP|
//   2026-12-16T21:03:07.449Z tarvik-cli[4711] /dev/ttyUSB0: decoded ADC 18000

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

namespace tarvik::cli {

class TrafficRecord {
public:
    using Clock = std::function<QString()>; // the time stamp text

    // Opens the file for appending; throws CommandFailure (bad usage) when it cannot. Without a
    // clock, the UTC time in ISO 8601 with "Z"; without a process id, this process's.
    TrafficRecord(const QString &path, const QString &portName, Clock clock = {}, qint64 processId = 0);

    void note(const QString &text);
    void bytes(const char *direction, const QByteArray &bytes);

    // "53 31 2B  |S1+|", the form of every send and recv line.
    static QString BytesText(const QByteArray &bytes);

private:
    void line(const QString &text);

    QFile m_file;
    QString m_prefix; // "tarvik-cli[4711] /dev/ttyUSB0:"
    Clock m_clock;
};

} // namespace tarvik::cli
