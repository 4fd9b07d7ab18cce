#pragma once
// The load-cell model and the weight the controller derives from its reading.
//
// ADC reading = stored ADC zero + round(grams seen x counts per gram) + noise, where noise is
// uniform in [-n, n] counts. The empty platform therefore reads exactly the stored zero, and a new
// zero written with "QR" moves the empty reading with it (the model has no separate cell offset).
//
// The grams the cell sees of a load L put on corner c (0 the centre, 1 to 4 the platform's
// quarters). Each error is off (0) by default, and then the cell sees exactly L:
//   x  = L x (1 + cornerPercent[c] / 100)           eccentricity: a quarter reads more (or less)
//   x += k x (x / 1000 g)^2                          non-linearity, k grams at 1 kg
//   x += h x 4 r (1 - r), r = L / peak, 0 < L < peak hysteresis: peak is the highest load since the
//                                                    platform was last empty (L <= 0), so a load
//                                                    reached coming down reads up to h more
//   x += creep                                       after a change of D grams the cell first shows
//                                                    c % of D too little and catches up
//                                                    exponentially: creep = -c/100 x D x e^(-t/tau),
//                                                    the leftovers of earlier changes added
// Hysteresis and creep follow the load as put (L), not the seen grams, so the errors stay apart.
// Time is whatever the caller passes (seconds from any fixed point); the cell reads no clock.
//
// Weight (weight mode), as a technician computes it by hand:
//   divisions shown = round((reading - ADC zero) x divisions / swing), half away from zero
//   gross weight    = divisions shown x scale division (grams)
//   shown weight    = gross weight - tare, the tare being the gross weight captured by "T1".
// A swing of 0 (never calibrated) shows 0.

#include "stored_parameters.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <random>

namespace tarvik::sim {

using Seconds = std::chrono::duration<double>;

constexpr int kCorners = 4; // quarters of the platform, numbered 1 to 4; 0 is the centre

// How far the cell is from an ideal linear one; all zero is ideal.
struct CellErrors {
    double nonlinearity = 0;                          // grams added at 1 kg, growing with the square
    std::array<double, kCorners + 1> cornerPercent{}; // [1] to [4]; [0], the centre, stays 0
    double hysteresis = 0;                            // grams, largest at half the peak coming down
    double creepPercent = 0;                          // of each load change, caught up later
    double creepSeconds = 0;                          // time constant; 0 means no creep
    bool operator==(const CellErrors &) const = default;
};

class LoadCell {
public:
    static constexpr double kDefaultCountsPerGram = 5.0;

    explicit LoadCell(double countsPerGram = kDefaultCountsPerGram, std::uint32_t randomStart = 1);

    // Puts `grams` on `corner` (0 to kCorners) at time `now`. Throws std::invalid_argument for any
    // other corner, changing nothing.
    void setLoad(double grams, int corner = 0, Seconds now = {});
    double load() const { return m_load; }
    int corner() const { return m_corner; }
    void setNoise(int counts) { m_noise = counts < 0 ? -counts : counts; }
    int noise() const { return m_noise; }
    void setCountsPerGram(double factor) { m_countsPerGram = factor; }
    double countsPerGram() const { return m_countsPerGram; }

    void setNonlinearity(double gramsAtOneKg) { m_errors.nonlinearity = gramsAtOneKg; }
    // Corners 1 to kCorners; throws std::invalid_argument for another corner or a percent of -100
    // or less (a corner that reads nothing or less).
    void setCornerError(int corner, double percent);
    void setHysteresis(double grams) { m_errors.hysteresis = grams; }
    // Forgets the creep still to come. Throws std::invalid_argument for negative seconds.
    void setCreep(double percent, double seconds);
    const CellErrors &errors() const { return m_errors; }

    // The grams the cell sees at `now`, by the formulas above.
    double seenGrams(Seconds now = {}) const;

    // The reading without noise.
    std::int64_t steadyReading(std::uint16_t adcZero, Seconds now = {}) const;

    // One conversion: the steady reading plus a fresh noise sample.
    std::int64_t read(std::uint16_t adcZero, Seconds now = {});

private:
    double creepAt(Seconds now) const;

    double m_load = 0;
    int m_corner = 0;
    double m_peak = 0; // highest load since the platform was last empty
    int m_noise = 0;
    double m_countsPerGram;
    CellErrors m_errors;
    double m_creep = 0; // grams still to catch up, as of m_creepSince
    Seconds m_creepSince{};
    std::mt19937 m_random;
};

// The gross weight in grams for a reading, by the formula above.
std::int64_t grossWeight(std::int64_t reading, const StoredParameters &stored);

} // namespace tarvik::sim
