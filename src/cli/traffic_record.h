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

#include "session/trace_sink.h"
#include "settings/append_file.h"
#include "settings/path_trust.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tarvik::cli {

class TrafficRecord : public session::TraceSink {
public:
    using Clock = std::function<QString()>; // the time stamp text

    // Opens the file for appending; throws CommandFailure (bad usage) naming it when it cannot: a
    // symbolic link, a named pipe or a device there is refused without waiting, and so is, for
    // root (userId 0), a path someone else could steer. Without a clock, the UTC time in ISO 8601
    // with "Z"; without a process id, this process's.
    TrafficRecord(const QString &path, const QString &portName, Clock clock = {}, qint64 processId = 0,
                  unsigned userId = settings::EffectiveUserId());

    void note(const QString &text) override;
    void bytes(const char *direction, const QByteArray &bytes) override;

    // "53 31 2B  |S1+|", the form of every send and recv line.
    static QString BytesText(const QByteArray &bytes);

    // "cannot write the log FILE: CAUSE" once a line could not be written whole (a full disk);
    // nothing is written after it. Lines are written from inside the event loop, where nothing
    // may be thrown, so the command's waits look here and end the command.
    std::optional<QString> failure() const override { return m_failure; }

private:
    void line(const QString &text);

    QString m_path;
    settings::AppendFile m_file;
    std::optional<QString> m_failure;
    QString m_prefix; // "tarvik-cli[4711] /dev/ttyUSB0:"
    Clock m_clock;
};

} // namespace tarvik::cli
