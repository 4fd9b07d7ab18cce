#pragma once
// Runs one command of tarvik-cli on an open session: what each button of the window does, with its
// checks and texts from the core, then what the controller answers. Failures end the command by
// CommandFailure, whose status main turns into the exit status.

#include "backup_file.h"
#include "cli_arguments.h"
#include "console_output.h"
#include "controller_conversation.h"

#include <QString>

namespace tarvik::cli {

class CommandRunner {
public:
    CommandRunner(ControllerConversation &conversation, ConsoleOutput &console, const CliArguments &arguments,
                  const LineTexts &line, const QString &toolVersion);

    // Opens the port, runs the command and closes the port again.
    void run();

private:
    void runCommand(const std::optional<Backup> &backupToRestore);
    void read();
    void watch();
    void switchMode(std::string_view command, ReadingKind kind);
    void zero();
    void counter();
    void parameters();
    void writeParameters();
    void backup();
    void restore(const Backup &backup);

    ControllerConversation &m_conversation;
    ConsoleOutput &m_console;
    const CliArguments &m_arguments;
    const LineTexts &m_line;
    QString m_toolVersion;
};

} // namespace tarvik::cli
