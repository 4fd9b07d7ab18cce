#pragma once
// The integer conversion every typed or stored number goes through.
// Syntax: optional leading blanks, an optional sign, then decimal digits, or hexadecimal digits
// after "$", "x", "X", "0x" or "0X". A decimal value must fit a signed 32-bit integer; hexadecimal
// digits are taken as a 32-bit pattern (at most 0xFFFFFFFF) and wrap, so "$FFFFFFFF" is -1, and a
// sign in front negates that pattern modulo 2^32 ("-$FFFFFFFF" is 1).

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvik::protocol {

// The value, or nothing when the text is not an integer of that syntax or is out of range.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// The value; throws ConvertError "'<text>' is not a valid integer value" otherwise.
std::int32_t StrToInt(std::string_view text);

// Integer division truncating toward zero; throws DivisionByZeroError for a zero divisor.
std::int64_t CheckedDiv(std::int64_t dividend, std::int64_t divisor);

} // namespace tarvik::protocol
