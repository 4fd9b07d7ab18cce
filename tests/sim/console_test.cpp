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

    static SimulatorOptions quietOptions()
    {
        SimulatorOptions options;
        options.log = [](const std::string &) {};
        return options;
    }

    PtySimulator m_simulator;
    Console m_console;
};

TEST_F(ConsoleTest, CommandsChangeTheSimulator)
{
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
             const Fault fault = s.state()->fault;
             return fault.kind == FaultKind::Garbage && fault.garbageMax == 4;
         }},
        {"fault none", [](const PtySimulator &s) { return s.state()->fault.kind == FaultKind::None; }},
        {"baud 300", [](const PtySimulator &s) { return s.state()->baud == 300; }},
        {"counter 17", [](const PtySimulator &s) { return s.state()->controller.counter() == 17; }},
    };
    for (const auto &c : cases) {
        const std::string answer = m_console.execute(c.line);
        EXPECT_TRUE(c.holds(m_simulator)) << c.line << " -> " << answer;
        EXPECT_EQ(answer.find("usage"), std::string::npos) << c.line << " -> " << answer;
    }
    EXPECT_FALSE(m_console.quitRequested());
}

TEST_F(ConsoleTest, BadLinesChangeNothingAndSaySo)
{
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
    };
    for (const auto &c : cases) {
        const std::string answer = m_console.execute(c.line);
        EXPECT_NE(answer.find(c.answerContains), std::string::npos) << c.line << " -> " << answer;
    }
    EXPECT_EQ(m_simulator.state()->controller.load(), 0);
    EXPECT_EQ(m_simulator.state()->controller.noise(), 0);
    EXPECT_EQ(m_simulator.state()->controller.mode(), Mode::Adc);
    EXPECT_EQ(m_simulator.state()->fault, Fault{});
    EXPECT_EQ(m_simulator.state()->controller.counter(), 0u);
}

TEST_F(ConsoleTest, StatusHelpAndQuit)
{
    EXPECT_EQ(m_console.execute("   "), "");
    m_console.execute("load 2000");
    const std::string status = m_console.execute("status");
    EXPECT_NE(status.find("reading  18000 (weight 2000 g"), std::string::npos) << status;
    EXPECT_NE(status.find("divisions 3000, scale division 1 g, ADC zero 8000, swing 15000"),
              std::string::npos)
        << status;
    EXPECT_EQ(m_console.execute("help"), consoleHelp());
    EXPECT_EQ(m_console.execute("hangup"), "not serving; type restart");
    m_console.execute("quit");
    EXPECT_TRUE(m_console.quitRequested());
}

} // namespace
