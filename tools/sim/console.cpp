#include "console.h"

#include "number_text.h"
#include "replies.h"

#include <sstream>
#include <vector>

namespace tarvik::sim {

namespace {

std::vector<std::string> words(std::string_view line)
{
    std::vector<std::string> result;
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word)
        result.push_back(word);
    return result;
}

std::string formatNumber(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

Console::Console(PtySimulator &simulator) : m_simulator(simulator)
{
}

std::string Console::execute(std::string_view line)
{
    const std::vector<std::string> w = words(line);
    if (w.empty())
        return {};
    const std::string &name = w[0];
    const std::string argument = w.size() > 1 ? w[1] : std::string();
    const bool oneArgument = w.size() == 2;
    const std::string usage = "usage: ";

    if (name == "load") {
        const auto grams = oneArgument ? parseReal(argument) : std::nullopt;
        if (!grams)
            return usage + "load GRAMS";
        m_simulator.setLoad(*grams);
        return "load " + formatNumber(*grams) + " g";
    }
    if (name == "noise") {
        const auto counts = oneArgument ? parseInteger(argument, 0, 65535) : std::nullopt;
        if (!counts)
            return usage + "noise COUNTS (0 to 65535)";
        m_simulator.setNoise(static_cast<int>(*counts));
        return "noise +/-" + std::to_string(*counts) + " counts";
    }
    if (name == "mode") {
        const auto mode = oneArgument ? parseMode(argument) : std::nullopt;
        if (!mode)
            return usage + "mode weight|adc";
        m_simulator.setMode(*mode);
        return "mode " + std::string(modeName(*mode));
    }
    if (name == "fault") {
        const auto fault = oneArgument ? parseFault(argument) : std::nullopt;
        if (!fault)
            return usage + "fault none|silent|garbage[=N]|split=POS,POS,...";
        m_simulator.setFault(*fault);
        return "fault " + faultText(*fault);
    }
    if (name == "baud") {
        const auto baud = oneArgument ? parseInteger(argument, 0, 4'000'000) : std::nullopt;
        if (!baud)
            return usage + "baud N (0 = no pacing)";
        m_simulator.setBaud(static_cast<int>(*baud));
        return *baud > 0 ? "baud " + std::to_string(*baud) : std::string("baud: no pacing");
    }
    if (name == "counter") {
        const auto count = oneArgument ? parseInteger(argument, 0, kMaxCounter) : std::nullopt;
        if (!count)
            return usage + "counter N (0 to " + std::to_string(kMaxCounter) + ")";
        m_simulator.setCounter(static_cast<std::uint32_t>(*count));
        return "counter " + std::to_string(*count);
    }
    if (w.size() != 1)
        return "'" + name + "' takes no argument; type help";
    if (name == "hangup") {
        if (!m_simulator.running())
            return "not serving; type restart";
        m_simulator.hangUp();
        return "hung up; type restart to come back";
    }
    if (name == "restart") {
        m_simulator.restart();
        return m_simulator.devicePath();
    }
    if (name == "status")
        return m_simulator.status();
    if (name == "help")
        return consoleHelp();
    if (name == "quit" || name == "exit") {
        m_quit = true;
        return "bye";
    }
    return "unknown command '" + name + "'; type help";
}

std::string consoleHelp()
{
    return R"(Commands on standard input:
  load GRAMS              put this load on the platform (0 = empty)
  noise COUNTS            noise of +/-COUNTS on each reading
  mode weight|adc         switch the controller's mode, as "G1"/"G2" do
  fault FAULT             none, silent, garbage[=N], split=POS,POS,...
  baud N                  line speed for replies (0 = no pacing)
  counter N               set the weighing counter
  hangup                  close the device, as a pulled adapter (the link is removed)
  restart                 serve again on a new device (printed; the link points to it)
  status                  device, mode, load, reading, stored parameters, line and traffic
  help                    this list
  quit                    stop serving and remove the link
End of input does not stop the simulator, so it can run in the background; Ctrl+C, SIGTERM and
SIGHUP stop it as quit does.
)";
}

} // namespace tarvik::sim
