#pragma once
// The CSV log of the live readings a technician asks for: a header line, then one line per
// reading with its time, kind and value:
//
//   time,kind,value
//   2026-12-16T21:03:07.412Z,ADC,18000
//   2026-12-16T21:03:07.745Z,weight,-3
//
// The file is made with exclusive creation, or appended to when it already is such a log; it is
// written through the settings layer's append file, so no link, named pipe or device is written
// into. A failed write (a full disk) is told once and ends the log; nothing is thrown into the
// event loop the readings arrive from.

#include "link/controller_session.h"
#include "settings/append_file.h"
#include "settings/path_trust.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tarvik::assistant {

class ReadingLog : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kHeader = "time,kind,value";

    explicit ReadingLog(QObject *parent = nullptr);
    ~ReadingLog() override;

    // Logs from now on to path: a new file, or one that starts with the header line, which is
    // appended to. Nothing when it logs, else why not, as a sentence naming the path: a symbolic
    // link, a named pipe, a device or a folder there, a file with another first line, one larger
    // than the settings layer reads, or for root (userId 0) a path someone else could steer. A log
    // already running goes on unchanged when the new path is refused, and ends when it is taken.
    std::optional<QString> start(const QString &path, unsigned userId = settings::EffectiveUserId());
    // Writes the reading's line at once, so the file holds every reading up to a crash. Nothing
    // while no log runs.
    void add(const link::Reading &reading, const QDateTime &wallTime);
    void stop();

    bool isLogging() const { return m_file != nullptr; }
    QString path() const { return m_path; }
    // "cannot write the reading log FILE: CAUSE" once a line could not be written whole; the log
    // has ended then. Cleared by the next start.
    const std::optional<QString> &failure() const { return m_failure; }

    // One line of the log, its newline included.
    static QString Line(const link::Reading &reading, const QDateTime &wallTime);

signals:
    // Once per log, when its write failed and it ended.
    void failed(const QString &message);

private:
    std::unique_ptr<settings::AppendFile> m_file;
    QString m_path;
    std::optional<QString> m_failure;
};

} // namespace tarvik::assistant
