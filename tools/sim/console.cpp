/*
 * Carries out one typed line: the first word picks an option row, the remaining words go to its
 * parser as one text, and its live function acts on the simulator and supplies the answer. Unknown
 * names and unfit values are answered before the simulator is touched. The simulator is held by
 * reference and must outlive the console.
 */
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
        // The words after the name are the value ("load 2000 corner 3"), as many as the row takes.
        std::string text;
        for (std::size_t i = 1; i < w.size(); ++i)
            text += (i > 1 ? " " : "") + w[i];
        // For a row of three words, "load 2000 corner 3" splits into four and fits; "load" alone
        // gets the usage text.
        const bool fits = w.size() >= 2 && w.size() - 1 <= option->words;
        const auto parsed = fits ? option->parse(text) : std::nullopt;
        if (!parsed)
            return "usage: " + std::string(option->name) + " " + std::string(option->argument) +
                   "; type help";
        value = *parsed;
    } else if (w.size() != 1) {
        return "'" + name + "' takes no argument; type help";
    }
    const std::string answer = option->live(m_simulator, value);
    // Set after the command has run, so its answer is still returned.
    if (option->quits)
        m_quit = true;
    return answer;
}

} // namespace tarvik::sim
