#include "protocol/int_convert.h"

#include "protocol/core_error.h"

#include <limits>
#include <string>

namespace tarvik::protocol {

ConvertError::ConvertError(const std::string &text)
    : CoreError("'" + text + "' is not a valid integer value")
{
}

DivisionByZeroError::DivisionByZeroError() : CoreError("Division by zero") {}

namespace {

int DigitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

} // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }

    if (i == text.size())
        return std::nullopt;

    // Hexadecimal digits are a 32-bit pattern, as in the platform's conversion: up to 0xFFFFFFFF
    // (leading zeros aside), wrapped into the signed range, so "$FFFFFFFF" is -1. A sign then
    // negates that pattern modulo 2^32: "-$FFFFFFFF" is 1 and "-$80000000" stays the smallest.
    // Decimal digits must fit as they stand, the magnitude reaching 2^31 only with a "-".
    const std::int64_t limit = base == 16 ? std::int64_t{0xFFFFFFFF}
                               : negative ? std::int64_t{1} << 31
                                          : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    const auto pattern = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
}

std::int32_t StrToInt(std::string_view text)
{
    if (const auto value = TryStrToInt(text))
        return *value;
    throw ConvertError(std::string(text));
}

std::int64_t CheckedDiv(std::int64_t dividend, std::int64_t divisor)
{
    if (divisor == 0)
        throw DivisionByZeroError();
    return dividend / divisor;
}

} // namespace tarvik::protocol
