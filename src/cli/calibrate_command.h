#pragma once
// The guided calibration: the window's calibration group as a conversation. Every check and the
// swing come from the core (SaveInScale, SaveZero, Calculate, SaveCalibration), so the command line
// refuses what the window refuses, with the same texts, and computes the same swing.
//
// Order: the parameters are checked first (or read from the controller when not given); the
// controller is put in ADC mode; the zero is captured from a stable reading of the empty platform;
// the swing is computed from a stable reading with the weight on; only when every check has passed
// are the frames sent (parameters, then calibration), so a refusal at any step leaves the
// controller as it was. The parameters are then read back, and weight mode shows the weight on the
// platform as a verification.

#include "cli_arguments.h"
#include "console_output.h"
#include "controller_conversation.h"

namespace tarvik::cli {

class CalibrateCommand {
public:
    CalibrateCommand(ControllerConversation &conversation, ConsoleOutput &console,
                     const CliArguments &arguments);

    void run();

private:
    Reading stableReading(ReadingKind kind, ControllerConversation::TimePoint changedAt);
    void show(const QString &text);

    ControllerConversation &m_conversation;
    ConsoleOutput &m_console;
    const CliArguments &m_arguments;
};

} // namespace tarvik::cli
