#pragma once
// How the tool's frames encode a number into two bytes: through its upper-case hexadecimal text.

#include <array>
#include <cstdint>

namespace tarvik::protocol {

// Two hexadecimal characters to one byte: the first is the high nibble. Throws
// std::invalid_argument for a character that is not a hexadecimal digit.
std::uint8_t HexPairToByte(char high, char low);

// The value written as upper-case hexadecimal with at least four digits (a negative value as the
// eight digits of its 32-bit two's complement); its first four digits become two bytes. For 0 to
// 65535 that is the high byte, then the low byte; larger or negative values keep only their
// leading digits, which is why callers refuse them before building a frame.
std::array<std::uint8_t, 2> PutWord16(std::int32_t value);

} // namespace tarvik::protocol
