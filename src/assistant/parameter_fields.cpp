#include "assistant/parameter_fields.h"

#include "calibration/calibration_checks.h"
#include "protocol/core_error.h"
#include "protocol/int_convert.h"

#include <QCoreApplication>

#include <variant>

namespace tarvik::assistant {

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("tarvik::assistant::ParameterFields", text);
}

// The number, or the refusal to show beside its field: empty, not an integer of the window's
// syntax (the conversion's own words), or refused by the core's check.
std::optional<std::int32_t> Number(const QString &text, const QString &empty,
                                   std::optional<std::string> (*refuse)(std::int32_t), QString &refusal)
{
    if (text.trimmed().isEmpty()) {
        refusal = empty;
        return std::nullopt;
    }
    std::int32_t value = 0;
    try {
        value = protocol::StrToInt(text.toStdString());
    } catch (const protocol::ConvertError &error) {
        refusal = QString::fromStdString(error.what());
        return std::nullopt;
    }
    if (const std::optional<std::string> refused = refuse(value)) {
        refusal = QString::fromStdString(*refused);
        return std::nullopt;
    }
    return value;
}

} // namespace

CheckedFields CheckParameterFields(const ParameterFields &fields)
{
    CheckedFields checked;
    const std::optional<std::int32_t> divisions =
        Number(fields.divisions, Tr("Enter the number of divisions"), calibration::RefuseDivisions,
               checked.divisionsRefusal);
    const std::optional<std::int32_t> scaleDivision =
        Number(fields.scaleDivision, Tr("Enter the scale division in grams"),
               calibration::RefuseScaleDivision, checked.scaleDivisionRefusal);
    if (!divisions || !scaleDivision)
        return checked;
    const calibration::ScaleParameterValues values{*divisions, *scaleDivision, fields.decimalPoint,
                                                   fields.adcShift};
    // The gate the calibration passes the values through before it builds the frame: the same two
    // checks, so it refuses nothing the fields have not; kept so that the page can never plan what
    // the calibration would refuse.
    const calibration::CheckResult<protocol::Bytes> frame = calibration::CheckParameters(values);
    if (const auto *refusal = std::get_if<calibration::Refusal>(&frame)) {
        checked.divisionsRefusal = QString::fromStdString(refusal->logLine);
        return checked;
    }
    if (fields.accuracyClass) {
        if (const auto refusal =
                metrology::RefuseForClass(*fields.accuracyClass, *divisions, *scaleDivision)) {
            checked.accuracyClassRefusal = QString::fromStdString(*refusal);
            return checked;
        }
    }
    checked.planned = PlannedParameters{values, fields.accuracyClass};
    return checked;
}

bool SamePlan(const std::optional<PlannedParameters> &a, const std::optional<PlannedParameters> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->values.divisions == b->values.divisions && a->values.scaleDivision == b->values.scaleDivision &&
           a->values.decimalPoint == b->values.decimalPoint && a->values.adcShift == b->values.adcShift &&
           a->accuracyClass == b->accuracyClass;
}

} // namespace tarvik::assistant
