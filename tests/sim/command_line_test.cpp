#include "sim/command_line.h"
#include "sim/replies.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace tarvik::sim;
using namespace std::chrono_literals;

namespace {

struct OptionCase {
    std::vector<std::string> arguments;
    std::function<bool(const CommandLine &)> holds;
};

TEST(CommandLine, DefaultsAreTheDemoScale)
{
    const CommandLine line = parseCommandLine({});
    EXPECT_FALSE(line.help);
    EXPECT_FALSE(line.quiet);
    EXPECT_EQ(line.options.controller.mode, Mode::Adc);
    EXPECT_EQ(line.options.controller.stored, StoredParameters{});
    EXPECT_EQ(line.options.baud, 0);
    EXPECT_TRUE(line.options.linkPath.empty());
    EXPECT_EQ(line.options.fault.kind, FaultKind::None);
    EXPECT_EQ(line.options.controller.load, 0);
    EXPECT_EQ(line.options.controller.corner, 0);
    EXPECT_EQ(line.options.controller.errors, CellErrors{});
}

TEST(CommandLine, ReadsEachOption)
{
    const OptionCase cases[] = {
        {{"--help"}, [](const CommandLine &l) { return l.help; }},
        {{"-h"}, [](const CommandLine &l) { return l.help; }},
        {{"--quiet"}, [](const CommandLine &l) { return l.quiet; }},
        {{"--link", "/tmp/tarvik"}, [](const CommandLine &l) { return l.options.linkPath == "/tmp/tarvik"; }},
        {{"--link=/tmp/x"}, [](const CommandLine &l) { return l.options.linkPath == "/tmp/x"; }},
        {{"--baud", "2400"}, [](const CommandLine &l) { return l.options.baud == 2400; }},
        {{"--noise", "3"}, [](const CommandLine &l) { return l.options.controller.noise == 3; }},
        {{"--load", "2000"}, [](const CommandLine &l) { return l.options.controller.load == 2000; }},
        {{"--load=-12.5"}, [](const CommandLine &l) { return l.options.controller.load == -12.5; }},
        {{"--mode", "weight"},
         [](const CommandLine &l) { return l.options.controller.mode == Mode::Weight; }},
        {{"--mode", "adc"}, [](const CommandLine &l) { return l.options.controller.mode == Mode::Adc; }},
        {{"--fault", "split=1,3"},
         [](const CommandLine &l) {
             return l.options.fault.kind == FaultKind::Split &&
                    l.options.fault.splitAt == std::vector<std::size_t>{1, 3};
         }},
        {{"--fault", "silent"},
         [](const CommandLine &l) { return l.options.fault.kind == FaultKind::Silent; }},
        {{"--counts-per-gram", "2.5"},
         [](const CommandLine &l) { return l.options.controller.countsPerGram == 2.5; }},
        {{"--divisions", "60000"},
         [](const CommandLine &l) { return l.options.controller.stored.divisions == 60000; }},
        {{"--scale-division", "5"},
         [](const CommandLine &l) { return l.options.controller.stored.scaleDivision == 5; }},
        {{"--zero", "0"}, [](const CommandLine &l) { return l.options.controller.stored.adcZero == 0; }},
        {{"--swing", "65535"},
         [](const CommandLine &l) { return l.options.controller.stored.swing == 65535; }},
        {{"--counter", "4611"}, [](const CommandLine &l) { return l.options.controller.counter == 4611; }},
        {{"--random-start", "99"},
         [](const CommandLine &l) { return l.options.controller.randomStart == 99; }},
        {{"--partial-timeout", "0"}, [](const CommandLine &l) { return l.options.partialTimeout == 0ms; }},
        {{"--version"}, [](const CommandLine &l) { return l.version; }},
        // Numbers as the tool's fields take them, and the last of a repeated option.
        {{"--zero", "$1F40"},
         [](const CommandLine &l) { return l.options.controller.stored.adcZero == 8000; }},
        {{"--counter=0x1203"}, [](const CommandLine &l) { return l.options.controller.counter == 4611; }},
        {{"--noise", "  3"}, [](const CommandLine &l) { return l.options.controller.noise == 3; }},
        {{"--random-start", "xFFFFFFFF"},
         [](const CommandLine &l) { return l.options.controller.randomStart == 0xFFFFFFFF; }},
        {{"--load", "-12.5"}, [](const CommandLine &l) { return l.options.controller.load == -12.5; }},
        {{"--baud", "300", "--baud", "2400"}, [](const CommandLine &l) { return l.options.baud == 2400; }},
        // The cell's errors, values of several words as on the console.
        {{"--load", "2000", "corner", "3"},
         [](const CommandLine &l) {
             return l.options.controller.load == 2000 && l.options.controller.corner == 3;
         }},
        {{"--load=2000", "corner", "3"},
         [](const CommandLine &l) {
             return l.options.controller.load == 2000 && l.options.controller.corner == 3;
         }},
        {{"--load", "-5", "corner", "$4"},
         [](const CommandLine &l) {
             return l.options.controller.load == -5 && l.options.controller.corner == 4;
         }},
        {{"--load", "2000", "corner", "3", "--load", "100"},
         [](const CommandLine &l) {
             return l.options.controller.load == 100 && l.options.controller.corner == 0;
         }},
        {{"--load", "2000", "--quiet"},
         [](const CommandLine &l) { return l.options.controller.load == 2000 && l.quiet; }},
        {{"--nonlinearity", "-2"},
         [](const CommandLine &l) { return l.options.controller.errors.nonlinearity == -2; }},
        {{"--hysteresis", "3"},
         [](const CommandLine &l) { return l.options.controller.errors.hysteresis == 3; }},
        {{"--creep", "0.5", "30"},
         [](const CommandLine &l) {
             return l.options.controller.errors.creepPercent == 0.5 &&
                    l.options.controller.errors.creepSeconds == 30;
         }},
        {{"--creep=-1", "0"},
         [](const CommandLine &l) {
             return l.options.controller.errors.creepPercent == -1 &&
                    l.options.controller.errors.creepSeconds == 0;
         }},
        // Each corner once: every occurrence counts, a later one for the same corner wins.
        {{"--eccentricity", "3", "0.5", "--eccentricity", "1", "-0.2"},
         [](const CommandLine &l) {
             const auto &percent = l.options.controller.errors.cornerPercent;
             return percent[1] == -0.2 && percent[3] == 0.5 && percent[2] == 0 && percent[4] == 0;
         }},
        {{"--eccentricity=3", "0.5", "--eccentricity", "3", "0"},
         [](const CommandLine &l) { return l.options.controller.errors.cornerPercent[3] == 0; }},
    };
    for (const OptionCase &c : cases) {
        std::string joined;
        for (const std::string &a : c.arguments)
            joined += a + ' ';
        CommandLine line;
        ASSERT_NO_THROW(line = parseCommandLine(c.arguments)) << joined;
        EXPECT_TRUE(c.holds(line)) << joined;
    }
}

TEST(CommandLine, RefusesWhatItCannotUse)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", "1"},
        {"stray"},
        {"--baud"},
        {"--baud", "fast"},
        {"--baud", "-1"},
        {"--noise", "1.5"},
        {"--load", "heavy"},
        {"--mode", "Weight"},
        {"--fault", "hangup"},
        {"--divisions", "65536"},
        {"--zero", "-1"},
        {"--link="},
        {"--counts-per-gram", "inf"},
        {"--counter", std::to_string(kMaxCounter + 1)},
        {"--noise", "3 "},
        {"--zero", "0x"},
        {"--zero", "$10000"},
        {"--version=1"},
        {"--load", "2000", "corner"},
        {"--load", "2000", "corner", "5"},
        {"--load", "2000", "corner", "-1"},
        {"--load", "2000", "corner", "1.5"},
        {"--load", "2000", "side", "3"},
        {"--load", "2000", "corner", "3", "4"},
        {"--nonlinearity"},
        {"--nonlinearity", "inf"},
        {"--hysteresis", "lots"},
        {"--eccentricity", "3"},
        {"--eccentricity", "0", "1"}, // the centre is what the corners are compared with
        {"--eccentricity", "5", "1"},
        {"--eccentricity", "1", "-100"},
        {"--eccentricity", "1", "x"},
        {"--creep", "1"},
        {"--creep", "1", "-1"},
        {"--creep", "x", "1"},
        {"--creep", "1", "--quiet"},
    };
    for (const auto &arguments : cases)
        EXPECT_THROW(parseCommandLine(arguments), std::invalid_argument) << arguments[0];
}

TEST(CommandLine, HelpNamesEveryOptionAndConsoleCommand)
{
    const std::string help = helpText();
    for (const char *word : {"--link",
                             "--baud",
                             "--noise",
                             "--load",
                             "--mode",
                             "--fault",
                             "--counts-per-gram",
                             "--divisions",
                             "--scale-division",
                             "--zero",
                             "--swing",
                             "--counter",
                             "--quiet",
                             "--version",
                             "load GRAMS [corner N]",
                             "--nonlinearity",
                             "--eccentricity",
                             "--hysteresis",
                             "--creep",
                             "eccentricity N PERCENT",
                             "creep PERCENT SECONDS",
                             "noise COUNTS",
                             "mode weight|adc",
                             "fault",
                             "hangup",
                             "restart",
                             "status",
                             "help",
                             "quit",
                             "silent",
                             "garbage",
                             "split="})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
