#include "procedures/value_text.h"

#include "protocol/reply_text.h"

namespace tarvik::procedures {

QString ValueText(const link::Reading &reading)
{
    const std::int64_t magnitude = reading.value < 0 ? -reading.value : reading.value;
    return QString::fromStdString(protocol::FormatMeasurement(
        protocol::Measurement{static_cast<std::int32_t>(magnitude), reading.value < 0}));
}

QString DecimalText(double value)
{
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

} // namespace tarvik::procedures
