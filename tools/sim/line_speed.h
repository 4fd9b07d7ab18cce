#pragma once
// How long one byte takes on an asynchronous serial line: a start bit, 8 data bits and a stop bit.

#include <chrono>

namespace tarvik::sim {

inline constexpr int kBitsPerByte = 10;

// Zero for a baud rate of 0 or less: bytes leave as fast as the pseudo-terminal takes them.
inline std::chrono::nanoseconds byteDuration(int baud)
{
    if (baud <= 0)
        return std::chrono::nanoseconds::zero();
    return std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / baud);
}

} // namespace tarvik::sim
