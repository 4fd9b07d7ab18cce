// The simulator's numbers are typed as the tool's own fields take them, so a value copied from the
// tool (or from its settings file) means the same on the simulator's command line and console.

#include "sim/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace tarvik::sim;

namespace {

TEST(NumberText, ReadsIntegersAsTheToolsFieldsDo)
{
    const struct {
        const char *text;
        std::optional<std::int64_t> value; // in [-70000, 0xFFFFFFFF]
    } cases[] = {
        {"0", 0},
        {"2000", 2000},
        {"+2000", 2000},
        {"-2000", -2000},
        {"   12", 12},
        {"007", 7},
        {"$1F40", 8000},
        {"$1f40", 8000},
        {"x1F40", 8000},
        {"X1F40", 8000},
        {"0x1F40", 8000},
        {"0X1f40", 8000},
        {"-$10", -16},
        {"+0x10", 16},
        {"  -x10", -16},
        {"$FFFFFFFF", 0xFFFFFFFF},
        {"4294967295", 0xFFFFFFFF},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12 ", std::nullopt}, // blanks lead, never trail
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"x", std::nullopt},
        {"$ 1", std::nullopt},
        {"0x-1", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"- 1", std::nullopt},
        {"$G", std::nullopt},
        {"1F", std::nullopt}, // hexadecimal digits only after a prefix
        {"0b1", std::nullopt},
        {"4294967296", std::nullopt}, // above the range: refused, not wrapped
        {"$100000000", std::nullopt},
        {"-70001", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseInteger(c.text, -70000, 0xFFFFFFFF), c.value) << '"' << c.text << '"';
}

TEST(NumberText, ReadsRealsInDecimal)
{
    EXPECT_EQ(parseReal("2000"), 2000.0);
    EXPECT_EQ(parseReal("-12.5"), -12.5);
    EXPECT_EQ(parseReal("+1e3"), 1000.0);
    for (const char *text : {"", "heavy", "1.5 ", "inf", "nan", "1e999"})
        EXPECT_FALSE(parseReal(text)) << '"' << text << '"';
}

} // namespace
