#pragma once
// The load-cell model and the weight the controller derives from its reading.
//
// ADC reading = stored ADC zero + round(load in grams x counts per gram) + noise, where noise is
// uniform in [-n, n] counts. The empty platform therefore reads exactly the stored zero, and a new
// zero written with "QR" moves the empty reading with it (the model has no separate cell offset).
//
// Weight (weight mode), as a technician computes it by hand:
//   divisions shown = round((reading - ADC zero) x divisions / swing), half away from zero
//   gross weight    = divisions shown x scale division (grams)
//   shown weight    = gross weight - tare, the tare being the gross weight captured by "T1".
// A swing of 0 (never calibrated) shows 0.

#include "stored_parameters.h"

#include <cstdint>
#include <random>

namespace tarvik::sim {

class LoadCell {
public:
    static constexpr double kDefaultCountsPerGram = 5.0;

    explicit LoadCell(double countsPerGram = kDefaultCountsPerGram, std::uint32_t randomStart = 1);

    void setLoad(double grams) { m_load = grams; }
    double load() const { return m_load; }
    void setNoise(int counts) { m_noise = counts < 0 ? -counts : counts; }
    int noise() const { return m_noise; }
    void setCountsPerGram(double factor) { m_countsPerGram = factor; }
    double countsPerGram() const { return m_countsPerGram; }

    // The reading without noise.
    std::int64_t steadyReading(std::uint16_t adcZero) const;

    // One conversion: the steady reading plus a fresh noise sample.
    std::int64_t read(std::uint16_t adcZero);

private:
    double m_load = 0;
    int m_noise = 0;
    double m_countsPerGram;
    std::mt19937 m_random;
};

// The gross weight in grams for a reading, by the formula above.
std::int64_t grossWeight(std::int64_t reading, const StoredParameters &stored);

} // namespace tarvik::sim
