#pragma once
// What every procedure that writes into the controller shares: the core's frames handed to the
// link as bytes, the core's refusals ending the run (Refused), the class's limits on D and S, the
// read-back that verifies a write, and a link failure that says what had been written by then.

#include "calibration/calibration_checks.h"
#include "metrology/accuracy_class.h"
#include "procedures/technician.h"
#include "procedures/write_checks.h"
#include "session/conversation.h"
#include "session/failure.h"
#include "session/task.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarvik::procedures {

QByteArray FrameBytes(const protocol::Bytes &frame);

// "the parameters frame (600 divisions of 5 g, decimal point 2, ADC shift 3)", for a message that
// says what the controller may hold.
QString ParametersFrameText(const calibration::ScaleParameterValues &values);

// Ends the run (Refused) with the core's refusal line, followed by `note`.
[[noreturn]] void Refuse(const std::string &logLine, std::string_view note = {});

// The value that passed the core's checks; a refusal ends the run as Refuse does.
template <typename T> T Passed(calibration::CheckResult<T> checked, std::string_view note = {})
{
    if (const calibration::Refusal *refusal = std::get_if<calibration::Refusal>(&checked))
        Refuse(refusal->logLine, note);
    return std::move(std::get<T>(checked));
}

// With a class, ends the run as Refuse does when D and S lie outside its limits, naming the rule;
// without one, refuses nothing.
void RefuseOutsideClass(const std::optional<metrology::AccuracyClass> &accuracyClass, std::int32_t divisions,
                        std::int32_t scaleDivision, std::string_view note = {});

// Sends "E", tells the technician what the controller answers (ParametersStep::ReadBack), keeps it
// in `readBack` when given, and ends the run (ReadBackDiffers) unless it matches everything written.
session::Task<protocol::ScaleParameters>
VerifyReadBack(session::Conversation &conversation, Technician &technician, WrittenParameters written,
               std::optional<protocol::ScaleParameters> *readBack = nullptr);

// A link failure's message with what had been written by then (`written`, "the parameters frame"),
// since the controller keeps it; other failures pass unchanged.
session::Failure WithWhatWasWritten(const session::Failure &failure, const QString &written);

} // namespace tarvik::procedures
