/*
 * Passes typed lines to Console::execute and checks both the answer text and the state of the
 * simulator behind it. The fixture gives each test a new simulator and a console bound to it, but
 * the rows of a table inside one test share them, so a row sees what earlier rows left. Accepted
 * lines are checked through the simulator's state, refused ones through the answer and a look at
 * the untouched state afterwards. The remaining tests fix the wording of the answers and of the
 * status report.
 */
#include "sim/console.h"
#include "sim/option_table.h"
#include "sim/replies.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarvik::sim;

namespace {

// The console only calls the simulator's setters, which work whether or not it serves.
class ConsoleTest : public testing::Test {
protected:
    ConsoleTest() : m_simulator(quietOptions()), m_console(m_simulator) {}

    // Static because it runs while the members are still being built. The log function does
    // nothing, which keeps the simulator's messages out of the test output.
    static SimulatorOptions quietOptions()
    {
        SimulatorOptions options;
        options.log = [](const std::string &) {};
        return options;
    }

    // Must stay above the console, which is built from it: members are constructed in this order
    // and destroyed in reverse, so the simulator outlives the console that uses it.
    PtySimulator m_simulator;
    Console m_console;
};

TEST_F(ConsoleTest, CommandsChangeTheSimulator)
{
    // The order of the rows matters. The second "load 2000" follows a load on corner 3 and shows
    // that a load without a corner goes back to corner 0. In the same way "eccentricity 1 -0.2"
    // comes after corner 3 was set to 0.5 and shows that setting one corner leaves the other
    // alone.
    const struct {
        const char *line;
        std::function<bool(const PtySimulator &)> holds;
    } cases[] = {
        {"load 2000", [](const PtySimulator &s) { return s.state()->controller.load() == 2000; }},
        {"  load   -12.5  ", [](const PtySimulator &s) { return s.state()->controller.load() == -12.5; }},
        {"noise 3", [](const PtySimulator &s) { return s.state()->controller.noise() == 3; }},
        {"mode weight", [](const PtySimulator &s) { return s.state()->controller.mode() == Mode::Weight; }},
        {"mode adc", [](const PtySimulator &s) { return s.state()->controller.mode() == Mode::Adc; }},
        {"fault garbage=4",
         [](const PtySimulator &s) {
             // Copied out once so that both fields come from the same call to state().
             const Fault fault = s.state()->fault;
             return fault.kind == FaultKind::Garbage && fault.garbageMax == 4;
         }},
        {"fault none", [](const PtySimulator &s) { return s.state()->fault.kind == FaultKind::None; }},
        {"baud 300", [](const PtySimulator &s) { return s.state()->baud == 300; }},
        {"counter 17", [](const PtySimulator &s) { return s.state()->controller.counter() == 17; }},
        {"load 2000 corner 3",
         [](const PtySimulator &s) {
             const auto state = s.state(); // one lock for both
             return state->controller.load() == 2000 && state->controller.corner() == 3;
         }},
        {"load 2000", [](const PtySimulator &s) { return s.state()->controller.corner() == 0; }},
        {"nonlinearity 2",
         [](const PtySimulator &s) { return s.state()->controller.cellErrors().nonlinearity == 2; }},
        {"eccentricity 3 0.5",
         [](const PtySimulator &s) { return s.state()->controller.cellErrors().cornerPercent[3] == 0.5; }},
        {"eccentricity  1  -0.2",
         [](const PtySimulator &s) {
             // One copy for both corners, so the two values belong to the same moment.
             const CellErrors errors = s.state()->controller.cellErrors();
             return errors.cornerPercent[1] == -0.2 && errors.cornerPercent[3] == 0.5;
         }},
        {"hysteresis 3",
         [](const PtySimulator &s) { return s.state()->controller.cellErrors().hysteresis == 3; }},
        {"creep 0.5 30",
         [](const PtySimulator &s) {
             const CellErrors errors = s.state()->controller.cellErrors();
             return errors.creepPercent == 0.5 && errors.creepSeconds == 30;
         }},
        {"creep 0 0",
         [](const PtySimulator &s) { return s.state()->controller.cellErrors().creepPercent == 0; }},
    };
    // The line is executed first and the state read afterwards. Numbers are compared exactly, so
    // the text "-12.5" has to become the same double as the literal.
    for (const auto &c : cases) {
        const std::string answer = m_console.execute(c.line);
        EXPECT_TRUE(c.holds(m_simulator)) << c.line << " -> " << answer;
        // A refused line answers with its usage, so this catches a line that was turned down while
        // the state happened to hold the wanted value already.
        EXPECT_EQ(answer.find("usage"), std::string::npos) << c.line << " -> " << answer;
    }
    EXPECT_FALSE(m_console.quitRequested());
}

TEST_F(ConsoleTest, BadLinesChangeNothingAndSaySo)
{
    // The rows cover missing arguments, words where a number belongs, extra arguments and values
    // out of range. Corners run from 1 to 4, so both 0 and 5 are refused, and a corner error of
    // -100 percent is refused because nothing of the load would be left in the reading.
    const struct {
        const char *line;
        const char *answerContains;
    } cases[] = {
        {"load", "usage: load"},
        {"load lots", "usage: load"},
        {"load 1 2", "usage: load"},
        {"noise -1", "usage: noise"},
        {"mode grams", "usage: mode"},
        {"fault sometimes", "usage: fault"},
        {"baud x", "usage: baud"},
        {"counter 99999999", "usage: counter"},
        {"status now", "takes no argument"},
        {"frobnicate", "unknown command 'frobnicate'"},
        {"load 2000 corner", "usage: load GRAMS [corner N]"},
        {"load 2000 corner 5", "usage: load"},
        {"load 2000 side 3", "usage: load"},
        {"load 2000 corner 3 4", "usage: load"},
        {"nonlinearity", "usage: nonlinearity K"},
        {"nonlinearity 2 g", "usage: nonlinearity"},
        {"hysteresis -", "usage: hysteresis GRAMS"},
        {"eccentricity 3", "usage: eccentricity N PERCENT"},
        {"eccentricity 0 1", "usage: eccentricity"},
        {"eccentricity 1 -100", "usage: eccentricity"},
        {"creep 1", "usage: creep PERCENT SECONDS"},
        {"creep 1 -1", "usage: creep"},
    };
    for (const auto &c : cases) {
        const std::string answer = m_console.execute(c.line);
        // A part of the answer is enough here, which lets the usage text grow without breaking the
        // rows that name just the command.
        EXPECT_NE(answer.find(c.answerContains), std::string::npos) << c.line << " -> " << answer;
    }
    // Read once after the whole table: the values must be those of a new simulator. If a refused
    // line did change something, it shows here, but without telling which row did it.
    EXPECT_EQ(m_simulator.state()->controller.load(), 0);
    EXPECT_EQ(m_simulator.state()->controller.noise(), 0);
    EXPECT_EQ(m_simulator.state()->controller.mode(), Mode::Adc);
    EXPECT_EQ(m_simulator.state()->fault, Fault{});
    EXPECT_EQ(m_simulator.state()->controller.counter(), 0u);
    EXPECT_EQ(m_simulator.state()->controller.corner(), 0);
    EXPECT_EQ(m_simulator.state()->controller.cellErrors(), CellErrors{});
}

TEST_F(ConsoleTest, CellErrorsAnswerWhatTheyDid)
{
    // Answers are compared whole. A zero switches an error off and is answered with "off", and for
    // creep zero seconds does the same even with 0.5 percent given. Corner errors carry a sign in
    // both directions, "+0.5" and "-1".
    const struct {
        const char *line;
        const char *answer;
    } cases[] = {
        {"load 2000 corner 3", "load 2000 g on corner 3"},
        {"load 1.5", "load 1.5 g"},
        {"nonlinearity 2", "nonlinearity 2 g at 1 kg"},
        {"nonlinearity 0", "nonlinearity off"},
        {"eccentricity 3 0.5", "corner 3 reads +0.5 %"},
        {"eccentricity 4 -1", "corner 4 reads -1 %"},
        {"hysteresis 3", "hysteresis 3 g"},
        {"hysteresis 0", "hysteresis off"},
        {"creep 0.5 30", "creep 0.5 % of each change over 30 s"},
        {"creep 0.5 0", "creep off"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(m_console.execute(c.line), c.answer) << c.line;
}

// The status shows the errors and their effect on the reading.
TEST_F(ConsoleTest, StatusShowsTheCellErrors)
{
    // A new simulator has no cell errors, and the report says so instead of leaving the line out.
    EXPECT_NE(m_console.execute("status").find("errors   none\n"), std::string::npos);
    m_console.execute("nonlinearity 2");
    m_console.execute("eccentricity 3 0.5");
    m_console.execute("load 2000 corner 3");
    const std::string status = m_console.execute("status");
    // The load line keeps the 2000 g that were typed; the errors change the reading alone. Its
    // 18090 is the ADC zero of 8000 plus 2018.08 x 5 = 10090.4, rounded.
    EXPECT_NE(status.find("load     2000 g on corner 3 at 5 counts per gram"), std::string::npos) << status;
    EXPECT_NE(status.find("errors   nonlinearity 2 g at 1 kg; corner 3 +0.5 %\n"), std::string::npos)
        << status;
    // 2010 g on the cell, + 2 x 2.01^2 = 2018.08 g, x 5 counts
    EXPECT_NE(status.find("reading  18090 (weight 2018 g"), std::string::npos) << status;
}

TEST_F(ConsoleTest, StatusHelpAndQuit)
{
    // A blank line is not an unknown command; it gets an empty answer.
    EXPECT_EQ(m_console.execute("   "), "");
    m_console.execute("load 2000");
    const std::string status = m_console.execute("status");
    // 8000 + 2000 x 5 = 18000 counts. For the weight, the 10000 counts above zero x 3000 / 15000
    // are 2000 divisions of 1 g.
    EXPECT_NE(status.find("reading  18000 (weight 2000 g"), std::string::npos) << status;
    EXPECT_NE(status.find("divisions 3000, scale division 1 g, ADC zero 8000, swing 15000"),
              std::string::npos)
        << status;
    EXPECT_EQ(m_console.execute("help"), consoleHelp());
    // The fixture never starts serving, so there is no line to hang up and the answer says what to
    // type instead.
    EXPECT_EQ(m_console.execute("hangup"), "not serving; type restart");
    // Quit just raises a flag that the caller has to look at; the console object stays usable.
    m_console.execute("quit");
    EXPECT_TRUE(m_console.quitRequested());
}

} // namespace
