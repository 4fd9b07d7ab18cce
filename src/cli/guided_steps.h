#pragma once
// The technician's side of a guided command (calibrate, verify): a question that waits for the
// answer, shown as a line or a "question" object, and a wait for a stable reading by the command
// line's stability rule, said before it starts ("waiting" with --json).

#include "cli_arguments.h"
#include "command_output.h"
#include "controller_conversation.h"

#include <QString>

namespace tarvik::cli {

class GuidedSteps {
public:
    GuidedSteps(ControllerConversation &conversation, CommandOutput &output, const CliArguments &arguments);

    // Ends the command with status 2 when standard input ends first (ControllerConversation::ask).
    void ask(const QString &question);
    // A stable reading of that kind, counted from `changedAt`; status 1 after --stable-timeout.
    Reading stableReading(ReadingKind kind, ControllerConversation::TimePoint changedAt);

private:
    ControllerConversation &m_conversation;
    CommandOutput &m_output;
    const CliArguments &m_arguments;
};

} // namespace tarvik::cli
