// The typed checks and the swing, on numbers: each refusal, the edges of every band and the
// rounding. The window's order of conversions and messages is tested on the text layer.

#include "calibration/calibration_checks.h"
#include "protocol/core_error.h"
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

namespace tarvik::calibration {

// Readable failures: a refusal by its line, a frame by its bytes.
void PrintTo(const Refusal &refusal, std::ostream *out)
{
    *out << "refused: " << refusal.logLine;
}

} // namespace tarvik::calibration

using namespace tarvik;
using namespace tarvik::calibration;
using namespace tarvik::protocol;

namespace {

// This and kInt32Min catch arithmetic that is widened too late: kInt32Max minus kInt32Min is
// 4294967295, which does not fit in a signed 32-bit integer.
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

const Refusal kTooManyDivisions{"The divisions can not exceed 60 000"};
const Refusal kNegativeDivisions{"The divisions can not be negative"};
const Refusal kTooLargeScaleDivision{"The scale division can not exceed 20 kg"};
const Refusal kNegativeScaleDivision{"The scale division can not be negative"};
const Refusal kNoLoad{"Put entered weight on the scale platform"};
// The plan test also uses this refusal's logLine, and the load span test uses that of kNoLoad.
// Their outcome there is plain text, so the wording has to match exactly.
const Refusal kBadSwing{"Swing of scale is not correct..."};
const Refusal kBadZero{"Zero value is not correct..."};

TEST(CalibrationChecks, ParametersAreRefusedOutsideTheirFields)
{
    // The parameters stand in the order divisions D, scale division S, decimal point, ADC shift.
    // Both sides of each limit are tested: D 60000 passes and 60001 is refused, S 20000 passes and
    // 20001 is refused, and 0 passes for both while -1 is refused.
    const struct {
        ScaleParameterValues parameters;
        // Holds either the frame or a refusal, so one comparison covers both outcomes. In the
        // first row 3000 is 0x0BB8, sent high byte first, and the final 0xCB is the sum of the six
        // bytes before it: 0x0B + 0xB8 + 0x00 + 0x05 + 0x01 + 0x02.
        CheckResult<Bytes> expected;
    } cases[] = {
        {{3000, 5, 1, 2}, Bytes{0x53, 0x50, 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCB}},
        {{0, 0, 0, 1}, BuildParametersFrame(0, 0, 0, 1)},
        {{60000, 20000, 3, 8}, BuildParametersFrame(60000, 20000, 3, 8)},
        {{60001, 5, 0, 1}, kTooManyDivisions},
        {{kInt32Max, 5, 0, 1}, kTooManyDivisions},
        {{-1, 5, 0, 1}, kNegativeDivisions},
        {{kInt32Min, 5, 0, 1}, kNegativeDivisions},
        {{3000, 20001, 0, 1}, kTooLargeScaleDivision},
        {{3000, -1, 0, 1}, kNegativeScaleDivision},
        // D is refused before S is looked at.
        {{60001, -1, 0, 1}, kTooManyDivisions},
        {{-1, 20001, 0, 1}, kNegativeDivisions},
    };
    for (const auto &c : cases) {
        // A failure in the loop reports the same source line whichever row caused it, so the trace
        // names the row by its D and S.
        SCOPED_TRACE(testing::Message()
                     << "D " << c.parameters.divisions << ", S " << c.parameters.scaleDivision);
        EXPECT_EQ(CheckParameters(c.parameters), c.expected);
    }
}

TEST(CalibrationChecks, CalibrationIsRefusedOutsideTheWords)
{
    // The swing must lie in 1 to 65535 and the zero in 0 to 65535, since each travels in two
    // bytes: swing 1000 is 0x03 0xE8 and zero 20 is 0x00 0x14. A swing of 0 would fit but is
    // refused, while a zero of 0 is accepted.
    const struct {
        std::int32_t swing;
        std::int32_t zero;
        CheckResult<Bytes> expected;
    } cases[] = {
        {1000, 20, Bytes{0x51, 0x52, 0x03, 0xE8, 0x00, 0x14, 0xFF}},
        {1, 0, BuildCalibrationFrame(1, 0)},
        {65535, 65535, BuildCalibrationFrame(65535, 65535)},
        {0, 1000, kBadSwing},
        {-1, 1000, kBadSwing},
        {65536, 1000, kBadSwing},
        {kInt32Max, 1000, kBadSwing},
        {kInt32Min, 1000, kBadSwing},
        {15000, -1, kBadZero},
        {15000, 65536, kBadZero},
        {15000, kInt32Min, kBadZero},
        {0, -1, kBadSwing}, // the swing first
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "swing " << c.swing << ", zero " << c.zero);
        EXPECT_EQ(CheckCalibration(c.swing, c.zero), c.expected);
    }
}

TEST(CalibrationChecks, AWeightBelowOneScaleDivisionIsNoCalibrationWeight)
{
    // A weight is accepted when W div S, truncated toward zero, is not 0: -2000 div -5 is 400 and
    // -5 div 5 is -1, but -4 div 5 is 0. An S of 0 has to be caught before dividing, because
    // integer division by zero is undefined in C++.
    const struct {
        std::int32_t weight;
        std::int32_t scaleDivision;
        bool accepted;
    } cases[] = {
        {5, 5, true},  {2000, 5, true}, {-5, 5, true},    {-2000, -5, true},    {4, 5, false},
        {0, 5, false}, {-4, 5, false},  {2000, 0, false}, {kInt32Max, 1, true}, {1, kInt32Max, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "W " << c.weight << ", S " << c.scaleDivision);
        // A bad weight is an exception here and not a Refusal, so acceptance shows only as the
        // absence of a throw.
        if (c.accepted)
            EXPECT_NO_THROW(CheckCalibrationWeight(c.weight, c.scaleDivision));
        else
            EXPECT_THROW(CheckCalibrationWeight(c.weight, c.scaleDivision), DivisionByZeroError);
    }
}

// Zero, reading R, divisions D, scale division S, weight W.
TEST(CalibrationChecks, SwingIsExactRoundedAndHeldAtTheBounds)
{
    // The expected swing is (R - zero) x D / (W div S). The worked example gives 2000 x 3000 / 400
    // = 15000. The multiplication has to come first: 3000 div 400 is 7, which would turn the swing
    // into 14000.
    const struct {
        const char *what;
        SwingInput input;
        // A swing out of range is clamped and not refused: 16777215 x -60000 / 400 is -2516582250,
        // which becomes kInt32Min. The full 24-bit reading gives 125829112.5 before rounding, so
        // it tests the half rule on a large product. In the last two rows R - zero alone is
        // 4294967295, so the operands must be widened before they are subtracted.
        CheckResult<std::int32_t> expected;
    } cases[] = {
        {"worked example", {1000, 3000, 3000, 5, 2000}, 15000},
        {"D need not be a multiple of W div S", {1000, 3000, 3200, 5, 2000}, 16000},
        {"D 0", {1000, 3000, 0, 5, 2000}, 0},
        {"negative weight", {1000, 3000, 3000, 5, -2000}, -15000},

        {"reading equal to the zero", {1000, 1000, 3000, 5, 2000}, kNoLoad},
        {"reading below the zero", {1000, 999, 3000, 5, 2000}, kNoLoad},
        {"reading one above the zero", {1000, 1001, 3000, 5, 5}, 3000},
        {"readings either side of a negative zero", {-10, 10, 1, 1, 2}, 10},
        {"the load is refused before the weight is judged", {1000, 1000, 3000, 0, 2000}, kNoLoad},

        // To the nearest, halves away from zero.
        {"0.5 rounds up", {0, 1, 1, 1, 2}, 1},
        {"2.5 rounds up", {0, 5, 1, 1, 2}, 3},
        {"1/3 rounds down", {0, 1, 1, 1, 3}, 0},
        {"2/3 rounds up", {0, 2, 1, 1, 3}, 1},
        {"just below a half", {0, 1000, 1, 1, 2001}, 0},
        {"-0.5 rounds away from zero", {0, 1, -1, 1, 2}, -1},
        {"-1.25 rounds toward zero", {0, 5, -1, 1, 4}, -1},
        {"-1.5 rounds away from zero", {0, 3, -1, 1, 2}, -2},

        // The products leave 32 bits; the swing is held at the bound of its sign.
        {"full 24-bit reading", {0, 16777215, 3000, 5, 2000}, 125829113},
        {"largest swing that fits", {0, kInt32Max, 1, 1, 1}, kInt32Max},
        {"one above the 32-bit range", {-1, kInt32Max, 1, 1, 1}, kInt32Max},
        {"below the 32-bit range", {0, 16777215, -60000, 5, 2000}, kInt32Min},
        {"products beyond 64 bits", {kInt32Min, kInt32Max, kInt32Max, kInt32Max, kInt32Max}, kInt32Max},
        {"negative products beyond 64 bits",
         {kInt32Min, kInt32Max, kInt32Min, kInt32Max, kInt32Max},
         kInt32Min},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ComputeSwing(c.input), c.expected);
    }
}

TEST(CalibrationChecks, SwingOfNoCalibrationWeightRaisesDivisionByZero)
{
    // The readings lie 2000 counts above the zero, so the load check passes and the weight is what
    // gets judged: first S is 0, then 4 div 5 is 0, then W itself is 0.
    EXPECT_THROW(ComputeSwing({1000, 3000, 3000, 0, 2000}), DivisionByZeroError);
    EXPECT_THROW(ComputeSwing({1000, 3000, 3000, 5, 4}), DivisionByZeroError);
    EXPECT_THROW(ComputeSwing({1000, 3000, 3000, 5, 0}), DivisionByZeroError);
}

TEST(CalibrationChecks, SwingLabel)
{
    // The sign is kept, because a negative weight gives a negative swing.
    EXPECT_EQ(SwingLabel(15000), "Swing of scale: 15000 divisions");
    EXPECT_EQ(SwingLabel(-15000), "Swing of scale: -15000 divisions");
}

} // namespace

// Before a weight is moved: the weight, the capacity D x S, then a manual swing.
TEST(CalibrationChecks, APlanThatCanOnlyEndWrongIsRefusedFirst)
{
    // Two rows share this text, one without a manual swing and one with a swing of 0, which would
    // be refused on its own. Getting the same message from both fixes the order of the two checks.
    const std::string capacity =
        "The calibration weight of 70000 g is above the scale's capacity of 3000 g (3000 divisions of 1 g)";
    // In a plan std::nullopt means that no manual swing was given, so there is none to check. A 0
    // counts as a given swing and is refused.
    const struct {
        CalibrationPlan plan;
        // Empty when the plan may go ahead. 600 divisions of 5 g make 3000 g, so 3000 passes and
        // 3005 is refused. A weight of -2000 g is refused here, although CheckCalibrationWeight
        // accepts negative weights of at least one scale division.
        std::optional<std::string> expected;
    } cases[] = {
        {{2000, 600, 5, std::nullopt}, std::nullopt},
        {{3000, 600, 5, std::nullopt}, std::nullopt}, // the capacity itself is a calibration weight
        {{3005, 600, 5, std::nullopt},
         "The calibration weight of 3005 g is above the scale's capacity of "
         "3000 g (600 divisions of 5 g)"},
        {{70000, 3000, 1, std::nullopt}, capacity},
        {{70000, 3000, 1, 0}, capacity}, // the capacity before the swing
        {{-2000, 600, 5, std::nullopt}, "The calibration weight must be more than 0 g, not -2000 g"},
        {{2000, 600, 5, 15000}, std::nullopt},
        {{2000, 600, 5, 1}, std::nullopt},
        {{2000, 600, 5, 65535}, std::nullopt},
        {{2000, 600, 5, 0}, kBadSwing.logLine},
        {{2000, 600, 5, 65536}, kBadSwing.logLine},
        {{2000, 600, 5, -1}, kBadSwing.logLine},
        {{60000, 60000, 20000, std::nullopt}, std::nullopt}, // D x S beyond 32 bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "W " << c.plan.weight << ", D " << c.plan.divisions << ", S "
                                        << c.plan.scaleDivision);
        EXPECT_EQ(RefusePlan(c.plan), c.expected);
    }
    // A weight under one scale division, or an S of 0, throws instead of returning a text, so a
    // caller has to handle both kinds of outcome.
    EXPECT_THROW(RefusePlan({4, 600, 5, std::nullopt}), DivisionByZeroError);
    EXPECT_THROW(RefusePlan({2000, 600, 0, std::nullopt}), DivisionByZeroError);
}

TEST(CalibrationChecks, AReadingAtTheConvertersLimitIsRefused)
{
    // 65534 is the last reading accepted. At 65535 the converter can rise no further, so the
    // number no longer tells how heavy the load is.
    const struct {
        std::int64_t reading;
        bool refused;
    } cases[] = {{0, false}, {8000, false}, {65534, false}, {65535, true}, {70000, true}, {-1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reading);
        EXPECT_EQ(RefuseAdcReading(c.reading, "loaded").has_value(), c.refused);
    }
    // The second argument is worked into the message, so the text tells which of the readings was
    // refused.
    EXPECT_EQ(
        RefuseAdcReading(65535, "loaded"),
        "The loaded ADC reading 65535 is at the converter's limit: the load is beyond what it measures");
}

// One count per scale division the weight spans, never fewer than 100.
TEST(CalibrationChecks, ALoadedReadingMustLieEnoughCountsAboveTheZero)
{
    // 300 div 5 is 60 and 499 div 5 is 99, so both are raised to 100, while 2000 div 5 stays 400.
    // An S of 0 expects 2000, the same as an S of 1: this function does not throw where
    // CheckCalibrationWeight does.
    const struct {
        std::int32_t weight;
        std::int32_t scaleDivision;
        std::int64_t minimum;
    } minimums[] = {{2000, 5, 400}, {2000, 1, 2000}, {300, 5, 100},
                    {499, 5, 100},  {2000, 0, 2000}, {60000 * 2, 2, 60000}};
    for (const auto &c : minimums) {
        SCOPED_TRACE(testing::Message() << "W " << c.weight << ", S " << c.scaleDivision);
        EXPECT_EQ(MinimumLoadSpan(c.weight, c.scaleDivision), c.minimum);
    }
    // With 2000 g and an S of 5 the minimum is 400 counts. From a zero of 8000, a reading of 8399
    // is one count short and refused, while 8400 is just enough.
    const struct {
        std::int64_t zero;
        std::int64_t loaded;
        bool refused;
    } spans[] = {{7998, 7999, true},
                 {8000, 8399, true},
                 {8000, 8400, false},
                 {8000, 7000, true},
                 {8000, 16000, false}};
    for (const auto &c : spans) {
        SCOPED_TRACE(testing::Message() << c.zero << " to " << c.loaded);
        EXPECT_EQ(RefuseLoadSpan(c.zero, c.loaded, 2000, 5).has_value(), c.refused);
    }
    // No rise at all gets the plain no-load line. A rise that is merely too small gets the
    // detailed text, with a singular "1 count" for 7999 - 7998.
    EXPECT_EQ(RefuseLoadSpan(8000, 8000, 2000, 5), kNoLoad.logLine);
    EXPECT_EQ(
        RefuseLoadSpan(7998, 7999, 2000, 5),
        "The reading with the weight on, 7999, is 1 count above the zero 7998; 2000 g must give at least "
        "400 counts: is the weight on the platform?");
}
