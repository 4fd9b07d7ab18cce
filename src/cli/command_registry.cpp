#include "cli/command_registry.h"

#include "cli/calibrate_command.h"
#include "cli/controller_commands.h"
#include "cli/record_command.h"
#include "cli/verify_command.h"

#include <algorithm>

namespace tarvik::cli {

namespace {

// The commands that need no preparation: all their work is on the open port.
template <session::Task<> (*Run)(CommandContext &)> PortWork OnOpenPort(CommandContext &context)
{
    return [&context] { return Run(context); };
}

// The parameters frame carries the decimal point and the ADC shift too, and the controller never
// reports them, so they cannot be kept as they are: the command must be told them.
void NeedPointAndShift(const CliArguments &arguments, const char *command)
{
    if (!arguments.decimalPoint || !arguments.adcShift) {
        throw UsageError(
            QStringLiteral("%1 writes the parameters frame, which also sets the decimal point and "
                           "the ADC shift: give them with --decimal-point and --adc-shift (the "
                           "controller never reports them, so they cannot be kept as they are)")
                .arg(QLatin1String(command)));
    }
}

void CheckWriteParameters(const CliArguments &arguments)
{
    if (!arguments.divisions || !arguments.scaleDivision)
        throw UsageError(QStringLiteral("write-parameters needs --divisions and --scale-division"));
    NeedPointAndShift(arguments, "write-parameters");
}

void CheckCalibrate(const CliArguments &arguments)
{
    if (!arguments.weight)
        throw UsageError(QStringLiteral("calibrate needs --weight W"));
    if (arguments.divisions.has_value() != arguments.scaleDivision.has_value())
        throw UsageError(QStringLiteral("calibrate takes --divisions and --scale-division together"));
    if (arguments.minimumCountsPerDivision && !arguments.accuracyClass)
        throw UsageError(QStringLiteral("calibrate checks --min-counts only with --class"));
    if (arguments.divisions)
        NeedPointAndShift(arguments, "calibrate --divisions");
    else if (arguments.decimalPoint || arguments.adcShift)
        throw UsageError(
            QStringLiteral("calibrate writes --decimal-point and --adc-shift only with --divisions "
                           "and --scale-division"));
}

// The limits come from the class: a verification without one has nothing to judge by.
void CheckVerify(const CliArguments &arguments)
{
    if (!arguments.accuracyClass)
        throw UsageError(
            QStringLiteral("verify needs --class III, IIII or II (the class on the scale's plate)"));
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
         "[--json]",
         "a live line: reading, spread, stable or moving",
         "Keep polling until interrupted (Ctrl+C), showing the reading, its spread over the stability\n"
         "window and a stable/moving flag on one live line (one line per reading when not a terminal).",
         {"--stable-counts", "--stable-readings", "--json"},
         false,
         nullptr,
         OnOpenPort<RunWatch>},
        {"weight-mode",
         "[--json]",
         "switch the controller to weight mode",
         "Send \"G1\" (Switch to weight) and show the first weight reading that follows.",
         {"--json"},
         false,
         nullptr,
         OnOpenPort<RunWeightMode>},
        {"adc-mode",
         "[--json]",
         "switch the controller to ADC mode",
         "Send \"G2\" (Switch to ADC) and show the first ADC reading that follows.",
         {"--json"},
         false,
         nullptr,
         OnOpenPort<RunAdcMode>},
        {"zero",
         "[--json]",
         "zero the scale (in weight mode)",
         "Send \"T1\" (Zero scale, in weight mode) and show the reading that follows. In ADC mode the\n"
         "controller ignores it: that is refused (exit 1) without sending anything.",
         {"--json"},
         false,
         nullptr,
         OnOpenPort<RunZero>},
        {"counter",
         "[--json]",
         "read the counter of weighings",
         "Send \"RC\" and print the counter of weighings the controller answers.",
         {"--json"},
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
         "--divisions D --scale-division S --decimal-point P --adc-shift A [--json]",
         "write and verify the metrological parameters",
         "Check the values as \"Save in scale\" does, send the parameters frame, then read the\n"
         "parameters back; the exit status is 0 only when divisions and scale division match. The\n"
         "frame also sets the decimal point and the ADC shift, which the controller never reports, so\n"
         "both must be given. With --class, D and S outside the class's limits are refused (exit 1).",
         {"--divisions", "--scale-division", "--decimal-point", "--adc-shift", "--class", "--json"},
         false,
         CheckWriteParameters,
         OnOpenPort<RunWriteParameters>},
        {"calibrate",
         "--weight W [--divisions D --scale-division S --decimal-point P --adc-shift A] [--manual-swing N] "
         "[--tolerance N] [--class C [--min-counts N]] [--json] [--record DIR] [--scale-id TEXT] "
         "[--weights-id TEXT] [--technician NAME]",
         "guided calibration with a known weight, verified",
         "The guided calibration: empty the platform, the zero is captured once the ADC reading is\n"
         "stable; put W grams on, the swing is computed once stable; the calibration frame (and, with\n"
         "--divisions and --scale-division, the parameters frame first) is written and read back; then\n"
         "weight mode shows the weight as a verification, which must lie within --tolerance scale\n"
         "divisions of W. Each question waits for Enter on a terminal, or for one line on standard\n"
         "input otherwise, so a script can drive it. Without --divisions and --scale-division the\n"
         "controller's stored ones are used; with them, --decimal-point and --adc-shift are needed too.\n"
         "\n"
         "Refused before any frame is written (exit 1): a weight above the capacity (divisions x scale\n"
         "division), a --manual-swing outside 1 to 65535 (both before the first question), a reading at\n"
         "the converter's limit (65535) or below 0, and a loaded reading less than W / S counts (at\n"
         "least 100) above the zero. One answered poll is waited for before the first question (exit 3\n"
         "after --reply-timeout). When the read-back or the verification fails, the parameters found\n"
         "before are written back and read back (exit 4; 5 when that fails). The controller is left in\n"
         "weight mode however the command ends, unless the link failed. With --class, D and S outside the\n"
         "class's limits, and a swing of fewer than --min-counts ADC counts per division, are refused too.\n"
         "\n"
         "Once the parameters as found are read, the run leaves a record (JSON and a one-page PDF) in\n"
         "--record DIR, or in the default folder the README names, however it ends.",
         {"--divisions", "--scale-division", "--decimal-point", "--adc-shift", "--weight", "--manual-swing",
          "--tolerance", "--stable-counts", "--stable-readings", "--stable-timeout", "--class",
          "--min-counts", "--json", "--record", "--scale-id", "--weights-id", "--technician"},
         false,
         CheckCalibrate,
         StartCalibrate},
        {"backup",
         "FILE [--json]",
         "save the controller's parameters to a JSON file",
         "Read the parameters from the controller into a small JSON file, with the time, the port and\n"
         "the tool's version. The controller does not report the decimal point and the ADC shift, so\n"
         "the file cannot hold them. FILE is replaced whole (never left half written); \"-\" writes the\n"
         "backup alone to standard output. Anything but a regular file (a pipe, a device, a folder) is\n"
         "refused with exit 2 before the port is opened.",
         {"--json"},
         true,
         nullptr,
         StartBackup},
        {"restore",
         "FILE [--decimal-point P] [--adc-shift A] [--class C] [--json] [--record DIR] [--scale-id TEXT] "
         "[--weights-id TEXT] [--technician NAME]",
         "write a backup back and verify it",
         "Write the parameters of a backup file back with the checks and frames of \"Save in scale\" and\n"
         "\"Save calibration in scale\", then read them back to verify them. The decimal point and the\n"
         "ADC shift come from the options, else from the file when it was given them by hand, else the\n"
         "window's starting values 0 and 1; the tool says which it wrote. With --class, divisions and a\n"
         "scale division outside the class's limits are refused before either frame (exit 1). The run\n"
         "leaves a record (JSON and a one-page PDF) in --record DIR, or in the default folder the README\n"
         "names.",
         {"--decimal-point", "--adc-shift", "--class", "--json", "--record", "--scale-id", "--weights-id",
          "--technician"},
         true,
         nullptr,
         StartRestore},
        {"verify",
         "--class C [--stage S] [--loads G,G,...] [--eccentricity N] [--repeatability N] [--json] "
         "[--record DIR] [--scale-id TEXT] [--weights-id TEXT] [--technician NAME]",
         "test the scale against its accuracy class, reading by reading",
         "The guided test of a calibrated scale in weight mode, as an inspector makes it: zero and\n"
         "discrimination (1.4 e on the empty platform must change the indication), the increasing\n"
         "loads, the same loads decreasing back to zero, with --eccentricity N the load receptor's N\n"
         "supports (1/3 of Max on each quarter up to four), with --repeatability N the same load of half\n"
         "of Max N times. Each step is a question answered like calibrate's, then a stable weight\n"
         "reading; each reading is a row of the table as it is taken (load, indication, error in g and in\n"
         "e, the class's limit at that load, pass or fail), and the verdict comes last: exit 0 when\n"
         "every row and test passed, 1 otherwise. The loads default to Min, the loads where the limit\n"
         "changes, and Max, about five in all; in service the limits are twice those of an initial\n"
         "verification, and the repeatability spread may never exceed the in-service limit.\n"
         "\n"
         "Refused before the first question (exit 1): divisions or a scale division outside the class,\n"
         "and a load above Max, below zero or not a multiple of e. Nothing is written into the controller;\n"
         "it is left in weight mode. The run leaves a record (JSON and a one-page PDF) in --record DIR,\n"
         "or in the default folder the README names, however it ends.",
         {"--class", "--stage", "--loads", "--eccentricity", "--repeatability", "--stable-counts",
          "--stable-readings", "--stable-timeout", "--json", "--record", "--scale-id", "--weights-id",
          "--technician"},
         false,
         CheckVerify,
         StartVerify},
        {"record",
         "FILE.json [--json]",
         "check a record and render its PDF report again",
         "Read the record a calibrate, verify or restore wrote, check its digest, and write its one-page\n"
         "PDF report beside it (FILE.pdf, replaced). A file that is not a record, a record of an unknown\n"
         "format, or one changed after it was written (its digest does not match) is refused (exit 2).\n"
         "No port is opened.",
         {"--json"},
         true,
         nullptr,
         StartRecord},
    };
    return commands;
}

bool RendersReports(const CommandEntry &command)
{
    return command.name == std::string_view("record") ||
           std::find(command.options.begin(), command.options.end(), "--record") != command.options.end();
}

const CommandEntry *FindCommand(std::string_view name)
{
    const std::vector<CommandEntry> &commands = Commands();
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [name](const CommandEntry &command) { return command.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

} // namespace tarvik::cli
