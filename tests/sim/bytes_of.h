#pragma once
// Bytes for the simulator's tests, written as text or as a list of values.

#include "sim/bytes.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tarvik::sim::test {

inline Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes bytesOf(std::initializer_list<int> values)
{
    Bytes bytes;
    for (const int value : values)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

} // namespace tarvik::sim::test
