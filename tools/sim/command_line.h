#pragma once
// tarvik-sim's command line and its --help text, read with CLI11 from the rows of option_table.h
// that apply at start: every value goes through its row's own parser, so the command line and the
// console take exactly the same texts.

#include "pty_simulator.h"

#include <string>
#include <vector>

namespace tarvik::sim {

struct CommandLine {
    SimulatorOptions options;
    bool help = false;
    bool version = false;
    bool quiet = false; // no traffic log on standard error
};

// The arguments after the program name, as "--name value" or "--name=value"; a later value of the
// same option replaces an earlier one. Throws std::invalid_argument with a message for the user.
CommandLine parseCommandLine(const std::vector<std::string> &arguments);

std::string helpText();

} // namespace tarvik::sim
