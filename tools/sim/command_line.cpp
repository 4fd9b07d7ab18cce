#include "command_line.h"

#include "console.h"
#include "number_text.h"
#include "replies.h"

#include <stdexcept>

namespace tarvik::sim {

namespace {

std::invalid_argument badValue(const std::string &name, const std::string &value)
{
    return std::invalid_argument("invalid value '" + value + "' for " + name);
}

std::int64_t integerValue(const std::string &name, const std::string &value, std::int64_t min,
                          std::int64_t max)
{
    const auto number = parseInteger(value, min, max);
    if (!number)
        throw badValue(name, value);
    return *number;
}

std::uint16_t wordValue(const std::string &name, const std::string &value)
{
    return static_cast<std::uint16_t>(integerValue(name, value, 0, 65535));
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string> &arguments)
{
    CommandLine result;
    SimulatorOptions &options = result.options;
    ControllerSettings &controller = options.controller;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        if (name == "--help" || name == "-h") {
            result.help = true;
            continue;
        }
        if (name == "--quiet") {
            result.quiet = true;
            continue;
        }
        if (!name.starts_with("--"))
            throw std::invalid_argument("unexpected argument '" + name + "'");
        std::string value;
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            throw std::invalid_argument(name + " needs a value");
        }

        if (name == "--link") {
            if (value.empty())
                throw badValue(name, value);
            options.linkPath = value;
        } else if (name == "--baud") {
            options.baud = static_cast<int>(integerValue(name, value, 0, 4'000'000));
        } else if (name == "--noise") {
            controller.noise = static_cast<int>(integerValue(name, value, 0, 65535));
        } else if (name == "--load") {
            const auto grams = parseReal(value);
            if (!grams)
                throw badValue(name, value);
            controller.load = *grams;
        } else if (name == "--mode") {
            const auto mode = parseMode(value);
            if (!mode)
                throw badValue(name, value);
            controller.mode = *mode;
        } else if (name == "--fault") {
            const auto fault = parseFault(value);
            if (!fault)
                throw badValue(name, value);
            options.fault = *fault;
        } else if (name == "--counts-per-gram") {
            const auto factor = parseReal(value);
            if (!factor)
                throw badValue(name, value);
            controller.countsPerGram = *factor;
        } else if (name == "--divisions") {
            controller.stored.divisions = wordValue(name, value);
        } else if (name == "--scale-division") {
            controller.stored.scaleDivision = wordValue(name, value);
        } else if (name == "--zero") {
            controller.stored.adcZero = wordValue(name, value);
        } else if (name == "--swing") {
            controller.stored.swing = wordValue(name, value);
        } else if (name == "--counter") {
            controller.counter = static_cast<std::uint32_t>(integerValue(name, value, 0, kMaxCounter));
        } else if (name == "--random-start") {
            controller.randomStart = static_cast<std::uint32_t>(integerValue(name, value, 0, 0xFFFFFFFF));
        } else if (name == "--partial-timeout") {
            options.partialTimeout = std::chrono::milliseconds(integerValue(name, value, 0, 3'600'000));
        } else {
            throw std::invalid_argument("unknown option '" + name + "'");
        }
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
  --link PATH             also make PATH a symbolic link to the device (kept up to date after a
                          hang-up and restart; an existing file that is not a link is refused)
  --baud N                send replies at the pace of an N baud line (10 bits a byte); 0 = at once
  --load G                grams on the platform at start (default 0)
  --noise N               add uniform noise of +/-N ADC counts to each reading (default 0)
  --counts-per-gram F     load-cell sensitivity in ADC counts per gram (default 5)
  --mode weight|adc       answer polls with the weight line or the ADC frame (default adc)
  --fault FAULT           none (default), silent, garbage, garbage=N (bursts up to N bytes),
                          split=POS,POS,... (each reply cut at these byte positions, 50 ms apart)
  --divisions N           stored number of divisions (default 3000)
  --scale-division N      stored scale division in grams (default 1)
  --zero N                stored ADC zero (default 8000)
  --swing N               stored swing in ADC counts (default 15000)
  --counter N             weighing counter at start (default 0)
  --random-start N        start value of the noise and garbage generator (default 1)
  --partial-timeout MS    drop a command left incomplete for MS milliseconds (default 1000, 0 = never)
  --quiet                 no traffic log
  -h, --help              show this text

)" + consoleHelp() +
           R"(
Model: ADC reading = stored zero + load x counts per gram + noise. Weight mode shows
round((reading - zero) x divisions / swing) x scale division - tare, where "T1" sets the tare.
The defaults are a calibrated 3000 g scale: empty 8000, 2000 g read 18000 and show 2000.
)";
}

} // namespace tarvik::sim
