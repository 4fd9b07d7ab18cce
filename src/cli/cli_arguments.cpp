#include "cli_arguments.h"

#include "protocol/core_error.h"
#include "protocol/int_convert.h"

#include <array>
#include <stdexcept>

namespace tarvik::cli {

namespace {

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct CommandInfo {
    Command command;
    const char *name;
    const char *operands; // after the name in the synopsis
    const char *brief;    // one line for the list of commands
    const char *summary;
};

constexpr std::array<CommandInfo, 11> kCommands = {{
    {Command::Read, "read", "[--count N] [--json]", "print readings with their kind (ADC or weight)",
     "Poll at the window's rhythm (every 333 ms) and print each reading with its kind: ADC counts\n"
     "(binary frame, ADC mode) or weight (\"W\" line, weight mode)."},
    {Command::Watch, "watch", "", "a live line: reading, spread, stable or moving",
     "Keep polling until interrupted (Ctrl+C), showing the reading, its spread over the stability\n"
     "window and a stable/moving flag on one live line (one line per reading when not a terminal)."},
    {Command::WeightMode, "weight-mode", "", "switch the controller to weight mode",
     "Send \"G1\" (Switch to weight) and show the first weight reading that follows."},
    {Command::AdcMode, "adc-mode", "", "switch the controller to ADC mode",
     "Send \"G2\" (Switch to ADC) and show the first ADC reading that follows."},
    {Command::Zero, "zero", "", "zero the scale (in weight mode)",
     "Send \"T1\" (Zero scale, in weight mode) and show the reading that follows."},
    {Command::Counter, "counter", "", "read the counter of weighings",
     "Send \"RC\" and print the counter of weighings the controller answers."},
    {Command::Parameters, "parameters", "[--json]", "read the stored calibration parameters",
     "Send \"E\" and print the stored divisions, scale division, ADC zero and swing."},
    {Command::WriteParameters, "write-parameters",
     "--divisions D --scale-division S [--decimal-point P] [--adc-shift A]",
     "write and verify the metrological parameters",
     "Check the values as \"Save in scale\" does, send the parameters frame, then read the\n"
     "parameters back; the exit status is 0 only when divisions and scale division match."},
    {Command::Calibrate, "calibrate",
     "--weight W [--divisions D --scale-division S] [--manual-swing N] [--tolerance N]",
     "guided calibration with a known weight, verified",
     "The guided calibration: empty the platform, the zero is captured once the ADC reading is\n"
     "stable; put W grams on, the swing is computed once stable; the calibration frame (and, with\n"
     "--divisions and --scale-division, the parameters frame first) is written and read back; then\n"
     "weight mode shows the weight as a verification, which must lie within --tolerance scale\n"
     "divisions of W. Each question waits for Enter on a terminal, or for one line on standard\n"
     "input otherwise, so a script can drive it. Without --divisions and --scale-division the\n"
     "controller's stored ones are used."},
    {Command::Backup, "backup", "FILE", "save the controller's parameters to a JSON file",
     "Read the parameters from the controller into a small JSON file, with the time, the port and\n"
     "the tool's version. The controller does not report the decimal point and the ADC shift, so\n"
     "the file cannot hold them."},
    {Command::Restore, "restore", "FILE [--decimal-point P] [--adc-shift A]",
     "write a backup back and verify it",
     "Write the parameters of a backup file back with the checks and frames of \"Save in scale\" and\n"
     "\"Save calibration in scale\", then read them back to verify them. The decimal point and the\n"
     "ADC shift come from the options, else from the file when it was given them by hand, else the\n"
     "window's starting values 0 and 1; the tool says which it wrote."},
}};

using CommandMask = unsigned;

constexpr CommandMask Bit(Command command)
{
    return 1u << static_cast<unsigned>(command);
}

constexpr CommandMask kAllCommands = ~0u;

using Setter = void (*)(CliArguments &arguments, const QString &value);

struct OptionInfo {
    const char *name;
    const char *valueName; // nullptr for a flag
    CommandMask commands;
    const char *help;
    Setter set;
};

int Number(const QString &option, const QString &value)
{
    try {
        return StrToInt(value.toStdString());
    } catch (const ConvertError &error) {
        throw UsageError(option + QStringLiteral(": ") + QString::fromStdString(error.what()));
    }
}

int NumberIn(const QString &option, const QString &value, int low, int high)
{
    const int number = Number(option, value);
    if (number < low || number > high) {
        throw UsageError(
            QStringLiteral("%1 takes %2 to %3, not %4").arg(option).arg(low).arg(high).arg(value));
    }
    return number;
}

// Texts the core checks with its own messages, but which must at least be integers here: a text
// such as "3k" would otherwise stop a calibration only after the weights were moved.
QString IntegerText(const QString &option, const QString &value)
{
    Number(option, value);
    return value;
}

constexpr CommandMask kParameterCommands = Bit(Command::WriteParameters) | Bit(Command::Calibrate);
constexpr CommandMask kPositionCommands =
    Bit(Command::WriteParameters) | Bit(Command::Calibrate) | Bit(Command::Restore);
constexpr CommandMask kStableCommands = Bit(Command::Watch) | Bit(Command::Calibrate);

const std::array<OptionInfo, 22> kOptions = {{
    {"--port", "NAME", kAllCommands,
     "serial port as the window takes it: COM1 to COM8 (/dev/ttyS0 to /dev/ttyS7), a name under\n"
     "/dev (ttyUSB0) or a device path",
     [](CliArguments &a, const QString &v) { a.line.portName = v; }},
    {"--speed", "N", kAllCommands, "300, 2400, 4800 or 9600 (default 4800); another integer keeps 1200",
     [](CliArguments &a, const QString &v) { a.line.speed = IntegerText(QStringLiteral("--speed"), v); }},
    {"--parity", "TEXT", kAllCommands, "None, Even, Odd, Mark or Space, exactly (default None)",
     [](CliArguments &a, const QString &v) { a.line.parity = v; }},
    {"--bits", "N", kAllCommands, "data bits, 7 or 8 (default 8)",
     [](CliArguments &a, const QString &v) { a.line.dataBits = v; }},
    {"--stop", "N", kAllCommands, "stop bits, 1 or 2 (default 1)",
     [](CliArguments &a, const QString &v) { a.line.stopBits = v; }},
    {"--settings", "FILE", kAllCommands,
     "take the port and line settings from the window's settings file; the options above win",
     [](CliArguments &a, const QString &v) { a.line.settingsFile = v; }},
    {"--log", "FILE", kAllCommands, "append every command sent and every reply received, with times",
     [](CliArguments &a, const QString &v) { a.logFile = v; }},
    {"--reply-timeout", "MS", kAllCommands, "how long to wait for an answer (default 3000)",
     [](CliArguments &a, const QString &v) {
         a.replyTimeoutMs = NumberIn(QStringLiteral("--reply-timeout"), v, 1, 600000);
     }},
    {"--count", "N", Bit(Command::Read), "readings to print (default 1)",
     [](CliArguments &a, const QString &v) { a.count = NumberIn(QStringLiteral("--count"), v, 1, 1000000); }},
    {"--json", nullptr, Bit(Command::Read) | Bit(Command::Parameters), "print JSON, one object a line",
     [](CliArguments &a, const QString &) { a.json = true; }},
    {"--divisions", "D", kParameterCommands, "number of metrological divisions",
     [](CliArguments &a, const QString &v) { a.divisions = IntegerText(QStringLiteral("--divisions"), v); }},
    {"--scale-division", "S", kParameterCommands, "scale division value, in grams",
     [](CliArguments &a, const QString &v) {
         a.scaleDivision = IntegerText(QStringLiteral("--scale-division"), v);
     }},
    {"--decimal-point", "P", kPositionCommands, "decimal point position, 0 to 3 (default 0)",
     [](CliArguments &a, const QString &v) {
         a.decimalPoint = NumberIn(QStringLiteral("--decimal-point"), v, 0, 3);
     }},
    {"--adc-shift", "A", kPositionCommands, "ADC shift, 1 to 8 (default 1)",
     [](CliArguments &a, const QString &v) {
         a.adcShift = NumberIn(QStringLiteral("--adc-shift"), v, 1, 8);
     }},
    {"--weight", "W", Bit(Command::Calibrate), "calibration weight, in grams",
     [](CliArguments &a, const QString &v) { a.weight = IntegerText(QStringLiteral("--weight"), v); }},
    {"--manual-swing", "N", Bit(Command::Calibrate), "write this swing instead of the computed one",
     [](CliArguments &a, const QString &v) {
         a.manualSwing = IntegerText(QStringLiteral("--manual-swing"), v);
     }},
    {"--tolerance", "N", Bit(Command::Calibrate),
     "scale divisions the verification reading may differ from W (default 1)",
     [](CliArguments &a, const QString &v) {
         a.toleranceDivisions = NumberIn(QStringLiteral("--tolerance"), v, 0, 65535);
     }},
    {"--stable-counts", "N", kStableCommands,
     "largest spread of a stable reading over the last 2 s, in reading units (default 5)",
     [](CliArguments &a, const QString &v) {
         a.stability.maxSpread = NumberIn(QStringLiteral("--stable-counts"), v, 0, 16777215);
     }},
    {"--stable-readings", "N", kStableCommands, "fewest readings in those 2 s (default 4)",
     [](CliArguments &a, const QString &v) {
         a.stability.minReadings =
             static_cast<std::size_t>(NumberIn(QStringLiteral("--stable-readings"), v, 1, 1000));
     }},
    {"--stable-timeout", "S", Bit(Command::Calibrate),
     "give up when not stable within S seconds (default 60)",
     [](CliArguments &a, const QString &v) {
         a.stableTimeoutSeconds = NumberIn(QStringLiteral("--stable-timeout"), v, 1, 3600);
     }},
    {"-h", nullptr, kAllCommands, "this help; after a command, that command's", nullptr},
    {"--help", nullptr, kAllCommands, "the same", nullptr},
}};

const CommandInfo *FindCommand(const QString &name)
{
    for (const CommandInfo &info : kCommands) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

const CommandInfo &Info(Command command)
{
    for (const CommandInfo &info : kCommands) {
        if (info.command == command)
            return info;
    }
    return kCommands.front();
}

const OptionInfo *FindOption(const QString &name)
{
    for (const OptionInfo &info : kOptions) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

QString OptionLines(CommandMask select, bool lineOptions)
{
    QString text;
    for (const OptionInfo &option : kOptions) {
        const bool isLine = option.commands == kAllCommands;
        if (isLine != lineOptions || (option.commands & select) == 0)
            continue;
        QString head = QStringLiteral("  ") + QLatin1String(option.name);
        if (option.valueName)
            head += QLatin1Char(' ') + QLatin1String(option.valueName);
        QString help = QString::fromLatin1(option.help);
        help.replace(QLatin1Char('\n'), QStringLiteral("\n%1").arg(QString(), 24));
        text += head.leftJustified(23) + QLatin1Char(' ') + help + QLatin1Char('\n');
    }
    return text;
}

void CheckComplete(const CliArguments &arguments)
{
    switch (arguments.command) {
    case Command::WriteParameters:
        if (!arguments.divisions || !arguments.scaleDivision)
            throw UsageError(QStringLiteral("write-parameters needs --divisions and --scale-division"));
        break;
    case Command::Calibrate:
        if (arguments.weight.isEmpty())
            throw UsageError(QStringLiteral("calibrate needs --weight W"));
        if (arguments.divisions.has_value() != arguments.scaleDivision.has_value())
            throw UsageError(QStringLiteral("calibrate takes --divisions and --scale-division together"));
        break;
    case Command::Backup:
    case Command::Restore:
        if (arguments.file.isEmpty())
            throw UsageError(CommandName(arguments.command) + QStringLiteral(" needs a FILE"));
        break;
    default: break;
    }
}

} // namespace

QString CommandName(Command command)
{
    return QString::fromLatin1(Info(command).name);
}

QString HelpText(std::optional<Command> command)
{
    if (command) {
        const CommandInfo &info = Info(*command);
        QString text =
            QStringLiteral("Usage: tarvik-cli [common options] %1 %2\n\n%3\n")
                .arg(QLatin1String(info.name), QLatin1String(info.operands), QLatin1String(info.summary));
        const QString own = OptionLines(Bit(*command), false);
        if (!own.isEmpty())
            text += QStringLiteral("\nOptions:\n") + own;
        text += QStringLiteral("\nCommon options:\n") + OptionLines(kAllCommands, true);
        return text;
    }
    QString text = QStringLiteral("Usage: tarvik-cli [common options] COMMAND [command options]\n\n"
                                  "The controller work of the Tarvik setting window, from the command "
                                  "line.\n\nCommands:\n");
    for (const CommandInfo &info : kCommands) {
        text += QStringLiteral("  ") + QString::fromLatin1(info.name).leftJustified(18) +
                QLatin1String(info.brief) + QLatin1Char('\n');
    }
    text += QStringLiteral("\nCommon options:\n") + OptionLines(kAllCommands, true);
    text += QStringLiteral("\n'tarvik-cli COMMAND --help' shows a command's options.\n"
                           "Exit status: 0 success, 1 refused value or failed verification, 2 bad "
                           "usage,\n3 port cannot be opened, link failed or no answer.\n");
    return text;
}

ParseOutcome ParseArguments(const QStringList &arguments)
{
    ParseOutcome outcome;
    CliArguments parsed;
    std::optional<Command> command;
    QStringList operands;
    // Options are checked against the command once it is known, which may be after them.
    QList<std::pair<const OptionInfo *, QString>> given;

    // Help wins over everything, even a half-written line: "calibrate --divisions --help".
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        for (const QString &argument : arguments) {
            if (const CommandInfo *info = FindCommand(argument)) {
                command = info->command;
                break;
            }
        }
        outcome.helpText = HelpText(command);
        return outcome;
    }

    try {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString &argument = arguments[i];
            if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
                if (!command) {
                    const CommandInfo *info = FindCommand(argument);
                    if (!info)
                        throw UsageError(QStringLiteral("unknown command '%1'").arg(argument));
                    command = info->command;
                } else {
                    operands << argument;
                }
                continue;
            }
            QString name = argument;
            std::optional<QString> value;
            if (const qsizetype equals = argument.indexOf(QLatin1Char('=')); equals > 0) {
                name = argument.left(equals);
                value = argument.mid(equals + 1);
            }
            const OptionInfo *option = FindOption(name);
            if (!option)
                throw UsageError(QStringLiteral("unknown option '%1'").arg(name));
            if (option->valueName && !value) {
                if (i + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("%1 needs a value").arg(name));
                value = arguments[++i];
            } else if (!option->valueName && value) {
                throw UsageError(QStringLiteral("%1 takes no value").arg(name));
            }
            given.append({option, value.value_or(QString())});
        }
        if (!command)
            throw UsageError(QStringLiteral("no command given"));
        parsed.command = *command;
        for (const auto &[option, value] : given) {
            if ((option->commands & Bit(*command)) == 0) {
                throw UsageError(QStringLiteral("%1 does not take %2")
                                     .arg(CommandName(*command), QLatin1String(option->name)));
            }
            option->set(parsed, value);
        }
        const bool takesFile = *command == Command::Backup || *command == Command::Restore;
        if (operands.size() > (takesFile ? 1 : 0))
            throw UsageError(QStringLiteral("unexpected '%1'").arg(operands.back()));
        if (takesFile && !operands.isEmpty())
            parsed.file = operands.front();
        CheckComplete(parsed);
    } catch (const UsageError &error) {
        outcome.error = QString::fromStdString(error.what());
        return outcome;
    }
    outcome.arguments = parsed;
    return outcome;
}

} // namespace tarvik::cli
