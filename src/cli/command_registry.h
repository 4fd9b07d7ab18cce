#pragma once
// The commands of tarvik-cli, one entry each: its name and help, the options it takes, the usage
// checks the parser runs, and what it does. Adding a command is adding its entry (and its options
// to the option table in cli_arguments.cpp when they are new).

#include "cli/platform/answer_source.h"
#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/line_choice.h"
#include "records/calibration_record.h"
#include "session/conversation.h"
#include "session/task.h"
#include "settings/path_trust.h"

#include <QString>

#include <functional>
#include <string_view>
#include <vector>

namespace tarvik::cli {

// What a command works with.
struct CommandContext {
    session::Conversation &conversation;
    // The technician's answers to a guided command's questions.
    AnswerSource &answers;
    ConsoleOutput &console;
    const CliArguments &arguments;
    const LineTexts &line;
    const QString &toolVersion;
    // Renders a record's PDF report; empty where no report library is linked (JSON only).
    records::ReportRenderer renderReport = {};
    // Whose files these are: for root (0) every path named is judged (settings/path_trust.h).
    unsigned userId = settings::EffectiveUserId();
};

// The part of a command that runs on the open port; empty for a command that needs no port.
// It runs as a task on the conversation: every wait returns to the one event loop of main.
using PortWork = std::function<session::Task<>()>;

struct CommandEntry {
    const char *name;
    const char *operands;                  // after the name in the synopsis
    const char *brief;                     // one line in the list of commands
    const char *summary;                   // the first part of the command's help
    std::vector<std::string_view> options; // beyond the common ones, by their names in the option table
    bool takesFile = false;                // one FILE operand
    // Throws UsageError when the options given cannot run together; nullptr when any can.
    void (*check)(const CliArguments &arguments) = nullptr;
    // Runs before the port is opened, so that what needs no controller (a backup file that cannot
    // be used) is refused first, and returns the work to do on the open port.
    PortWork (*start)(CommandContext &context) = nullptr;
};

// In the order the help lists them.
const std::vector<CommandEntry> &Commands();

// nullptr for a name that is no command.
const CommandEntry *FindCommand(std::string_view name);

// Whether the command may render a PDF report: it takes --record, or it is "record".
bool RendersReports(const CommandEntry &command);

} // namespace tarvik::cli
