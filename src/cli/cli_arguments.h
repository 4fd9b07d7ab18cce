#pragma once
// The command line of tarvik-cli: one table of commands and one of options, from which both the
// parser and every help text come, so a help text cannot miss an option the parser takes.
//
//   tarvik-cli [common options] COMMAND [command options]
//
// Options may stand before or after the command. Numbers go through the tool's integer conversion,
// so they take the window's syntax and its error text.

#include "link/stability_rule.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvik::cli {

enum class Command {
    Read,
    Watch,
    WeightMode,
    AdcMode,
    Zero,
    Counter,
    Parameters,
    WriteParameters,
    Calibrate,
    Backup,
    Restore,
};

// The five line texts as given on the command line; what is missing comes from --settings FILE,
// and then from the window's defaults.
struct LineOptions {
    std::optional<QString> portName;
    std::optional<QString> speed;
    std::optional<QString> parity;
    std::optional<QString> dataBits;
    std::optional<QString> stopBits;
    std::optional<QString> settingsFile;
};

struct CliArguments {
    Command command = Command::Read;
    LineOptions line;
    std::optional<QString> logFile;

    int count = 1;     // read: readings to print
    bool json = false; // read, parameters

    // write-parameters, calibrate, restore: texts for the core's checks, as the window's edits
    std::optional<QString> divisions;
    std::optional<QString> scaleDivision;
    std::optional<int> decimalPoint; // 0 to 3; the window starts at 0
    std::optional<int> adcShift;     // 1 to 8; the window starts at 1

    // calibrate
    QString weight;
    std::optional<QString> manualSwing;
    int toleranceDivisions = 1;

    QString file; // backup, restore

    StabilityRule stability;
    int stableTimeoutSeconds = 60;
    int replyTimeoutMs = 3000;
};

struct ParseOutcome {
    std::optional<CliArguments> arguments; // set when the command can run
    std::optional<QString> helpText;       // --help was asked for: print it, exit 0
    std::optional<QString> error;          // bad usage: print it, exit 2
};

// The arguments without the program name.
ParseOutcome ParseArguments(const QStringList &arguments);

// The general help (no command), or one command's.
QString HelpText(std::optional<Command> command = std::nullopt);

QString CommandName(Command command);

} // namespace tarvik::cli
