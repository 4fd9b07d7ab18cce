#include "protocol/hex_word.h"

#include <cstdio>
#include <stdexcept>

namespace tarvik::protocol {

namespace {

std::uint8_t Nibble(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    throw std::invalid_argument("not a hexadecimal digit");
}

} // namespace

std::uint8_t HexPairToByte(char high, char low)
{
    return static_cast<std::uint8_t>(Nibble(high) << 4 | Nibble(low));
}

std::array<std::uint8_t, 2> PutWord16(std::int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<std::uint32_t>(value));
    return {HexPairToByte(text[0], text[1]), HexPairToByte(text[2], text[3])};
}

} // namespace tarvik::protocol
