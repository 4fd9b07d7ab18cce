#include "command_registry.h"

#include "calibrate_command.h"
#include "controller_commands.h"

#include <algorithm>

namespace tarvik::cli {

namespace {

// The commands that need no preparation: all their work is on the open port.
template <void (*Run)(CommandContext &)> PortWork OnOpenPort(CommandContext &context)
{
    return [&context] { Run(context); };
}

void CheckWriteParameters(const CliArguments &arguments)
{
    if (!arguments.divisions || !arguments.scaleDivision)
        throw UsageError(QStringLiteral("write-parameters needs --divisions and --scale-division"));
}

void CheckCalibrate(const CliArguments &arguments)
{
    if (!arguments.weight)
        throw UsageError(QStringLiteral("calibrate needs --weight W"));
    if (arguments.divisions.has_value() != arguments.scaleDivision.has_value())
        throw UsageError(QStringLiteral("calibrate takes --divisions and --scale-division together"));
}

} // namespace

const std::vector<CommandEntry> &Commands()
{
    static const std::vector<CommandEntry> commands = {
        {"read",
         "[--count N] [--json]",
         "print readings with their kind (ADC or weight)",
         "Poll at the window's rhythm (every 333 ms) and print each reading with its kind: ADC counts\n"
         "(binary frame, ADC mode) or weight (\"W\" line, weight mode).",
         {"--count", "--json"},
         false,
         nullptr,
         OnOpenPort<RunRead>},
        {"watch",
         "",
         "a live line: reading, spread, stable or moving",
         "Keep polling until interrupted (Ctrl+C), showing the reading, its spread over the stability\n"
         "window and a stable/moving flag on one live line (one line per reading when not a terminal).",
         {"--stable-counts", "--stable-readings"},
         false,
         nullptr,
         OnOpenPort<RunWatch>},
        {"weight-mode",
         "",
         "switch the controller to weight mode",
         "Send \"G1\" (Switch to weight) and show the first weight reading that follows.",
         {},
         false,
         nullptr,
         OnOpenPort<RunWeightMode>},
        {"adc-mode",
         "",
         "switch the controller to ADC mode",
         "Send \"G2\" (Switch to ADC) and show the first ADC reading that follows.",
         {},
         false,
         nullptr,
         OnOpenPort<RunAdcMode>},
        {"zero",
         "",
         "zero the scale (in weight mode)",
         "Send \"T1\" (Zero scale, in weight mode) and show the reading that follows.",
         {},
         false,
         nullptr,
         OnOpenPort<RunZero>},
        {"counter",
         "",
         "read the counter of weighings",
         "Send \"RC\" and print the counter of weighings the controller answers.",
         {},
         false,
         nullptr,
         OnOpenPort<RunCounter>},
        {"parameters",
         "[--json]",
         "read the stored calibration parameters",
         "Send \"E\" and print the stored divisions, scale division, ADC zero and swing.",
         {"--json"},
         false,
         nullptr,
         OnOpenPort<RunParameters>},
        {"write-parameters",
         "--divisions D --scale-division S [--decimal-point P] [--adc-shift A]",
         "write and verify the metrological parameters",
         "Check the values as \"Save in scale\" does, send the parameters frame, then read the\n"
         "parameters back; the exit status is 0 only when divisions and scale division match.",
         {"--divisions", "--scale-division", "--decimal-point", "--adc-shift"},
         false,
         CheckWriteParameters,
         OnOpenPort<RunWriteParameters>},
        {"calibrate",
         "--weight W [--divisions D --scale-division S] [--manual-swing N] [--tolerance N]",
         "guided calibration with a known weight, verified",
         "The guided calibration: empty the platform, the zero is captured once the ADC reading is\n"
         "stable; put W grams on, the swing is computed once stable; the calibration frame (and, with\n"
         "--divisions and --scale-division, the parameters frame first) is written and read back; then\n"
         "weight mode shows the weight as a verification, which must lie within --tolerance scale\n"
         "divisions of W. Each question waits for Enter on a terminal, or for one line on standard\n"
         "input otherwise, so a script can drive it. Without --divisions and --scale-division the\n"
         "controller's stored ones are used.",
         {"--divisions", "--scale-division", "--decimal-point", "--adc-shift", "--weight", "--manual-swing",
          "--tolerance", "--stable-counts", "--stable-readings", "--stable-timeout"},
         false,
         CheckCalibrate,
         OnOpenPort<RunCalibrate>},
        {"backup",
         "FILE",
         "save the controller's parameters to a JSON file",
         "Read the parameters from the controller into a small JSON file, with the time, the port and\n"
         "the tool's version. The controller does not report the decimal point and the ADC shift, so\n"
         "the file cannot hold them.",
         {},
         true,
         nullptr,
         OnOpenPort<RunBackup>},
        {"restore",
         "FILE [--decimal-point P] [--adc-shift A]",
         "write a backup back and verify it",
         "Write the parameters of a backup file back with the checks and frames of \"Save in scale\" and\n"
         "\"Save calibration in scale\", then read them back to verify them. The decimal point and the\n"
         "ADC shift come from the options, else from the file when it was given them by hand, else the\n"
         "window's starting values 0 and 1; the tool says which it wrote.",
         {"--decimal-point", "--adc-shift"},
         true,
         nullptr,
         StartRestore},
    };
    return commands;
}

const CommandEntry *FindCommand(std::string_view name)
{
    const std::vector<CommandEntry> &commands = Commands();
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [name](const CommandEntry &command) { return command.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

} // namespace tarvik::cli
