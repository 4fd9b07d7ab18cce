#pragma once
// Bytes as they travel on the serial line, in either direction.

#include <cstdint>
#include <vector>

namespace tarvik::sim {

using Bytes = std::vector<std::uint8_t>;

} // namespace tarvik::sim
