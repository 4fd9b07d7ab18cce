#pragma once
// The byte sequences that travel on the serial line.

#include <cstdint>
#include <vector>

namespace tarvik::protocol {

using Bytes = std::vector<std::uint8_t>;

} // namespace tarvik::protocol
