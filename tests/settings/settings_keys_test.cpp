/*
 * Checks the small conversions between a stored text and the value the settings use, and back to
 * text. A missing key is passed as an empty optional, which is not the same as an empty text.
 * Tables take each conversion through its limits, hexadecimal forms and malformed input.
 */
#include "settings/settings_keys.h"

#include "protocol/core_error.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

using namespace tarvik;
using namespace tarvik::settings;
using namespace tarvik::protocol;

namespace {

using Stored = std::optional<std::string>;

TEST(SettingsKeys, FlagIsSetByAnyIntegerButZero)
{
    // The text is read as an integer, so words such as true leave the flag clear. A blank before
    // the digits is accepted, but 1.0 is no integer.
    const std::pair<Stored, bool> cases[] = {
        {"1", true},  {"2", true},    {"-1", true},          {"$10", true},  {"0x1", true},
        {"0", false}, {"00", false},  {"true", false},       {"yes", false}, {"", false},
        {" 1", true}, {"1.0", false}, {std::nullopt, false},
    };
    for (const auto &[stored, expected] : cases) {
        EXPECT_EQ(ReadFlag(stored), expected) << stored.value_or("<missing>");
    }
}

TEST(SettingsKeys, IntegerFallsBackToItsDefaultWithoutAnError)
{
    // 99999999999 does not fit 32 bits and gives the default 1 instead of a wrapped value, as does
    // a blank after the digits.
    const std::pair<Stored, std::int32_t> cases[] = {
        {"20", 20}, {"0", 0}, {"0x4", 4},        {"$FF", 255}, {"-7", -7},
        {"abc", 1}, {"", 1},  {std::nullopt, 1}, {"4 ", 1},    {"99999999999", 1},
    };
    for (const auto &[stored, expected] : cases) {
        EXPECT_EQ(ReadInteger(stored, 1), expected) << stored.value_or("<missing>");
    }
}

TEST(SettingsKeys, StrictIntegerNamesTheStoredText)
{
    // Leading zeros do not mean octal: 0010 is 10, not 8. The default is itself a text, used when
    // the key is missing.
    EXPECT_EQ(ReadStrictInteger("0010", "0"), 10);
    EXPECT_EQ(ReadStrictInteger(std::nullopt, "0"), 0);
    const std::pair<Stored, const char *> refused[] = {
        {"abc", "'abc' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"1.5", "'1.5' is not a valid integer value"},
    };
    for (const auto &[stored, message] : refused) {
        try {
            ReadStrictInteger(stored, "0");
            ADD_FAILURE() << "accepted " << *stored;
        } catch (const ConvertError &error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

TEST(SettingsKeys, PositionsWrapModulo65536ThenMeetTheRange)
{
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // The low 16 bits are kept and read as signed: 70000 - 65536 = 4464, and 32768 - 65536 =
    // -32768.
    const std::tuple<std::int32_t, std::int16_t> wraps[] = {
        {0, 0},   {32767, 32767},   {32768, -32768}, {65535, -1}, {65536, 0}, {70000, 4464},
        {-1, -1}, {-32768, -32768}, {-32769, 32767}, {kMin, 0},   {kMax, -1},
    };
    for (const auto &[value, wrapped] : wraps) {
        EXPECT_EQ(WrapToInt16(value), wrapped) << value;
    }

    const PositionRange timeout{0, 1000};
    const PositionRange amplify{1, 8};
    // Wrapping comes before the range. 65535 becomes -1 and is raised to 0, where clamping first
    // would give 1000; 66536 becomes 1000 and fits. Without a range, 40000 stays at -25536.
    const std::tuple<std::int32_t, std::optional<PositionRange>, int> positions[] = {
        {5000, timeout, 1000},
        {-7, timeout, 0},
        {10, timeout, 10},
        {65535, timeout, 0},
        {66536, timeout, 1000},
        {20, amplify, 8},
        {0, amplify, 1},
        {4, amplify, 4},
        {1000, std::nullopt, 1000},
        {70000, std::nullopt, 4464},
        {40000, std::nullopt, -25536},
    };
    for (const auto &[loaded, range, expected] : positions) {
        EXPECT_EQ(UpDownPosition(loaded, range), expected) << loaded;
    }
    EXPECT_EQ(ClampToRange(-5, 1, 8), 1);
    EXPECT_EQ(ClampToRange(9, 1, 8), 8);
}

TEST(SettingsKeys, WrittenForms)
{
    EXPECT_EQ(FlagText(true), "1");
    EXPECT_EQ(FlagText(false), "0");
    EXPECT_EQ(IntegerText(1000), "1000");
    EXPECT_EQ(IntegerText(-25536), "-25536");
    EXPECT_EQ(IntegerText(0), "0");
}

} // namespace
