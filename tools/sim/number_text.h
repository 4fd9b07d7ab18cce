#pragma once
// Numbers typed on the command line and the console: plain decimal, the whole text, in range.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvik::sim {

std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max);

// A finite decimal number such as "2000", "-12.5" or "1e3".
std::optional<double> parseReal(std::string_view text);

} // namespace tarvik::sim
