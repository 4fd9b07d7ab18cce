#include "console.h"

#include "option_table.h"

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
    const Option *option = findOption(name);
    if (!option || !option->live)
        return "unknown command '" + name + "'; type help";

    OptionValue value;
    if (option->parse) {
        const auto parsed = w.size() == 2 ? option->parse(w[1]) : std::nullopt;
        if (!parsed)
            return "usage: " + std::string(option->name) + " " + std::string(option->argument) +
                   "; type help";
        value = *parsed;
    } else if (w.size() != 1) {
        return "'" + name + "' takes no argument; type help";
    }
    const std::string answer = option->live(m_simulator, value);
    if (option->quits)
        m_quit = true;
    return answer;
}

} // namespace tarvik::sim
