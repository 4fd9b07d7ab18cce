#pragma once
// Runs the command of the arguments on the session: what it refuses without the controller first,
// then its work on the open port. Failures end the command by CommandFailure, whose status main
// turns into the exit status.

#include "calibration_record.h"
#include "cli_arguments.h"
#include "console_output.h"
#include "controller_conversation.h"

#include <QString>

namespace tarvik::cli {

class CommandRunner {
public:
    CommandRunner(ControllerConversation &conversation, ConsoleOutput &console, const CliArguments &arguments,
                  const LineTexts &line, const QString &toolVersion, ReportRenderer renderReport = {});

    // Opens the port, runs the command and closes the port again.
    void run();

private:
    ControllerConversation &m_conversation;
    ConsoleOutput &m_console;
    const CliArguments &m_arguments;
    const LineTexts &m_line;
    QString m_toolVersion;
    ReportRenderer m_renderReport;
};

} // namespace tarvik::cli
