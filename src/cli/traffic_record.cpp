#include "cli/traffic_record.h"

#include "cli/exit_status.h"
#include "cli/named_file.h"
#include "session/trace_text.h"

#include <QCoreApplication>
#include <QDateTime>

namespace tarvik::cli {

TrafficRecord::TrafficRecord(const QString &path, const QString &portName, Clock clock, qint64 processId,
                             unsigned userId)
    : m_path(path), m_prefix(QStringLiteral("tarvik-cli[%1] %2:")
                                 .arg(processId != 0 ? processId : QCoreApplication::applicationPid())
                                 .arg(portName)),
      m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); };
    RefuseUntrustedPath(path, userId);
    if (const std::optional<std::string> why = m_file.open(path.toStdString())) {
        throw CommandFailure(ExitStatus::BadUsage,
                             QStringLiteral("cannot write the log %1: it %2").arg(path, QString::fromStdString(*why))
                                 .toStdString());
    }
}

void TrafficRecord::note(const QString &text)
{
    line(text);
}

void TrafficRecord::bytes(const char *direction, const QByteArray &bytes)
{
    line(QLatin1String(direction) + QLatin1Char(' ') + BytesText(bytes));
}

QString TrafficRecord::BytesText(const QByteArray &bytes)
{
    return session::TraceBytesText(bytes);
}

void TrafficRecord::line(const QString &text)
{
    if (m_failure)
        return;
    // Written through at once, so the record holds everything up to a crash or a pulled cable.
    const QByteArray bytes =
        (m_clock() + QLatin1Char(' ') + m_prefix + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();
    if (!m_file.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        m_failure = QStringLiteral("cannot write the log %1: %2")
                        .arg(m_path, QString::fromStdString(m_file.lastError()));
}

} // namespace tarvik::cli
