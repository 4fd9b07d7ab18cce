/*
 * Encodes readings, weights, counts and stored settings as answer bytes. Signed values become a
 * sign byte and a clamped magnitude, which is then cut into bytes from the high end. The functions
 * share no state, so call order is free.
 */
#include "replies.h"

#include <algorithm>

namespace tarvik::sim {

namespace {

std::uint8_t byteAt(std::uint32_t value, int shift)
{
    return static_cast<std::uint8_t>(value >> shift & 0xFF);
}

std::uint32_t magnitude(std::int64_t value, std::uint32_t limit)
{
    const std::int64_t absolute = value < 0 ? -value : value;
    // Clamp in 64 bits, then narrow: the other way round, 4294967296 would become 0 instead of the
    // limit.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(absolute, limit));
}

std::uint8_t sign(std::int64_t value)
{
    // Zero counts as positive.
    return value < 0 ? '-' : '+';
}

void appendWord(Bytes &out, std::uint16_t word)
{
    out.push_back(byteAt(word, 8));
    out.push_back(byteAt(word, 0));
}

} // namespace

Bytes adcFrame(std::int64_t reading)
{
    const std::uint32_t m = magnitude(reading, kMaxAdcMagnitude);
    return {'S', '1', sign(reading), byteAt(m, 8), byteAt(m, 0)};
}

Bytes weightLine(std::int64_t grams)
{
    const std::uint32_t m = magnitude(grams, kMaxWeightMagnitude);
    return {'W', sign(grams), byteAt(m, 16), byteAt(m, 8), byteAt(m, 0), '\r', '\n'};
}

Bytes counterLine(std::uint32_t count)
{
    // Unclamped, 1048576 / 4096 = 256 would wrap to 0 in the first byte.
    count = std::min(count, kMaxCounter);
    return {'C',
            static_cast<std::uint8_t>(count / 4096),
            static_cast<std::uint8_t>(count / 256 % 16),
            byteAt(count, 0),
            '\r',
            '\n'};
}

Bytes parametersLine(const StoredParameters &stored)
{
    Bytes line{'E'};
    appendWord(line, stored.divisions);
    appendWord(line, stored.scaleDivision);
    // ADC zero precedes swing here, the reverse of the "QR" frame.
    appendWord(line, stored.adcZero);
    appendWord(line, stored.swing);
    line.push_back('\r');
    line.push_back('\n');
    return line;
}

} // namespace tarvik::sim
