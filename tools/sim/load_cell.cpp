#include "load_cell.h"

#include <algorithm>
#include <cmath>

namespace tarvik::sim {

namespace {

// Far beyond any 16-bit reading, small enough that llround and the weight products stay exact:
// (1e9 + noise) x 65535 divisions / swing 1 x 65535 g is about 4.3e18, and a gross weight minus a
// tare of that size still fits 64 bits.
constexpr double kCountLimit = 1e9;

std::int64_t roundedDivision(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t quotient = numerator / denominator;
    const std::int64_t remainder = numerator % denominator;
    if (2 * (remainder < 0 ? -remainder : remainder) >= denominator)
        quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

} // namespace

LoadCell::LoadCell(double countsPerGram, std::uint32_t randomStart)
    : m_countsPerGram(countsPerGram), m_random(randomStart)
{
}

std::int64_t LoadCell::steadyReading(std::uint16_t adcZero) const
{
    const double counts = std::clamp(m_load * m_countsPerGram, -kCountLimit, kCountLimit);
    return adcZero + std::llround(counts);
}

std::int64_t LoadCell::read(std::uint16_t adcZero)
{
    std::int64_t reading = steadyReading(adcZero);
    if (m_noise > 0)
        reading += std::uniform_int_distribution<int>(-m_noise, m_noise)(m_random);
    return reading;
}

std::int64_t grossWeight(std::int64_t reading, const StoredParameters &stored)
{
    if (stored.swing == 0)
        return 0;
    const std::int64_t shownDivisions =
        roundedDivision((reading - stored.adcZero) * stored.divisions, stored.swing);
    return shownDivisions * stored.scaleDivision;
}

} // namespace tarvik::sim
