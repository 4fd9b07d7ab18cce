/*
 * Exercises the calibration steps as the window calls them, with field texts going in and a log
 * line, a value or a frame coming out. Tables of cases run through RunStep, which turns a thrown
 * core error into text, so refusals, silent stops and conversion errors can be compared side by
 * side. Many rows carry two faults at once, and the one that is reported fixes the order of the
 * checks. The zero from SaveZero and the swing from Calculate are what SaveCalibration later
 * sends, so limits left open in the earlier steps are enforced in the last one.
 */
#include "calibration/calibration_steps.h"
#include "protocol/core_error.h"
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

using namespace tarvik;
using namespace tarvik::calibration;
using namespace tarvik::protocol;

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// The outcome of a call, or the message of the core error it threw (then the outcome is empty).
template <typename Outcome, typename Call> std::pair<Outcome, std::string> RunStep(Call call)
{
    // Only CoreError is caught. The tables expect the texts of DivisionByZeroError and
    // ConvertError, so both have to derive from it. An exception of another type leaves this
    // function and fails the test.
    try {
        return {call(), ""};
    } catch (const CoreError &e) {
        // After a throw the outcome is value-initialised, so a row that expects an error must
        // leave its log line, value and frame empty.
        return {Outcome{}, e.what()};
    }
}

// ---- Save in scale -------------------------------------------------------------------------

struct SaveInScaleCase {
    const char *what;
    SaveInScaleInput input;
    // Empty on success, on a silent stop and after an error, so only the frame and the error text
    // beside it tell these three apart.
    std::optional<std::string> logLine;
    // Present only when all the checks passed. A row with neither log line, frame nor error
    // describes a step that stops without a word.
    std::optional<Bytes> frame;
    std::string error;
};

// The defaults 1 and 2 are the decimal point and ADC shift of the worked example, so a row usually
// needs to spell out just the two texts under test.
SaveInScaleInput Parameters(std::string divisions, std::string scaleDivision, bool portOpen = true,
                            int decimalPoint = 1, int adcShift = 2)
{
    return {std::move(divisions), std::move(scaleDivision), portOpen, decimalPoint, adcShift};
}

TEST(CalibrationSaveInScale, ChecksInOrderAndBuildsTheParametersFrame)
{
    // These texts are compared whole, so a change of wording in the steps must be repeated here.
    // The limit of "20 kg" is 20000 in the field, which is therefore in grams.
    const std::string closed = "Serial port is not open...";
    const std::string tooManyDivisions = "The divisions can not exceed 60 000";
    const std::string tooLargeDivision = "The scale division can not exceed 20 kg";
    const std::string negativeDivisions = "The divisions can not be negative";
    const std::string negativeDivision = "The scale division can not be negative";

    // The order fixed here is empty fields, link, divisions read and limited, then scale division
    // read and limited. That is why "60001" with "abc" reports the limit and not the conversion.
    // "$BB8" is 3000 and leading blanks are skipped, but a trailing blank is an error. 4294967301
    // is 2^32 + 5, so a conversion that dropped the high bits would wrongly accept it as 5.
    const SaveInScaleCase cases[] = {
        // Empty fields stop silently, before the link is looked at and before any conversion.
        {"both empty, link closed", Parameters("", "", false), {}, {}, ""},
        {"both empty, link open", Parameters("", ""), {}, {}, ""},
        {"divisions empty", Parameters("", "5"), {}, {}, ""},
        {"scale division empty", Parameters("3000", ""), {}, {}, ""},
        {"divisions empty, scale division not a number", Parameters("", "abc"), {}, {}, ""},
        {"scale division empty, divisions too large", Parameters("60001", ""), {}, {}, ""},

        {"link closed", Parameters("3000", "5", false), closed, {}, ""},
        {"link closed before conversion", Parameters("abc", "5", false), closed, {}, ""},
        {"link closed before limits", Parameters("60001", "-1", false), closed, {}, ""},

        {"worked example",
         Parameters("3000", "5"),
         {},
         Bytes{0x53, 0x50, 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCB},
         ""},
        {"both limits allowed",
         Parameters("60000", "20000", true, 3, 8),
         {},
         BuildParametersFrame(60000, 20000, 3, 8),
         ""},
        {"zeros allowed", Parameters("0", "0", true, 0, 1), {}, BuildParametersFrame(0, 0, 0, 1), ""},
        {"hexadecimal and leading blanks",
         Parameters("$BB8", "  0x5"),
         {},
         BuildParametersFrame(3000, 5, 1, 2),
         ""},

        {"divisions above the limit", Parameters("60001", "5"), tooManyDivisions, {}, ""},
        {"divisions far above the limit", Parameters("2147483647", "5"), tooManyDivisions, {}, ""},
        {"divisions checked before scale division is read",
         Parameters("60001", "abc"),
         tooManyDivisions,
         {},
         ""},
        {"divisions negative", Parameters("-1", "5"), negativeDivisions, {}, ""},
        {"divisions most negative", Parameters("-2147483648", "5"), negativeDivisions, {}, ""},
        {"negative divisions before a scale division over the limit",
         Parameters("-1", "20001"),
         negativeDivisions,
         {},
         ""},
        {"scale division above the limit", Parameters("3000", "20001"), tooLargeDivision, {}, ""},
        {"scale division negative", Parameters("3000", "-5"), negativeDivision, {}, ""},
        {"scale division as negative hexadecimal", Parameters("3000", "-$1"), negativeDivision, {}, ""},

        {"divisions not a number", Parameters("abc", "5"), {}, {}, "'abc' is not a valid integer value"},
        {"divisions read before scale division",
         Parameters("3k", "x"),
         {},
         {},
         "'3k' is not a valid integer value"},
        {"trailing blank", Parameters("3000 ", "5"), {}, {}, "'3000 ' is not a valid integer value"},
        {"scale division not a number",
         Parameters("3000", "5g"),
         {},
         {},
         "'5g' is not a valid integer value"},
        {"beyond 32 bits",
         Parameters("3000", "4294967301"),
         {},
         {},
         "'4294967301' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [outcome, error] = RunStep<SaveInScaleOutcome>([&] { return SaveInScale(c.input); });
        // The error is compared first, because an unexpected throw also empties the outcome and
        // would make the two checks below fail as a consequence.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(outcome.logLine, c.logLine);
        EXPECT_EQ(outcome.frame, c.frame);
    }
}

// ---- Save zero -----------------------------------------------------------------------------

struct SaveZeroCase {
    const char *text;
    std::optional<std::string> logLine;
    // Set only when the text was read as an integer. It is optional because 0 is a valid zero and
    // must stay distinct from nothing captured.
    std::optional<std::int32_t> zeroValue;
    std::string error;
};

TEST(CalibrationSaveZero, TakesAnyIntegerAndRefusesAnEmptyText)
{
    // An empty text gets a log line, but a single blank reaches the conversion and throws. "70000"
    // is captured here even though SaveCalibration accepts zeros only up to 65535. "$10" is
    // hexadecimal and yields 16.
    const SaveZeroCase cases[] = {
        {"1000", {}, 1000, ""},
        {"0", {}, 0, ""},
        {"16777215", {}, 16777215, ""},
        // Out of the zero's field, still captured: writing the calibration refuses them.
        {"-250", {}, -250, ""},
        {"70000", {}, 70000, ""},
        {"$10", {}, 16, ""},
        {"", "Not valid zero value", {}, ""},
        {"1.2E+03", {}, {}, "'1.2E+03' is not a valid integer value"},
        {" ", {}, {}, "' ' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto [outcome, error] = RunStep<SaveZeroOutcome>([&] { return SaveZero(c.text); });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(outcome.logLine, c.logLine);
        EXPECT_EQ(outcome.zeroValue, c.zeroValue);
    }
}

// ---- Calculate -----------------------------------------------------------------------------

struct CalculateCase {
    const char *what;
    CalculateInput input;
    std::optional<std::string> logLine;
    // Empty when no swing was computed. Divisions of 0 give a real swing of 0, which is a result
    // and not a refusal.
    std::optional<std::int32_t> swing;
    std::string error;
};

// Weight W, divisions D, scale division S, reading R, ZeroValue.
CalculateInput Swing(std::string weight, std::string divisions, std::string scaleDivision,
                     std::string reading, std::int32_t zero)
{
    // The argument order differs from SwingInput, which starts with the zero. The {} leaves the
    // reading status at its defaults, which must mean a current ADC reading, or the rows would be
    // refused before any conversion. The final true marks the zero shown as captured.
    return {std::move(weight), std::move(divisions), std::move(scaleDivision), std::move(reading), zero, {}, true};
}

void CheckCalculate(const CalculateCase &c)
{
    SCOPED_TRACE(c.what);
    const auto [outcome, error] = RunStep<CalculateOutcome>([&] { return Calculate(c.input); });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(outcome.logLine, c.logLine);
    // An ASSERT, because the lines below dereference both swings. It leaves only this helper, so
    // the loop in the calling test still runs the remaining rows.
    ASSERT_EQ(outcome.swing.has_value(), c.swing.has_value());
    if (c.swing) {
        EXPECT_EQ(outcome.swing->swingValue, *c.swing);
        // The label is rebuilt from the expected number, so a label that shows something other
        // than swingValue fails here.
        EXPECT_EQ(outcome.swing->label, "Swing of scale: " + std::to_string(*c.swing) + " divisions");
    }
}

TEST(CalibrationCalculate, RefusesAndStopsInOrder)
{
    // These texts mark the stages in order: the three empty fields, then the load, then the
    // division. The last one is the message of an exception, so rows expect it as error and not as
    // logLine.
    const std::string noWeight = "Enter calibration weight...";
    const std::string noDivisions = "Please enter number of divisions or load old calibration!";
    const std::string noScaleDivision = "Enter scale division value, otherwise i cannot calculate the swing";
    const std::string noLoad = "Put entered weight on the scale platform";
    const std::string divisionByZero = "Division by zero";

    // After the empty checks the weight is converted, then the reading, which stops silently when
    // empty. Next come the load check, the scale division, the divisions and the weight in
    // divisions. So "4", "abc", "5" reports 'abc' before 4 div 5 is found to be 0, whereas a scale
    // division of "0" raises before "abc" is read.
    const CalculateCase cases[] = {
        {"weight empty", Swing("", "3000", "5", "3000", 1000), noWeight, {}, ""},
        {"weight reported first", Swing("", "", "", "", 1000), noWeight, {}, ""},
        {"divisions empty", Swing("2000", "", "5", "3000", 1000), noDivisions, {}, ""},
        {"divisions before scale division", Swing("2000", "", "", "3000", 1000), noDivisions, {}, ""},
        {"scale division empty", Swing("2000", "3000", "", "3000", 1000), noScaleDivision, {}, ""},
        {"empty checks before any conversion",
         Swing("abc", "3000", "", "abc", 1000),
         noScaleDivision,
         {},
         ""},

        {"weight converted before the reading is looked at",
         Swing("2kg", "3000", "5", "", 1000),
         {},
         {},
         "'2kg' is not a valid integer value"},
        {"reading empty", Swing("2000", "3000", "5", "", 1000), {}, {}, ""},
        {"reading empty stops before the division", Swing("2000", "3000", "0", "", 1000), {}, {}, ""},
        {"reading in scientific form",
         Swing("2000", "3000", "5", "1.2E+04", 1000),
         {},
         {},
         "'1.2E+04' is not a valid integer value"},

        {"reading equal to the zero", Swing("2000", "3000", "5", "1000", 1000), noLoad, {}, ""},
        {"reading below the zero", Swing("2000", "3000", "5", "999", 1000), noLoad, {}, ""},
        {"negative reading below a negative zero", Swing("2000", "3000", "5", "-11", -10), noLoad, {}, ""},
        {"load checked before the division", Swing("2000", "3000", "0", "1000", 1000), noLoad, {}, ""},
        {"load checked before scale division is read",
         Swing("2000", "3000", "abc", "1000", 1000),
         noLoad,
         {},
         ""},

        {"scale division 0", Swing("2000", "3000", "0", "3000", 1000), {}, {}, divisionByZero},
        {"weight below one scale division", Swing("4", "3000", "5", "3000", 1000), {}, {}, divisionByZero},
        {"weight 0", Swing("0", "3000", "5", "3000", 1000), {}, {}, divisionByZero},
        {"scale division read before divisions",
         Swing("2000", "abc", "0", "3000", 1000),
         {},
         {},
         divisionByZero},
        {"divisions read before the weight in divisions is found 0",
         Swing("4", "abc", "5", "3000", 1000),
         {},
         {},
         "'abc' is not a valid integer value"},
        {"scale division not a number",
         Swing("2000", "3000", "5g", "3000", 1000),
         {},
         {},
         "'5g' is not a valid integer value"},
        {"divisions not a number",
         Swing("2000", "3 000", "5", "3000", 1000),
         {},
         {},
         "'3 000' is not a valid integer value"},
    };
    for (const auto &c : cases)
        CheckCalculate(c);
}

TEST(CalibrationCalculate, SwingIsExactAndRounded)
{
    // K is W div S, and the swing is (reading - zero) x D / K. With K = 400 the D 300 row gives
    // 2000 x 300 / 400 = 1500, although 300 div 400 alone is 0. Across a negative zero the span is
    // 8388607 + 8388608 = 16777215, and the swing of 125829112.5 is rounded up. The large product
    // gives 16777215000 / 100000 = 167772.15 and is rounded down to 167772.
    const CalculateCase cases[] = {
        // ZeroValue 1000, reading 3000, W = 2000 g, S = 5 g: K = 400, yet D need not be a multiple of it.
        {"D 3000", Swing("2000", "3000", "5", "3000", 1000), {}, 15000, ""},
        {"D 3200", Swing("2000", "3200", "5", "3000", 1000), {}, 16000, ""},
        {"D 300", Swing("2000", "300", "5", "3000", 1000), {}, 1500, ""},
        {"hexadecimal texts", Swing("$7D0", "0xBB8", "x5", "$BB8", 1000), {}, 15000, ""},
        {"weight of exactly one scale division", Swing("5", "3000", "5", "1001", 1000), {}, 3000, ""},
        {"divisions 0", Swing("2000", "0", "5", "3000", 1000), {}, 0, ""},
        {"negative zero", Swing("2000", "3000", "5", "1000", -1000), {}, 15000, ""},

        // Rounding: to the nearest, halves away from zero.
        {"0.5 rounds up", Swing("2", "1", "1", "1", 0), {}, 1, ""},
        {"1.5 rounds up", Swing("2", "1", "1", "3", 0), {}, 2, ""},
        {"2.5 rounds up", Swing("2", "1", "1", "5", 0), {}, 3, ""},
        {"1/3 rounds down", Swing("3", "1", "1", "1", 0), {}, 0, ""},
        {"2/3 rounds up", Swing("3", "1", "1", "2", 0), {}, 1, ""},
        {"just below a half", Swing("2001", "1", "1", "1000", 0), {}, 0, ""},
        {"-0.5 rounds away from zero", Swing("2", "-1", "1", "1", 0), {}, -1, ""},
        {"-1.25 rounds toward zero", Swing("4", "-1", "1", "5", 0), {}, -1, ""},
        {"-1.5 rounds away from zero", Swing("2", "-1", "1", "3", 0), {}, -2, ""},
        {"negative weight", Swing("-2000", "3000", "5", "3000", 1000), {}, -15000, ""},
        {"negative weight and scale division", Swing("-2000", "3000", "-5", "3000", 1000), {}, 15000, ""},

        // Readings of a 24-bit converter: the products leave 32 bits but not 64.
        {"full 24-bit reading, rounded", Swing("2000", "3000", "5", "16777215", 0), {}, 125829113, ""},
        {"24-bit span across a negative zero",
         Swing("2000", "3000", "5", "8388607", -8388608),
         {},
         125829113,
         ""},
        {"large product, small swing", Swing("2000000000", "1000", "20000", "16777215", 0), {}, 167772, ""},
        {"largest swing that fits", Swing("1", "1", "1", "2147483647", 0), {}, kInt32Max, ""},

        // A swing beyond 32 bits is held at the bound of its sign.
        {"above the 32-bit range", Swing("2000", "60000", "5", "16777215", 0), {}, kInt32Max, ""},
        {"one above the 32-bit range", Swing("1", "1", "1", "2147483647", -1), {}, kInt32Max, ""},
        {"below the 32-bit range", Swing("2000", "-60000", "5", "16777215", 0), {}, kInt32Min, ""},
        {"products beyond 64 bits",
         Swing("2147483647", "2147483647", "2147483647", "2147483647", kInt32Min),
         {},
         kInt32Max,
         ""},
        {"negative products beyond 64 bits",
         Swing("2147483647", "-2147483648", "2147483647", "2147483647", kInt32Min),
         {},
         kInt32Min,
         ""},
        {"products beyond 64 bits with negative weight and scale division",
         Swing("-2147483648", "2147483647", "-2147483648", "2147483647", kInt32Min),
         {},
         kInt32Max,
         ""},
    };
    for (const auto &c : cases)
        CheckCalculate(c);
}

TEST(CalibrationCalculate, LabelShowsTheSwing)
{
    // The label is spelled out in full here, independent of the way CheckCalculate assembles it,
    // and includes a negative swing and a swing of 0.
    const std::pair<CalculateInput, std::string> cases[] = {
        {Swing("2000", "3000", "5", "3000", 1000), "Swing of scale: 15000 divisions"},
        {Swing("2000", "300", "5", "3000", 1000), "Swing of scale: 1500 divisions"},
        {Swing("-2000", "3000", "5", "3000", 1000), "Swing of scale: -15000 divisions"},
        {Swing("2000", "0", "5", "3000", 1000), "Swing of scale: 0 divisions"},
    };
    for (const auto &[input, label] : cases) {
        SCOPED_TRACE(label);
        // Called without RunStep, since no row should throw. An exception would fail the test
        // directly.
        const auto outcome = Calculate(input);
        // Stops before the dereference below if a row was refused.
        ASSERT_TRUE(outcome.swing);
        EXPECT_EQ(outcome.swing->label, label);
    }
}

// ---- Save calibration in scale -------------------------------------------------------------

struct SaveCalibrationCase {
    const char *what;
    SaveCalibrationInput input;
    std::optional<std::string> logLine;
    // The new SwingValue for the window to keep, set only when a manual text was read. With a
    // computed swing it stays empty, even when a frame is built.
    std::optional<std::int32_t> swingValue;
    std::optional<Bytes> frame;
    std::string error;
};

SaveCalibrationInput Computed(std::int32_t swing, std::int32_t zero, bool portOpen = true)
{
    // The false turns the manual swing off, so the empty text beside it is never converted.
    return {portOpen, false, "", swing, zero, true};
}

SaveCalibrationInput Manual(std::string text, std::int32_t zero = 1000, std::int32_t computedSwing = 15000)
{
    // The computed swing defaults to 15000, a valid one, so a bad swing reported for a manual row
    // can only come from the text.
    return {true, true, std::move(text), computedSwing, zero, true};
}

TEST(CalibrationSaveCalibration, ChecksTheLinkTheSwingAndTheZero)
{
    // The steps report swing and zero refusals in the same words as the typed checks, so the two
    // sets of tests have to be changed together.
    const std::string closed = "Serial port is not open...";
    const std::string badSwing = "Swing of scale is not correct...";
    const std::string badZero = "Zero value is not correct...";

    // An empty manual text counts as 0, so it is refused as a bad swing and still replaces the old
    // value, whereas "12a" throws and replaces nothing. Rows written with five values leave out
    // the captured flag, whose default must be true, because the last row expects a frame.
    const SaveCalibrationCase cases[] = {
        {"link closed", Computed(15000, 1000, false), closed, {}, {}, ""},
        {"link closed before the manual swing is read",
         {false, true, "abc", 15000, 1000},
         closed,
         {},
         {},
         ""},
        {"link closed before the swing is checked", Computed(0, -1, false), closed, {}, {}, ""},

        {"worked example", Computed(1000, 20), {}, {}, Bytes{0x51, 0x52, 0x03, 0xE8, 0x00, 0x14, 0xFF}, ""},
        {"computed swing", Computed(15000, 1000), {}, {}, BuildCalibrationFrame(15000, 1000), ""},
        {"smallest swing and zero", Computed(1, 0), {}, {}, BuildCalibrationFrame(1, 0), ""},
        {"largest swing and zero", Computed(65535, 65535), {}, {}, BuildCalibrationFrame(65535, 65535), ""},

        {"swing 0", Computed(0, 1000), badSwing, {}, {}, ""},
        {"swing above 16 bits", Computed(65536, 1000), badSwing, {}, {}, ""},
        {"swing at the 32-bit bound", Computed(kInt32Max, 1000), badSwing, {}, {}, ""},
        {"swing negative", Computed(-1, 1000), badSwing, {}, {}, ""},
        {"swing checked before the zero", Computed(0, -1), badSwing, {}, {}, ""},
        {"zero negative", Computed(15000, -1), badZero, {}, {}, ""},
        {"zero above 16 bits", Computed(15000, 65536), badZero, {}, {}, ""},
        {"zero far out", Computed(15000, kInt32Min), badZero, {}, {}, ""},

        // The manual swing replaces SwingValue, even when it is then refused.
        {"manual swing", Manual("1234"), {}, 1234, BuildCalibrationFrame(1234, 1000), ""},
        {"manual swing hexadecimal", Manual("$FFFF"), {}, 65535, BuildCalibrationFrame(65535, 1000), ""},
        {"manual swing largest", Manual("65535"), {}, 65535, BuildCalibrationFrame(65535, 1000), ""},
        {"manual swing empty", Manual(""), badSwing, 0, {}, ""},
        {"manual swing 0", Manual("0"), badSwing, 0, {}, ""},
        {"manual swing above 16 bits", Manual("65536"), badSwing, 65536, {}, ""},
        {"manual swing negative", Manual("-5"), badSwing, -5, {}, ""},
        {"manual swing kept when the zero is refused", Manual("1234", -1), badZero, 1234, {}, ""},
        {"manual swing over a refused computed one",
         Manual("500", 1000, 0),
         {},
         500,
         BuildCalibrationFrame(500, 1000),
         ""},
        {"manual swing not a number", Manual("12a"), {}, {}, {}, "'12a' is not a valid integer value"},
        {"manual text ignored when unchecked",
         {true, false, "abc", 15000, 1000},
         {},
         {},
         BuildCalibrationFrame(15000, 1000),
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [outcome, error] =
            RunStep<SaveCalibrationOutcome>([&] { return SaveCalibration(c.input); });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(outcome.logLine, c.logLine);
        // Checked for refused rows too: "65536" is too large to send, yet it is expected back as
        // the new swing.
        EXPECT_EQ(outcome.swingValue, c.swingValue);
        EXPECT_EQ(outcome.frame, c.frame);
    }
}

// ---- What the window knows of the reading and of the zero shown -------------------------------

const std::string kWeightReading = "The reading is a weight: switch to ADC before calibrating";
// Expected when the reading is of the right kind but no longer current. If it is a weight as well,
// the weight message takes precedence.
const std::string kNoCurrentReading = "No current reading from the scale";
// Shared by the Calculate and SaveCalibration tests, which both have to refuse a zero that was
// restored or typed in instead of captured.
const std::string kZeroNotCaptured =
    "The zero shown was not captured: press \"Save zero\" with the platform empty";

TEST(CalibrationReading, AWeightOrAReadingNoLongerConfirmedIsRefused)
{
    // The two flags give four combinations and all are listed. Only an ADC reading that is still
    // current passes.
    const struct {
        ReadingStatus status;
        std::optional<std::string> refusal;
    } cases[] = {
        {{false, true}, std::nullopt},
        {{true, true}, kWeightReading},
        {{false, false}, kNoCurrentReading},
        {{true, false}, kWeightReading}, // the kind is the first thing to put right
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "weight " << c.status.isWeight << ", current " << c.status.current);
        EXPECT_EQ(RefuseReading(c.status), c.refusal);
    }
}

TEST(CalibrationReading, TheZeroShownMustBeTheCapturedOne)
{
    // The text is compared as a number, so "$1F40" matches 8000. An empty or unreadable text gives
    // false and must not throw, because the call below has no RunStep around it.
    const struct {
        const char *what;
        std::string cal0Text;
        // Needed besides the number: a restored "0" equals a zeroValue of 0, and only this flag
        // shows that nothing was captured.
        bool captured;
        std::int32_t zeroValue;
        bool expected;
    } cases[] = {
        {"captured and shown", "8000", true, 8000, true},
        {"captured negative reading", "-12", true, -12, true},
        {"same number in another spelling", "$1F40", true, 8000, true},
        {"restored from the settings file, nothing captured", "3000", false, 0, false},
        {"restored 0 equals ZeroValue but was not captured", "0", false, 0, false},
        {"typed over the captured zero", "5000", true, 7999, false},
        {"emptied by hand", "", true, 8000, false},
        {"not a number", "80 00", true, 8000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZeroShownIsCaptured(c.cal0Text, c.captured, c.zeroValue), c.expected);
    }
}

TEST(CalibrationReading, CalculateRefusesAfterTheEmptyFieldsAndBeforeAnyConversion)
{
    const auto input = [](ReadingStatus reading, bool zeroShown, std::string weight = "2000") {
        // The reading text "abc" acts as a tripwire. If a refusal came too late or not at all, the
        // row would end in the conversion error, which only the last row expects.
        CalculateInput in = Swing(std::move(weight), "3000", "5", "abc", 1000);
        in.reading = reading;
        in.zeroShownIsCaptured = zeroShown;
        return in;
    };
    // The order after the empty fields is the kind of reading, whether it is current, and then the
    // captured zero. With both a weight reading and an uncaptured zero, only the reading is
    // reported.
    const CalculateCase cases[] = {
        {"weight reading", input({true, true}, true), kWeightReading, {}, ""},
        {"no current reading", input({false, false}, true), kNoCurrentReading, {}, ""},
        {"reading checked before the zero", input({true, true}, false), kWeightReading, {}, ""},
        {"zero not captured", input({false, true}, false), kZeroNotCaptured, {}, ""},
        {"empty weight still reported first", input({true, false}, false, ""), "Enter calibration weight...", {}, ""},
        {"a usable reading goes on to the conversions",
         input({false, true}, true),
         {},
         {},
         "'abc' is not a valid integer value"},
    };
    for (const auto &c : cases)
        CheckCalculate(c);
}

TEST(CalibrationReading, SaveCalibrationRefusesAZeroNotCapturedAndChangesNothing)
{
    // "1234" would be a valid swing, so an empty swingValue proves that the captured zero is
    // checked before the manual text is taken over. Otherwise a refused save would still change
    // the window's swing.
    SaveCalibrationInput manual = Manual("1234");
    manual.zeroShownIsCaptured = false;
    SaveCalibrationInput computed = Computed(15000, 1000);
    computed.zeroShownIsCaptured = false;
    SaveCalibrationInput closed = Computed(15000, 1000, false);
    closed.zeroShownIsCaptured = false;

    // The closed link has an uncaptured zero as well and still reports the link, which puts the
    // zero check second.
    const SaveCalibrationCase cases[] = {
        {"computed swing", computed, kZeroNotCaptured, {}, {}, ""},
        {"manual swing is not taken over", manual, kZeroNotCaptured, {}, {}, ""},
        {"the link is checked first", closed, "Serial port is not open...", {}, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // No RunStep here: these refusals come back as log lines, and a throw would fail the test.
        const SaveCalibrationOutcome outcome = SaveCalibration(c.input);
        EXPECT_EQ(outcome.logLine, c.logLine);
        EXPECT_EQ(outcome.swingValue, c.swingValue);
        EXPECT_EQ(outcome.frame, c.frame);
    }
}

// The errors reach the window as the core's own types, so its error box shows their text.
TEST(CalibrationErrors, AreTheCoreTypes)
{
    // RunStep compares only message texts, so the types need checks of their own. This call
    // divides by a scale division of 0, and the next one finds 4 div 5 to be 0.
    EXPECT_THROW(Calculate(Swing("2000", "3000", "0", "3000", 1000)), DivisionByZeroError);
    EXPECT_THROW(Calculate(Swing("4", "3000", "5", "3000", 1000)), DivisionByZeroError);
    // Scientific notation is not an integer text, even where its value would be a whole number.
    EXPECT_THROW(Calculate(Swing("2000", "3000", "5", "1e3", 0)), ConvertError);
    // A sign without digits is a conversion error, unlike an empty text, which SaveZero answers
    // with a log line.
    EXPECT_THROW(SaveZero("-"), ConvertError);
    EXPECT_THROW(SaveInScale(Parameters("3k", "5")), ConvertError);
    EXPECT_THROW(SaveCalibration(Manual("x")), ConvertError);
}

} // namespace
