#include "traffic_record.h"

#include "exit_status.h"

#include <QCoreApplication>
#include <QDateTime>

namespace tarvik::cli {

TrafficRecord::TrafficRecord(const QString &path, const QString &portName, Clock clock, qint64 processId)
    : m_file(path), m_prefix(QStringLiteral("tarvik-cli[%1] %2:")
                                 .arg(processId != 0 ? processId : QCoreApplication::applicationPid())
                                 .arg(portName)),
      m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); };
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw CommandFailure(
            ExitStatus::BadUsage,
            QStringLiteral("cannot write the log %1: %2").arg(path, m_file.errorString()).toStdString());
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
    QString printable;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        printable += value >= 0x20 && value < 0x7F ? QLatin1Char(byte) : QLatin1Char('.');
    }
    return QString::fromLatin1(bytes.toHex(' ').toUpper()) + QStringLiteral("  |") + printable +
           QLatin1Char('|');
}

void TrafficRecord::line(const QString &text)
{
    // Written through at once, so the record holds everything up to a crash or a pulled cable.
    m_file.write(
        (m_clock() + QLatin1Char(' ') + m_prefix + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8());
    m_file.flush();
}

} // namespace tarvik::cli
