// The command line and the console read their settings from one table: a setting that exists in
// both places takes exactly the same values in both, and every row shows in the help where it
// applies.

#include "sim/command_line.h"
#include "sim/console.h"
#include "sim/option_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarvik::sim;

namespace {

// The sink does nothing, which keeps the simulator's log out of the test output.
SimulatorOptions quietOptions()
{
    SimulatorOptions options;
    options.log = [](const std::string &) {};
    return options;
}

// The value's words as separate arguments after the option, as a shell passes "--load 2000 corner 3".
bool commandLineTakes(const std::string &name, const std::string &value)
{
    // For load and "2000 corner 3" this builds four arguments: --load, 2000, corner, 3.
    std::vector<std::string> arguments = {"--" + name};
    std::istringstream words(value);
    for (std::string word; words >> word;)
        arguments.push_back(word);
    // A refusal is an invalid_argument; an exception of another type is not counted as one and
    // fails the test.
    try {
        parseCommandLine(arguments);
        return true;
    } catch (const std::invalid_argument &) {
        return false;
    }
}

TEST(OptionTable, SettingsInBothPlacesTakeTheSameValues)
{
    // Every text is tried on every shared setting, fitting or not, since the test asks for
    // agreement and not for acceptance. Several sit on either side of a limit, such as 65535 and
    // 65536, or corner 3 and corner 5.
    const std::vector<std::string> texts = {"0",
                                            "1",
                                            "-1",
                                            "1.5",
                                            "2000",
                                            "65535",
                                            "65536",
                                            "4000000",
                                            "99999999",
                                            "x",
                                            "weight",
                                            "adc",
                                            "Weight",
                                            "none",
                                            "garbage=4",
                                            "split=1,3",
                                            "silent",
                                            "1e3",
                                            "2000 corner 3",
                                            "2000 corner 0",
                                            "2000 corner 5",
                                            "2000 side 3",
                                            "1 2",
                                            "3 0.5",
                                            "0 0.5",
                                            "1 -100",
                                            "0.5 30",
                                            "0.5 -1",
                                            "1 2 3",
                                            "-0.5 corner 1"};
    // The simulator is never started: the console changes its settings without a pseudo-terminal
    // or a server thread. Nothing resets it between texts, so whether a value is taken must not
    // depend on the values before it.
    PtySimulator simulator(quietOptions());
    Console console(simulator);
    int shared = 0;
    for (const Option &option : optionTable()) {
        // Only rows offered in both places and with a value to parse can be compared.
        if (!option.atStart || !option.live || !option.parse)
            continue;
        ++shared;
        const std::string name(option.name);
        for (const std::string &text : texts) {
            const std::string answer = console.execute(name + " " + text);
            // rfind from position 0 can match only at the start, so this is a prefix test. The
            // console refuses a value by answering with the usage; any other answer counts as
            // taken.
            const bool consoleTakes = answer.rfind("usage: ", 0) != 0;
            EXPECT_EQ(commandLineTakes(name, text), consoleTakes) << name << " " << text << " -> " << answer;
        }
    }
    // Without this floor the test would pass with nothing compared if the filter above skipped
    // every row.
    EXPECT_GE(shared, 6); // load, noise, mode, fault, baud, counter
}

TEST(OptionTable, EveryRowShowsInTheHelpWhereItApplies)
{
    const std::string help = helpText();
    const std::string console = consoleHelp();
    for (const Option &option : optionTable()) {
        const std::string name(option.name);
        // A row with neither flag could be used nowhere, and both checks below would pass over it.
        EXPECT_TRUE(option.atStart || option.live) << name;
        if (option.atStart) {
            EXPECT_NE(help.find("--" + name), std::string::npos) << name;
        }
        if (option.live) {
            // The newline and indent tie the match to the start of a help line, so the name inside
            // another row's text does not count.
            EXPECT_NE(console.find("\n  " + name), std::string::npos) << name;
        }
        if (!option.help.empty() && option.live) {
            // Only the first line of a longer help text is looked for. Without a newline find
            // gives npos, and substr then takes the whole text.
            EXPECT_NE(console.find(option.help.substr(0, option.help.find('\n'))), std::string::npos) << name;
        }
    }
}

TEST(OptionTable, SwitchesAndCommandsWithoutValueRefuseOne)
{
    // A switch refuses even a value that would seem to agree with it.
    EXPECT_THROW(parseCommandLine({"--quiet=1"}), std::invalid_argument);
    EXPECT_THROW(parseCommandLine({"--status"}), std::invalid_argument); // a console command only
    EXPECT_THROW(parseCommandLine({"--exit"}), std::invalid_argument);
    EXPECT_TRUE(parseCommandLine({"-h"}).help);

    PtySimulator simulator(quietOptions());
    Console console(simulator);
    EXPECT_EQ(console.execute("link /tmp/x"), "unknown command 'link'; type help"); // at start only
    EXPECT_EQ(console.execute("quit now"), "'quit' takes no argument; type help");
    // The refused command must have had no effect, so the flag is checked before exit sets it.
    EXPECT_FALSE(console.quitRequested());
    EXPECT_EQ(console.execute("exit"), "bye");
    EXPECT_TRUE(console.quitRequested());
}

} // namespace
