// When a reading counts as stable: enough readings, a narrow spread, and a whole window since the
// platform last changed.

#include "link/stability_rule.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

using namespace tarvik;
using namespace tarvik::link;
using namespace std::chrono_literals;

namespace {

struct StabilityCase {
    const char *name;
    std::optional<Spread> spread;
    std::chrono::milliseconds sinceChange;
    Steadiness expected;
};

// What the test list shows for a case: its name, never its bytes.
void PrintTo(const StabilityCase &c, std::ostream *out)
{
    *out << c.name;
}

class Stability : public testing::TestWithParam<StabilityCase> {};

TEST_P(Stability, JudgesByTheRule)
{
    const StabilityRule rule; // spread 5, at least 4 readings, 2 s
    const StabilityCase &c = GetParam();
    EXPECT_EQ(Judge(rule, c.spread, c.sinceChange), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stability,
    testing::Values(
        StabilityCase{"no reading at all", std::nullopt, 10s, Steadiness::Settling},
        StabilityCase{"one reading spreads 0 but proves nothing", Spread{0, 1}, 10s, Steadiness::Settling},
        StabilityCase{"three readings are too few", Spread{0, 3}, 10s, Steadiness::Settling},
        StabilityCase{"four calm readings", Spread{0, 4}, 2s, Steadiness::Stable},
        StabilityCase{"spread at the limit", Spread{5, 6}, 3s, Steadiness::Stable},
        StabilityCase{"one count beyond the limit", Spread{6, 6}, 3s, Steadiness::Moving},
        StabilityCase{"calm but the weight went on 1.9 s ago", Spread{0, 6}, 1900ms, Steadiness::Settling},
        StabilityCase{"a swinging platform never settles by time alone", Spread{400, 6}, 60s,
                      Steadiness::Moving}),
    [](const testing::TestParamInfo<StabilityCase> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(Stability, TheRuleIsSettable)
{
    StabilityRule rule;
    rule.maxSpread = 0;
    rule.minReadings = 2;
    rule.window = 500ms;
    EXPECT_EQ(Judge(rule, Spread{0, 2}, 500ms), Steadiness::Stable);
    EXPECT_EQ(Judge(rule, Spread{1, 2}, 500ms), Steadiness::Moving);
    EXPECT_EQ(Judge(rule, Spread{0, 1}, 500ms), Steadiness::Settling);
}

} // namespace
