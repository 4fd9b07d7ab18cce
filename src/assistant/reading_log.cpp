#include "assistant/reading_log.h"

#include "settings/file_content.h"

#include <string>
#include <string_view>

namespace tarvik::assistant {

using settings::AppendFile;
using settings::CreateNewFile;
using settings::CreateOutcome;
using settings::FileRead;
using settings::IsMissingFile;
using settings::ReadBoundedFile;
using settings::ReadProblem;
using settings::ReadProblemText;

namespace {

bool Append(AppendFile &file, const QByteArray &bytes)
{
    return file.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The file's first line, without its line end (a file saved again on Windows may end it in CR LF).
std::string_view FirstLine(std::string_view content)
{
    std::string_view line = content.substr(0, content.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace

ReadingLog::ReadingLog(QObject *parent) : QObject(parent)
{
}

ReadingLog::~ReadingLog() = default;

std::optional<QString> ReadingLog::start(const QString &path, unsigned userId)
{
    if (path.isEmpty())
        return tr("Choose a file for the readings first.");
    const std::string name = path.toStdString();
    if (const std::optional<std::string> reason = settings::UntrustedPathReason(name, userId))
        return tr("Not logging readings to %1 while running as root: it %2.")
            .arg(path, QString::fromStdString(*reason));

    const QByteArray header = QByteArray(kHeader) + '\n';
    bool made = false;
    if (IsMissingFile(name)) {
        std::string why;
        switch (CreateNewFile(
            name, std::string_view(header.constData(), static_cast<std::size_t>(header.size())), &why)) {
        case CreateOutcome::Created: made = true; break;
        case CreateOutcome::Exists: break; // made a moment ago by someone else: judged as any file there
        case CreateOutcome::Failed:
            return tr("Cannot make the reading log %1: %2.").arg(path, QString::fromStdString(why));
        }
    }

    // Opened before it is read: the open is what refuses a link, a named pipe or a device there.
    auto file = std::make_unique<AppendFile>();
    if (const std::optional<std::string> why = file->open(name))
        return tr("Cannot log readings to %1: it %2.").arg(path, QString::fromStdString(*why));
    if (!made) {
        const FileRead read = ReadBoundedFile(name);
        if (!read.content) {
            const QString cause = QString::fromStdString(ReadProblemText(read.problem));
            return read.problem == ReadProblem::TooLarge
                       ? tr("Cannot log readings to %1: it %2; choose a new file.").arg(path, cause)
                       : tr("Cannot log readings to %1: it %2.").arg(path, cause);
        }
        const std::string &content = *read.content;
        QByteArray lead;
        if (content.empty()) {
            lead = header; // an empty file is as good as a new one
        } else if (FirstLine(content) != kHeader) {
            return tr("Cannot log readings to %1: it is not a log of readings (its first line is not "
                      "\"%2\"); choose a new file.")
                .arg(path, QString::fromLatin1(kHeader));
        } else if (content.back() != '\n') {
            lead = "\n"; // a line cut short by a full disk stays apart from the next one
        }
        if (!lead.isEmpty() && !Append(*file, lead))
            return tr("Cannot write the reading log %1: %2.")
                .arg(path, QString::fromStdString(file->lastError()));
    }

    m_file = std::move(file);
    m_path = path;
    m_failure.reset();
    return std::nullopt;
}

void ReadingLog::add(const link::Reading &reading, const QDateTime &wallTime)
{
    if (!m_file)
        return;
    if (Append(*m_file, Line(reading, wallTime).toUtf8()))
        return;
    m_failure = tr("Cannot write the reading log %1: %2. Logging has stopped.")
                    .arg(m_path, QString::fromStdString(m_file->lastError()));
    m_file.reset();
    emit failed(*m_failure);
}

void ReadingLog::stop()
{
    m_file.reset();
}

QString ReadingLog::Line(const link::Reading &reading, const QDateTime &wallTime)
{
    // UTC with "Z", not local time: a local time repeats an hour when the clocks go back, and a log
    // read on another machine or beside a run's record (UTC as well) compares without knowing where
    // it was taken.
    return wallTime.toUTC().toString(Qt::ISODateWithMs) + QLatin1Char(',') +
           (reading.kind == protocol::ReadingKind::Adc ? QStringLiteral("ADC") : QStringLiteral("weight")) +
           QLatin1Char(',') + QString::number(reading.value) + QLatin1Char('\n');
}

} // namespace tarvik::assistant
