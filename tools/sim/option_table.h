#pragma once
// Every setting of tarvik-sim in one table: the command-line options given at start ("--load 2000")
// and the commands typed on standard input while it runs ("load 2000"). A setting that exists in
// both places is one row, read by one parser and described by one text, so the two can never
// disagree about its syntax, its range or what it means; both help texts are made from the table.

#include "command_line.h"
#include "fault.h"
#include "pty_simulator.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvik::sim {

// "2000 corner 3": grams on a corner of the platform (0 the centre, 1 to 4 its quarters).
struct PlacedLoad {
    double grams = 0;
    int corner = 0;
};

// "3 0.5": a load on corner 3 reads 0.5 % more.
struct CornerError {
    int corner = 1;
    double percent = 0;
};

// "0.5 30": the reading goes on moving by 0.5 % of a load change, with a time constant of 30 s.
struct CreepSetting {
    double percent = 0;
    double seconds = 0;
};

// A value read from its text: a number, a mode, a fault, a path or one of the cell's settings.
using OptionValue = std::variant<std::monostate, std::int64_t, double, Mode, Fault, std::string, PlacedLoad,
                                 CornerError, CreepSetting>;

struct Option {
    std::string_view name;     // "load": --load at start, load on the console
    std::string_view alias;    // another spelling ("-h", "exit"), or empty
    std::string_view argument; // "GRAMS" in the help; empty when the setting takes no value
    std::string help;          // what it does; further lines are indented under the first
    // Reads the value's text; nullopt when it is not valid. Empty for a setting without a value.
    std::function<std::optional<OptionValue>(std::string_view)> parse;
    // Puts the value into what the simulator starts with; empty when it is no command-line option.
    std::function<void(CommandLine &, const OptionValue &)> atStart;
    // Carries it out on the running simulator and returns the answer; empty when it is no console
    // command.
    std::function<std::string(PtySimulator &, const OptionValue &)> live;
    bool quits = false; // the console stops after this command
    // Most words the value may take ("2000 corner 3" is three), on the console as on the command
    // line, where they follow the option as separate arguments.
    std::size_t words = 1;
    // At start every occurrence is applied in turn (one corner each), not only the last.
    bool eachOccurrence = false;
};

const std::vector<Option> &optionTable();

// The row named `name` (or with that alias); nullptr when there is none.
const Option *findOption(std::string_view name);

// The list of console commands, for "help" and --help. The command line's own options are laid
// out by its parser (command_line.h), from the same rows.
std::string consoleHelp();

} // namespace tarvik::sim
