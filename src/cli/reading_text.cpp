#include "cli/reading_text.h"

#include "protocol/reply_text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvik::cli {

using link::Reading;
using link::Spread;
using link::StabilityRule;
using link::Steadiness;
using link::SteadinessName;

QString KindText(protocol::ReadingKind kind)
{
    return kind == protocol::ReadingKind::Adc ? QStringLiteral("ADC") : QStringLiteral("weight");
}

QString ReadingLine(const Reading &reading)
{
    return KindText(reading.kind) + QLatin1Char(' ') + ValueText(reading);
}

QJsonObject ReadingObject(const Reading &reading, const QDateTime &time)
{
    return ReadingFields(reading, {
                                      {QStringLiteral("kind"), KindText(reading.kind).toLower()},
                                      {QStringLiteral("value"), static_cast<qint64>(reading.value)},
                                      {QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)},
                                  });
}

QString ReadingJson(const Reading &reading, const QDateTime &time)
{
    return QString::fromUtf8(QJsonDocument(ReadingObject(reading, time)).toJson(QJsonDocument::Compact));
}

QJsonObject ReadingFields(const Reading &reading, QJsonObject object)
{
    object.insert(reading.kind == protocol::ReadingKind::Adc ? QStringLiteral("adc_counts")
                                                             : QStringLiteral("weight_g"),
                  static_cast<qint64>(reading.value));
    return object;
}

QString WatchLine(const Reading &reading, const std::optional<Spread> &spread, const StabilityRule &rule,
                  Steadiness steadiness)
{
    const double seconds = static_cast<double>(rule.window.count()) / 1000.0;
    QString text = ReadingLine(reading).leftJustified(16);
    if (spread) {
        text += QStringLiteral("   spread %1 over %2 s (%3 readings)")
                    .arg(spread->range)
                    .arg(seconds)
                    .arg(spread->count);
    }
    return text + QStringLiteral("   ") + QLatin1String(SteadinessName(steadiness));
}

} // namespace tarvik::cli
