/*
 * Fixes which texts count as a 32-bit integer, and the errors for the rest. StrToInt and
 * TryStrToInt are run over the same tables, so the throwing and the optional form must agree on
 * each text. The error message is compared in full because it quotes the input, and CheckedDiv is
 * held to truncation and to its own error for a zero divisor.
 */
#include "protocol/core_error.h"
#include "protocol/int_convert.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace tarvik;
using namespace tarvik::protocol;

namespace {

struct Accepted {
    const char *text;
    std::int32_t value;
};

TEST(IntConvert, AcceptsTheIntegerSyntax)
{
    const Accepted cases[] = {
        {"0", 0},
        {"12345", 12345},
        {"0010", 10},
        {"-7", -7},
        {"+42", 42},
        {"   15", 15},
        {" -3", -3},
        {"$1F", 31},
        {"$ff", 255},
        {"x10", 16},
        {"X10", 16},
        {"0x4", 4},
        {"0XaB", 171},
        {"-$10", -16},
        {"-0", 0},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"$7FFFFFFF", std::numeric_limits<std::int32_t>::max()},
        {"-$80000000", std::numeric_limits<std::int32_t>::min()},
        {"00000000000000000000001", 1},
        // Hexadecimal digits are a 32-bit pattern and wrap; a sign negates the pattern.
        {"$FFFFFFFF", -1},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"0xfffffffe", -2},
        {"X80000001", -2147483647},
        {"-$FFFFFFFF", 1},
        {"-$80000001", 2147483647},
        {"-$7FFFFFFF", -2147483647},
        {"-0x1", -1},
        {"$0000000000FFFFFFFF", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt(c.text), c.value);
        // An empty optional never equals a number, so this also fails if the text is refused.
        EXPECT_EQ(TryStrToInt(c.text), c.value);
    }
}

TEST(IntConvert, RefusesEverythingElseWithTheExactMessage)
{
    // Spaces may lead but not trail, and a tab is refused even in front. Decimal text must fit the
    // signed range, while hex may use all 32 bits but no more: $FFFFFFFF is accepted above,
    // $100000000 is not.
    const char *refused[] = {
        "", " ", "-", "+", "$", "0x", "x", "abc", "true", "1.5", "1,5", "12a", "15 ", "\t15",
        "1 000", "--1", "+-1", "0x-1", "$-1", "$G", "1e3", "2147483648", "-2147483649",
        "99999999999999999999", "\xff", "$100000000", "$1FFFFFFFF", "-$100000000", "0x10000000000000000",
        "-2147483648 ",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TryStrToInt(text).has_value());
        try {
            StrToInt(text);
            // Reached only if StrToInt did not throw. Unlike FAIL, this records the failure
            // without leaving the test, so the remaining texts are still tried.
            ADD_FAILURE() << "no error";
        } catch (const ConvertError &e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(IntConvert, TheTextInTheMessageIsKeptWhole)
{
    // Long enough to expose a message built in a fixed-size buffer or cut short. Catching
    // CoreError also requires the conversion error to be reachable through that type.
    const std::string text(3000, 'q');
    try {
        StrToInt(text);
        FAIL();
    } catch (const CoreError &e) {
        EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
    }
}

TEST(IntConvert, CheckedDivTruncatesAndRefusesZero)
{
    EXPECT_EQ(CheckedDiv(7, 2), 3);
    // Rounding is toward zero: -3.5 becomes -3, where rounding down would give -4.
    EXPECT_EQ(CheckedDiv(-7, 2), -3);
    EXPECT_EQ(CheckedDiv(2000, 5), 400);
    try {
        CheckedDiv(1, 0);
        FAIL();
    } catch (const DivisionByZeroError &e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
}

} // namespace
