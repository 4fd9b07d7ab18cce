#pragma once
// The commands typed on tarvik-sim's standard input while it runs ("load 2000", "noise 3",
// "status" ...), as option_table.h lists them. Each line is carried out on the simulator and
// answered with a short text.

#include "pty_simulator.h"

#include <string>
#include <string_view>

namespace tarvik::sim {

class Console {
public:
    explicit Console(PtySimulator &simulator);

    // Carries out one line and returns the answer to print (empty for a blank line).
    std::string execute(std::string_view line);

    bool quitRequested() const { return m_quit; }

private:
    PtySimulator &m_simulator;
    bool m_quit = false;
};

} // namespace tarvik::sim
