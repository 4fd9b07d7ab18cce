#include "received_frames.h"

#include "protocol/frames.h"

namespace tarvik::sim {

namespace {

std::uint16_t wordAt(std::span<const std::uint8_t> frame, std::size_t offset)
{
    return static_cast<std::uint16_t>(frame[offset] << 8 | frame[offset + 1]);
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
    content.expectedChecksum =
        BuildParametersFrame(content.divisions, content.scaleDivision, content.decimalPoint, content.adcShift)
            .back();
    return content;
}

CalibrationFrameContent readCalibrationFrame(std::span<const std::uint8_t, 7> frame)
{
    CalibrationFrameContent content;
    content.swing = wordAt(frame, 2);
    content.adcZero = wordAt(frame, 4);
    content.checksum = frame[6];
    content.expectedChecksum = BuildCalibrationFrame(content.swing, content.adcZero).back();
    return content;
}

} // namespace tarvik::sim
