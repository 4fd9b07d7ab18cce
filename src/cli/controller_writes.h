#pragma once
// What every command that writes into the controller shares: the core's frames handed to the link
// as bytes, the core's refusals ending the command with exit status 1, and the read-back that
// verifies a write.

#include "calibration/calibration_checks.h"
#include "cli_arguments.h"
#include "command_output.h"
#include "controller_conversation.h"
#include "exit_status.h"
#include "verification.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarvik::cli {

QByteArray FrameBytes(const Bytes &frame);

// Ends the command with exit status 1 and the core's refusal line, followed by `note`.
[[noreturn]] void Refuse(const std::string &logLine, std::string_view note = {});

// The value that passed the core's checks; a refusal ends the command as Refuse does.
template <typename T> T Passed(CheckResult<T> checked, std::string_view note = {})
{
    if (const Refusal *refusal = std::get_if<Refusal>(&checked))
        Refuse(refusal->logLine, note);
    return std::move(std::get<T>(checked));
}

// With --class, ends the command as Refuse does when D and S lie outside the class's limits
// (metrology/accuracy_class.h), naming the rule; without it, refuses nothing.
void RefuseOutsideClass(const CliArguments &arguments, std::int32_t divisions, std::int32_t scaleDivision,
                        std::string_view note = {});

// Sends "E", shows the parameters the controller answers (step "read_back" with --json), and ends
// the command with exit status 6 unless they match everything that was written. `readBack`, when
// given, receives what the controller answered, before the comparison.
void VerifyReadBack(ControllerConversation &conversation, CommandOutput &output,
                    const WrittenParameters &written, std::optional<ScaleParameters> *readBack = nullptr);

// Adds to a link failure's message what had been written by then (`written`, "the parameters
// frame"), since the controller keeps it; other failures pass unchanged.
CommandFailure WithWhatWasWritten(const CommandFailure &failure, const QString &written);

} // namespace tarvik::cli
