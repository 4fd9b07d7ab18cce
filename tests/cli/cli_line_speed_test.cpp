// tarvik-cli gives readings at every speed it lists: the real program against tarvik-sim sending
// its replies at the pace of that speed (at 300 baud a 5-byte frame takes 167 ms and comes in
// several reads).

#include "cli_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tarvik;
using namespace tarvik::test;

namespace {

class CliLineSpeed : public testing::TestWithParam<int> {};

TEST_P(CliLineSpeed, ReadGivesEveryReading)
{
    sim::SimulatorOptions options = Quiet();
    options.baud = GetParam();
    sim::PtySimulator simulator(options);
    simulator.start();

    // The harness's own --speed comes first; the last one counts.
    Cli cli(simulator, {QStringLiteral("--speed"), QString::number(GetParam()), QStringLiteral("read"),
                        QStringLiteral("--count"), QStringLiteral("3")});
    EXPECT_EQ(cli.finish(), 0) << cli.error().toStdString();
    EXPECT_EQ(cli.output(), QStringLiteral("ADC 8000\nADC 8000\nADC 8000\n"));
    // Each reading printed is a reply that went over the paced line.
    const sim::History history = simulator.history();
    EXPECT_GE(history.replies.size(), 3u);
    EXPECT_GE(std::count_if(history.commands.begin(), history.commands.end(),
                            [](const auto &c) { return c.kind == sim::ControllerCommand::Poll; }),
              3);
}

INSTANTIATE_TEST_SUITE_P(ListedSpeeds, CliLineSpeed, testing::Values(300, 2400, 4800, 9600),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "baud";
                         });

} // namespace
