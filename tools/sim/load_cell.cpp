#include "load_cell.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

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

void LoadCell::setLoad(double grams, int corner, Seconds now)
{
    if (corner < 0 || corner > kCorners)
        throw std::invalid_argument("corner " + std::to_string(corner) + ": 0 (centre) to " +
                                    std::to_string(kCorners) + " only");
    if (m_errors.creepPercent != 0 && m_errors.creepSeconds > 0)
        m_creep = creepAt(now) - m_errors.creepPercent / 100 * (grams - m_load);
    if (!std::isfinite(m_creep)) // loads near the largest double; nothing left to catch up then
        m_creep = 0;
    m_creepSince = now;
    m_load = grams;
    m_corner = corner;
    m_peak = grams <= 0 ? 0 : std::max(m_peak, grams);
}

void LoadCell::setCornerError(int corner, double percent)
{
    if (corner < 1 || corner > kCorners)
        throw std::invalid_argument("corner " + std::to_string(corner) + ": 1 to " +
                                    std::to_string(kCorners) + " only");
    if (!(percent > -100))
        throw std::invalid_argument("a corner error of -100 % or less leaves nothing to weigh");
    m_errors.cornerPercent[static_cast<std::size_t>(corner)] = percent;
}

void LoadCell::setCreep(double percent, double seconds)
{
    if (!(seconds >= 0))
        throw std::invalid_argument("the creep's time constant cannot be negative");
    m_errors.creepPercent = percent;
    m_errors.creepSeconds = seconds;
    m_creep = 0;
}

double LoadCell::creepAt(Seconds now) const
{
    if (m_creep == 0 || m_errors.creepSeconds <= 0)
        return 0;
    // A clock that goes back (a caller's mistake) holds the creep where it was.
    const double elapsed = std::max(0.0, (now - m_creepSince).count());
    return m_creep * std::exp(-elapsed / m_errors.creepSeconds);
}

double LoadCell::seenGrams(Seconds now) const
{
    double grams = m_load * (1 + m_errors.cornerPercent[static_cast<std::size_t>(m_corner)] / 100);
    // Each term only when its error is set: 0 x an infinite square would be no number at all.
    if (m_errors.nonlinearity != 0)
        grams += m_errors.nonlinearity * (grams / 1000) * (grams / 1000);
    if (m_errors.hysteresis != 0 && m_load > 0 && m_load < m_peak) {
        const double r = m_load / m_peak;
        grams += m_errors.hysteresis * 4 * r * (1 - r);
    }
    return grams + creepAt(now);
}

std::int64_t LoadCell::steadyReading(std::uint16_t adcZero, Seconds now) const
{
    const double counts = seenGrams(now) * m_countsPerGram;
    if (std::isnan(counts)) // an infinite load on a cell of no sensitivity
        return adcZero;
    return adcZero + std::llround(std::clamp(counts, -kCountLimit, kCountLimit));
}

std::int64_t LoadCell::read(std::uint16_t adcZero, Seconds now)
{
    std::int64_t reading = steadyReading(adcZero, now);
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
