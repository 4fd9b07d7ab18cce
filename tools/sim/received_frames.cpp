/*
 * Reads a whole frame's fields by fixed offset and stores the received checksum beside one
 * computed from the same bytes. A mismatch still returns filled fields, so callers check
 * checksumOk() before using them.
 */
#include "received_frames.h"

#include <numeric>

namespace tarvik::sim {

namespace {

std::uint16_t wordAt(std::span<const std::uint8_t> frame, std::size_t offset)
{
    // The high byte is widened to int before the shift, so 0x0B, 0xB8 gives 2816 + 184 = 3000.
    return static_cast<std::uint16_t>(frame[offset] << 8 | frame[offset + 1]);
}

// Everything between the two letters and the last byte is data.
std::uint8_t checksumOf(std::span<const std::uint8_t> frame)
{
    // A 9-byte frame leaves 6 bytes to sum; under 3 bytes the unsigned size would wrap.
    const auto data = frame.subspan(2, frame.size() - 3);
    return static_cast<std::uint8_t>(std::accumulate(data.begin(), data.end(), 0u) % 256);
}

} // namespace

ParametersFrameContent readParametersFrame(std::span<const std::uint8_t, 9> frame)
{
    ParametersFrameContent content;
    content.divisions = wordAt(frame, 2);
    content.scaleDivision = wordAt(frame, 4);
    content.decimalPoint = frame[6];
    content.adcShift = frame[7];
    content.checksum = frame[8];
    content.expectedChecksum = checksumOf(frame);
    return content;
}

CalibrationFrameContent readCalibrationFrame(std::span<const std::uint8_t, 7> frame)
{
    CalibrationFrameContent content;
    content.swing = wordAt(frame, 2);
    content.adcZero = wordAt(frame, 4);
    content.checksum = frame[6];
    content.expectedChecksum = checksumOf(frame);
    return content;
}

} // namespace tarvik::sim
