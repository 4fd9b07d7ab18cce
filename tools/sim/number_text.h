#pragma once
// Numbers typed on the command line and the console. Integers are written as the tool's own
// fields take them: optional leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits after "$", "x", "X", "0x" or "0X" ("-$10" is -16). The value must lie in the setting's
// range; one too large for it is refused, never wrapped.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvik::sim {

// The whole text as an integer in [min, max]; nothing otherwise.
std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max);

// A finite decimal number such as "2000", "-12.5" or "1e3".
std::optional<double> parseReal(std::string_view text);

} // namespace tarvik::sim
