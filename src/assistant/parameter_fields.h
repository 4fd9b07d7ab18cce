#pragma once
// The Parameters page's fields checked as the technician types, by the same checks the command
// line and the calibration apply before they write: D and S through the window's integer syntax and
// the core's limits (calibration_checks.h), then, with a class, D and S against its limits
// (metrology/accuracy_class.h). Each refusal belongs to one field, so the page shows it beside it.

#include "assistant/workbench.h"
#include "metrology/accuracy_class.h"

#include <QString>

#include <optional>

namespace tarvik::assistant {

struct ParameterFields {
    QString divisions;     // D, as typed
    QString scaleDivision; // S in grams, as typed
    int decimalPoint = 0;  // 0 to 3, from its spin box
    int adcShift = 1;      // 1 to 8, likewise
    std::optional<metrology::AccuracyClass> accuracyClass;
};

struct CheckedFields {
    // Each empty when its field passes; the class is judged only once D and S pass.
    QString divisionsRefusal;
    QString scaleDivisionRefusal;
    QString accuracyClassRefusal;
    // Set only when every check passed.
    std::optional<PlannedParameters> planned;
};

CheckedFields CheckParameterFields(const ParameterFields &fields);

// Whether two plans write the same.
bool SamePlan(const std::optional<PlannedParameters> &a, const std::optional<PlannedParameters> &b);

} // namespace tarvik::assistant
