#pragma once
// What the controller keeps in its memory: written by the "SP" and "QR" frames, read back by "E".

#include <cstdint>

namespace tarvik::sim {

// The defaults describe a calibrated 3 kg scale with 1 g divisions: with the load cell's default
// 5 counts per gram, an empty platform reads 8000 and 3000 g read 8000 + 15000, so the swing
// (ADC counts over the full range) is 15000 and weight mode shows the load in grams.
struct StoredParameters {
    std::uint16_t divisions = 3000;  // number of metrological divisions
    std::uint16_t scaleDivision = 1; // grams per division
    std::uint16_t adcZero = 8000;    // ADC reading of the empty platform
    std::uint16_t swing = 15000;     // ADC counts over the full range (divisions x scale division)
    std::uint8_t decimalPoint = 0;   // kept and reported; the serial value is always whole
    std::uint8_t adcShift = 1;       // kept and reported; the model does not shift its reading
    bool operator==(const StoredParameters &) const = default;
};

} // namespace tarvik::sim
