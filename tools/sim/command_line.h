#pragma once
// tarvik-sim's command-line options and its --help text.

#include "pty_simulator.h"

#include <string>
#include <vector>

namespace tarvik::sim {

struct CommandLine {
    SimulatorOptions options;
    bool help = false;
    bool quiet = false; // no traffic log on standard error
};

// The arguments after the program name, as "--name value" or "--name=value". Throws
// std::invalid_argument with a message for the user.
CommandLine parseCommandLine(const std::vector<std::string> &arguments);

std::string helpText();

} // namespace tarvik::sim
