#pragma once
// How the command line prints a reading: its kind and the value as the window shows it, as text
// or as one JSON object a line.

#include "link/controller_session.h"
#include "link/stability_rule.h"
#include "procedures/value_text.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvik::cli {

// "ADC" or "weight".
QString KindText(protocol::ReadingKind kind);
// The value as the window's measurement field shows it: "-258", "2000".
using procedures::ValueText;
// "ADC 18000", "weight -150".
QString ReadingLine(const link::Reading &reading);
// {"kind":"adc","value":18000,"time":"2026-12-16T21:03:07.412Z","adc_counts":18000}; a weight
// has "weight_g" instead of "adc_counts".
QString ReadingJson(const link::Reading &reading, const QDateTime &time);
// The object of ReadingJson, for a command that adds its own keys.
QJsonObject ReadingObject(const link::Reading &reading, const QDateTime &time);
// `object` with the reading's value under its unit-named key, "adc_counts" or "weight_g".
QJsonObject ReadingFields(const link::Reading &reading, QJsonObject object = {});
// A number with at most two decimals and no trailing zeros: "0", "-1.4", "71160", never "7.116e+04".
using procedures::DecimalText;
// "weight 2000   spread 3 over 2 s (6 readings)   stable"
QString WatchLine(const link::Reading &reading, const std::optional<link::Spread> &spread,
                  const link::StabilityRule &rule, link::Steadiness steadiness);

} // namespace tarvik::cli
