/*
 * Turns typed text into numbers, accepting it only when the whole text is used up, so "12x" is
 * refused rather than read as 12. Both parsers return nothing on failure and leave the message to
 * the caller.
 */
#include "number_text.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace tarvik::sim {

std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max)
{
    const std::size_t first = text.find_first_not_of(' ');
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    int base = 10;
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            base = 16;
            break;
        }
    }
    // from_chars takes no sign or prefix of its own here, so "0x-1" and "--1" stay refused.
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Magnitudes above 2^62 are refused here, so the cast to a signed type and the negation below
    // cannot overflow; the caller's range is checked on the signed value.
    if (error != std::errc() || end != text.data() + text.size() || magnitude > std::uint64_t{1} << 62)
        return std::nullopt;
    const auto value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> parseReal(std::string_view text)
{
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which isfinite refuses; "1e999" already fails as out
    // of range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace tarvik::sim
