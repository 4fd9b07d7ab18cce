// What the window says of the live reading: kind, current or not, settled or not.

#include "link/live_reading.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

using namespace tarvik;
using namespace tarvik::link;
using namespace tarvik::protocol;
using namespace std::chrono_literals;

namespace {

// Common time base for the readings and the moment of asking, so the outcome never depends on the
// real clock or on a wait.
const auto t0 = std::chrono::steady_clock::time_point{} + 1h;

struct LiveCase {
    const char *name;
    bool linkOpen;
    std::optional<Reading> last;
    // Set by hand for each case, not worked out from `last`: first the width between lowest and
    // highest reading, then how many readings it covers.
    std::optional<Spread> spread;
    std::chrono::milliseconds age; // of the last reading, when asked
    bool current;
    QString text;
};

Reading Adc(std::int64_t value)
{
    return {ReadingKind::Adc, value, t0};
}

Reading Weight(std::int64_t value)
{
    return {ReadingKind::Weight, value, t0};
}

// What the test list shows for a case: its name, never its bytes.
void PrintTo(const LiveCase &c, std::ostream *out)
{
    *out << c.name;
}

class LiveReadingCases : public testing::TestWithParam<LiveCase> {};

TEST_P(LiveReadingCases, SaysWhatTheReadingIsWorth)
{
    const LiveCase &c = GetParam();
    // Each reading is stamped t0, so asking at t0 + age makes it exactly that old: at 999ms it is
    // still current, at 1000ms it no longer is.
    const LiveReading live = AssessLiveReading(c.linkOpen, c.last, c.spread, t0 + c.age);
    EXPECT_EQ(live.current, c.current);
    EXPECT_EQ(LiveReadingText(live).toStdString(), c.text.toStdString());
    // Without a reading there is no kind to compare; a closed link with a reading must still
    // report its kind.
    if (c.last) {
        EXPECT_EQ(live.kind, c.last->kind);
    }
}

// The expected figure is half the spread, rounded up: 6 gives 3 and 1201 gives 601. A spread of 4
// over six readings is still stable, while a spread of 0 over two is only settling.
INSTANTIATE_TEST_SUITE_P(
    Table, LiveReadingCases,
    testing::Values(
        LiveCase{"closed: nothing to say", false, Adc(8000), Spread{0, 6}, 0ms, false, ""},
        LiveCase{"closed, never a reading", false, std::nullopt, std::nullopt, 0ms, false, ""},
        LiveCase{"open, no reading yet", true, std::nullopt, std::nullopt, 0ms, false, "No reply"},
        LiveCase{"calm ADC readings", true, Adc(8000), Spread{4, 6}, 300ms, true, "ADC, Stable"},
        LiveCase{"calm weights", true, Weight(2000), Spread{0, 6}, 0ms, true, "Weight, Stable"},
        LiveCase{"one count beyond calm", true, Adc(8000), Spread{6, 6}, 0ms, true, "ADC, Moving \u00B13"},
        LiveCase{"odd spread rounds up", true, Weight(2000), Spread{1201, 5}, 0ms, true, "Weight, Moving \u00B1601"},
        LiveCase{"too few readings to tell", true, Adc(8000), Spread{0, 2}, 0ms, true, "ADC, Settling"},
        LiveCase{"just inside the second", true, Adc(8000), Spread{0, 6}, 999ms, true, "ADC, Stable"},
        LiveCase{"a second without a reply", true, Adc(8000), Spread{0, 6}, 1000ms, false, "No reply"},
        LiveCase{"long silent", true, Weight(5), std::nullopt, 30s, false, "No reply"}),
    [](const testing::TestParamInfo<LiveCase> &info) {
        std::string name = info.param.name;
        // GoogleTest accepts only ASCII letters, digits and underscores here, and names must stay
        // unique after the replacement: "calm weights" becomes "calm_weights".
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
