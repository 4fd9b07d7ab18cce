#pragma once
// The controller's answers, byte for byte. Positive values carry the sign byte '+', negative ones
// '-'; a magnitude too large for its field is sent as the field's largest value.

#include "bytes.h"
#include "stored_parameters.h"

#include <cstdint>

namespace tarvik::sim {

inline constexpr std::uint32_t kMaxAdcMagnitude = 0xFFFF;
inline constexpr std::uint32_t kMaxWeightMagnitude = 0xFFFFFF;
// The counter line weighs its first byte by 4096, so the middle byte holds only 0 to 15.
inline constexpr std::uint32_t kMaxCounter = 255 * 4096 + 15 * 256 + 255;

// "S1", sign, 16-bit magnitude high byte first: the reading in ADC mode.
Bytes adcFrame(std::int64_t reading);

// "W", sign, 24-bit magnitude high byte first, CR LF: the weight in weight mode.
Bytes weightLine(std::int64_t grams);

// "C", count / 4096, (count / 256) mod 16, count mod 256, CR LF.
Bytes counterLine(std::uint32_t count);

// "E", divisions, scale division, ADC zero, swing (16-bit, high byte first), CR LF.
Bytes parametersLine(const StoredParameters &stored);

} // namespace tarvik::sim
