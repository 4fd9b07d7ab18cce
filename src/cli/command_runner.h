#pragma once
// Runs the command of the arguments on the session: what it refuses without the controller first,
// then its work on the open port, as one task on the conversation. Failures end the command by
// CommandFailure, whose status main turns into the exit status; a procedure's or the
// conversation's failure is given the status of its kind (StatusOf).

#include "cli/platform/answer_source.h"
#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/line_choice.h"
#include "records/calibration_record.h"
#include "session/conversation.h"
#include "session/failure.h"
#include "session/task.h"

#include <QString>

namespace tarvik::cli {

// The exit status of a run that ended with a failure of that kind.
ExitStatus StatusOf(session::FailureKind kind);

// A failure of the conversation or a procedure as the command line ends with it.
CommandFailure AsCommandFailure(const session::Failure &failure);

class CommandRunner {
public:
    CommandRunner(session::Conversation &conversation, AnswerSource &answers, ConsoleOutput &console,
                  const CliArguments &arguments, const LineTexts &line, const QString &toolVersion,
                  records::ReportRenderer renderReport = {});

    // Opens the port, runs the command and closes the port again.
    session::Task<> run();

private:
    session::Task<> runOnPort();

    session::Conversation &m_conversation;
    AnswerSource &m_answers;
    ConsoleOutput &m_console;
    const CliArguments &m_arguments;
    const LineTexts &m_line;
    QString m_toolVersion;
    records::ReportRenderer m_renderReport;
};

} // namespace tarvik::cli
