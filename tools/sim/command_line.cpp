#include "command_line.h"

#include "option_table.h"

#include <optional>
#include <stdexcept>

namespace tarvik::sim {

CommandLine parseCommandLine(const std::vector<std::string> &arguments)
{
    CommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        const Option *option = nullptr;
        if (name.starts_with("--")) {
            if (const std::size_t equals = name.find('='); equals != std::string::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
            option = findOption(std::string_view(name).substr(2));
        } else if (name.starts_with("-")) {
            option = findOption(name); // a short spelling such as -h
        } else {
            throw std::invalid_argument("unexpected argument '" + name + "'");
        }
        if (!option || !option->atStart)
            throw std::invalid_argument("unknown option '" + name + "'");

        OptionValue parsed;
        if (option->parse) {
            if (!value) {
                if (i + 1 == arguments.size())
                    throw std::invalid_argument(name + " needs a value");
                value = arguments[++i];
            }
            const auto read = option->parse(*value);
            if (!read)
                throw std::invalid_argument("invalid value '" + *value + "' for " + name);
            parsed = *read;
        } else if (value) {
            throw std::invalid_argument(name + " takes no value");
        }
        option->atStart(result, parsed);
    }
    return result;
}

std::string helpText()
{
    return R"(Usage: tarvik-sim [OPTION]...
Plays a Tarvik weighing-scale controller on a pseudo-terminal. Prints the device the tool should
open on the first line of standard output, logs every command received and reply sent on standard
error (hexadecimal, millisecond timestamps), and takes commands on standard input while it runs.
It answers "CS1?" (measurement), "RC" (counter) and "E" (stored parameters), obeys "G1"/"G2"
(weight/ADC mode) and "T1" (zero), and stores the "SP" and "QR" frames when their checksum is right.

Options:
)" + optionsHelp() +
           "\n" + consoleHelp() +
           R"(
Model: ADC reading = stored zero + load x counts per gram + noise. Weight mode shows
round((reading - zero) x divisions / swing) x scale division - tare, where "T1" sets the tare.
The defaults are a calibrated 3000 g scale: empty 8000, 2000 g read 18000 and show 2000.
)";
}

} // namespace tarvik::sim
