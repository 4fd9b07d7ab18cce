/*
 * Converts between stored texts and setting values, with no state of its own. Reading goes through
 * the integer conversions, flags included, and an up-down's number is then wrapped and limited
 * before it reaches Settings.
 */
#include "settings/settings_keys.h"

#include "protocol/int_convert.h"

#include <algorithm>

namespace tarvik::settings {

bool ReadFlag(const std::optional<std::string> &stored)
{
    return ReadInteger(stored, 0) != 0;
}

std::int32_t ReadInteger(const std::optional<std::string> &stored, std::int32_t defaultValue)
{
    if (!stored)
        return defaultValue;
    return protocol::TryStrToInt(*stored).value_or(defaultValue);
}

std::int32_t ReadStrictInteger(const std::optional<std::string> &stored, std::string_view defaultText)
{
    return protocol::StrToInt(stored ? std::string_view(*stored) : defaultText);
}

std::int16_t WrapToInt16(std::int32_t value)
{
    // Unsigned arithmetic keeps the low 16 bits of any value, negative ones included.
    const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
    return static_cast<std::int16_t>(low >= 0x8000u ? static_cast<int>(low) - 0x10000
                                                    : static_cast<int>(low));
}

int ClampToRange(int value, int low, int high)
{
    return std::clamp(value, low, high);
}

int UpDownPosition(std::int32_t loaded, const std::optional<PositionRange> &range)
{
    const int position = WrapToInt16(loaded);
    // The limit acts on the wrapped number, so the order matters: in 0..1000, 65541 wraps to 5 and
    // stays 5, whereas clamping first would give 1000. 40000 wraps to -25536 and ends as 0.
    return range ? ClampToRange(position, range->low, range->high) : position;
}

std::string FlagText(bool checked)
{
    return checked ? "1" : "0";
}

std::string IntegerText(std::int32_t value)
{
    return std::to_string(value);
}

} // namespace tarvik::settings
