// tarvik-cli gives readings at every speed it lists: the real program against tarvik-sim sending
// its replies at the pace of that speed (at 300 baud a 5-byte frame takes 167 ms and comes in
// several reads).

#include "cli_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace tarvik;
using namespace tarvik::test;

namespace {

class CliLineSpeed : public testing::TestWithParam<int> {
protected:
    sim::PtySimulator &started()
    {
        sim::SimulatorOptions options = Quiet();
        options.baud = GetParam();
        m_simulator = std::make_unique<sim::PtySimulator>(options);
        m_simulator->start();
        return *m_simulator;
    }
    // The harness's own --speed comes first; the last one counts.
    QStringList atSpeed(const QStringList &arguments) const
    {
        return QStringList{QStringLiteral("--speed"), QString::number(GetParam())} + arguments;
    }

private:
    std::unique_ptr<sim::PtySimulator> m_simulator;
};

TEST_P(CliLineSpeed, ReadGivesEveryReading)
{
    sim::PtySimulator &simulator = started();
    Cli cli(simulator, atSpeed({QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("3")}));
    EXPECT_EQ(cli.finish(), 0) << cli.error().toStdString();
    EXPECT_EQ(cli.output(), QStringLiteral("ADC 8000\nADC 8000\nADC 8000\n"));
    // Each reading printed is a reply that went over the paced line.
    const sim::History history = simulator.history();
    EXPECT_GE(history.replies.size(), 3u);
    EXPECT_GE(std::count_if(history.commands.begin(), history.commands.end(),
                            [](const auto &c) { return c.kind == sim::ControllerCommand::Poll; }),
              3);
}

// A command's reply is longer than a poll's (the parameters' line takes 367 ms at 300 baud), and a
// poll's reply may still be on its way when the command is sent.
TEST_P(CliLineSpeed, AnsweredCommandsGetTheirAnswer)
{
    sim::PtySimulator &simulator = started();
    simulator.state()->controller.setCounter(4611);
    for (const char *command : {"parameters", "counter", "parameters"}) {
        Cli cli(simulator, atSpeed({QString::fromLatin1(command)}));
        EXPECT_EQ(cli.finish(), 0) << command << " " << cli.error().toStdString();
    }
}

TEST_P(CliLineSpeed, ACalibrationIsWrittenAndVerified)
{
    sim::PtySimulator &simulator = started();
    Cli cli(simulator, atSpeed({QStringLiteral("calibrate"), QStringLiteral("--weight"),
                                QStringLiteral("2000"), QStringLiteral("--divisions"), QStringLiteral("3000"),
                                QStringLiteral("--scale-division"), QStringLiteral("1"),
                                QStringLiteral("--decimal-point"), QStringLiteral("0"),
                                QStringLiteral("--adc-shift"), QStringLiteral("1")}));
    ASSERT_TRUE(cli.waitForOutput(QStringLiteral("1. Empty the platform"))) << cli.error().toStdString();
    cli.answer({});
    ASSERT_TRUE(cli.waitForOutput(QStringLiteral("2. Put 2000 g"), 30000)) << cli.error().toStdString();
    simulator.state()->controller.setLoad(2000);
    cli.answer({});
    EXPECT_EQ(cli.finish(60000), 0) << cli.output().toStdString() << cli.error().toStdString();
    EXPECT_TRUE(cli.output().contains(QStringLiteral("Calibration written and read back.")));
    EXPECT_EQ(simulator.state()->controller.mode(), sim::Mode::Weight);
}

INSTANTIATE_TEST_SUITE_P(ListedSpeeds, CliLineSpeed, testing::Values(300, 2400, 4800, 9600),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "baud";
                         });

} // namespace
