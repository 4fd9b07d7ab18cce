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

QString ParametersText(const protocol::ScaleParameters &p)
{
    return QStringLiteral("%1 divisions of %2 g, zero %3, swing %4")
        .arg(p.divisions)
        .arg(p.scaleDivision)
        .arg(p.adcZero)
        .arg(p.swing);
}

QString Grams(std::int64_t grams)
{
    return QStringLiteral("%1 g").arg(grams);
}

QString RowLabel(const records::VerificationRow &row)
{
    return row.position ? QStringLiteral("%1 %2").arg(row.test).arg(*row.position) : row.test;
}

} // namespace tarvik::procedures
