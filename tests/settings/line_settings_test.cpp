// The line-setting texts and the settings they give: the settings a run starts from, every entry of
// the tables, texts the tables do not know (the previous setting stays), and a speed that is no
// integer.

#include "settings/line_settings.h"

#include "protocol/core_error.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarvik;
using namespace tarvik::settings;
using namespace tarvik::protocol;

namespace {

// Settings that differ from every table entry's result in the field under test.
const LineSettings kOther{1200, Parity::Space, DataBits::Seven, StopBits::Two};
const LineSettings kOtherToo{9600, Parity::None, DataBits::Eight, StopBits::One};

TEST(LineSettings, ARunStartsFrom1200NoParity8Bits1Stop)
{
    EXPECT_EQ(LineSettings{}, (LineSettings{1200, Parity::None, DataBits::Eight, StopBits::One}));
}

// Only exact texts count. The speed goes through the integer conversion, so blanks before it and
// hexadecimal are taken, but a speed outside the table changes nothing.
TEST(LineSettings, EachTableEntrySetsItsFieldAndAnUnknownTextKeepsThePreviousOne)
{
    const struct {
        LineSettingTexts texts;
        LineSettings expected; // from kOther
    } cases[] = {
        // Each entry of the tables.
        {{"300", "Space", "7", "2"}, LineSettings{300, Parity::Space, DataBits::Seven, StopBits::Two}},
        {{"2400", "Space", "7", "2"}, LineSettings{2400, Parity::Space, DataBits::Seven, StopBits::Two}},
        {{"4800", "Space", "7", "2"}, LineSettings{4800, Parity::Space, DataBits::Seven, StopBits::Two}},
        {{"9600", "Space", "7", "2"}, LineSettings{9600, Parity::Space, DataBits::Seven, StopBits::Two}},
        {{"1200", "None", "7", "2"}, LineSettings{1200, Parity::None, DataBits::Seven, StopBits::Two}},
        {{"1200", "Even", "7", "2"}, LineSettings{1200, Parity::Even, DataBits::Seven, StopBits::Two}},
        {{"1200", "Odd", "7", "2"}, LineSettings{1200, Parity::Odd, DataBits::Seven, StopBits::Two}},
        {{"1200", "Mark", "7", "2"}, LineSettings{1200, Parity::Mark, DataBits::Seven, StopBits::Two}},
        {{"1200", "Space", "8", "2"}, LineSettings{1200, Parity::Space, DataBits::Eight, StopBits::Two}},
        {{"1200", "Space", "7", "1"}, LineSettings{1200, Parity::Space, DataBits::Seven, StopBits::One}},
        // Texts the tables do not know.
        {{"19200", "none", "5", "1.5"}, kOther},
        {{"1200", "even", " 8", "1 "}, kOther},
        {{"110", "NONE", "8 ", " 1"}, kOther},
        {{"0", "", "", ""}, kOther},
        {{"-9600", "Odd ", "eight", "one"}, kOther},
        {{"$12C", "Mark", "8", "1"}, LineSettings{300, Parity::Mark, DataBits::Eight, StopBits::One}},
        {{" 300", "None", "7", "1"}, LineSettings{300, Parity::None, DataBits::Seven, StopBits::One}},
        {{"0x960", "Even", "x", "y"}, LineSettings{2400, Parity::Even, DataBits::Seven, StopBits::Two}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.texts.speed + "|" + c.texts.parity + "|" + c.texts.dataBits + "|" + c.texts.stopBits);
        EXPECT_EQ(ParseLineSettings(c.texts, kOther), c.expected);
    }
    // The entries that kOther already holds, from other settings.
    EXPECT_EQ(ParseLineSettings({"9600", "Space", "7", "2"}, kOtherToo),
              (LineSettings{9600, Parity::Space, DataBits::Seven, StopBits::Two}));
}

// Each open of a run starts from what the previous one set; the first from the defaults.
TEST(LineSettings, EachOpenOfARunStartsFromThePreviousOne)
{
    const struct {
        LineSettingTexts texts;
        LineSettings expected;
    } steps[] = {
        {{"19200", "none", "5", "1.5"}, LineSettings{1200, Parity::None, DataBits::Eight, StopBits::One}},
        {{"9600", "Even", "7", "2"}, LineSettings{9600, Parity::Even, DataBits::Seven, StopBits::Two}},
        {{"19200", "even", " 8", "1 "}, LineSettings{9600, Parity::Even, DataBits::Seven, StopBits::Two}},
        {{"$12C", "Mark", "8", "1"}, LineSettings{300, Parity::Mark, DataBits::Eight, StopBits::One}},
        {{"2400", "Space", "8", "1"}, LineSettings{2400, Parity::Space, DataBits::Eight, StopBits::One}},
        {{"4800", "Odd", "8", "2"}, LineSettings{4800, Parity::Odd, DataBits::Eight, StopBits::Two}},
        {{" 300", "None", "7", "1"}, LineSettings{300, Parity::None, DataBits::Seven, StopBits::One}},
    };
    LineSettings previous;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.texts.speed);
        previous = ParseLineSettings(s.texts, previous);
        EXPECT_EQ(previous, s.expected);
    }
}

TEST(LineSettings, ASpeedThatIsNoIntegerIsAConversionError)
{
    for (const std::string speed : {"", "fast", "96OO", "9600 ", "1.2E+03"}) {
        try {
            ParseLineSettings({speed, "Odd", "7", "2"}, LineSettings{});
            ADD_FAILURE() << "accepted '" << speed << "'";
        } catch (const ConvertError &error) {
            EXPECT_EQ(std::string(error.what()), "'" + speed + "' is not a valid integer value");
        }
    }
}

// What one character takes on the line, which is how long a reply's missing bytes are waited for.
TEST(LineSettings, ACharacterTakesItsBitsAtTheLineSpeed)
{
    const struct {
        const char *name;
        LineSettings settings;
        int bits;
        std::int64_t microseconds;
    } cases[] = {
        {"300 8N1", {300, Parity::None, DataBits::Eight, StopBits::One}, 10, 33334},
        {"300 7N1", {300, Parity::None, DataBits::Seven, StopBits::One}, 9, 30000},
        {"300 7E1", {300, Parity::Even, DataBits::Seven, StopBits::One}, 10, 33334},
        {"300 8O1", {300, Parity::Odd, DataBits::Eight, StopBits::One}, 11, 36667},
        {"300 8N2", {300, Parity::None, DataBits::Eight, StopBits::Two}, 11, 36667},
        {"300 8M2", {300, Parity::Mark, DataBits::Eight, StopBits::Two}, 12, 40000},
        {"2400 8N1", {2400, Parity::None, DataBits::Eight, StopBits::One}, 10, 4167},
        {"4800 7S2", {4800, Parity::Space, DataBits::Seven, StopBits::Two}, 11, 2292},
        {"9600 8N1", {9600, Parity::None, DataBits::Eight, StopBits::One}, 10, 1042},
        {"no speed", {0, Parity::None, DataBits::Eight, StopBits::One}, 10, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BitsPerCharacter(c.settings), c.bits);
        EXPECT_EQ(CharacterTime(c.settings).count(), c.microseconds);
    }
}

} // namespace
