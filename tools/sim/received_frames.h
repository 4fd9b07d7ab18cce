#pragma once
// Reads the two binary frames the tool writes ("SP" parameters, "QR" calibration) and checks their
// checksum by the tool's own rule: the frame is rebuilt from its fields with the protocol core, and
// the rebuilt checksum is the one expected.

#include <cstdint>
#include <span>

namespace tarvik::sim {

struct ParametersFrameContent {
    std::uint16_t divisions = 0;
    std::uint16_t scaleDivision = 0;
    std::uint8_t decimalPoint = 0;
    std::uint8_t adcShift = 0;
    std::uint8_t checksum = 0;         // as received
    std::uint8_t expectedChecksum = 0; // low 8 bits of the sum of the bytes after "SP"
    bool checksumOk() const { return checksum == expectedChecksum; }
};

struct CalibrationFrameContent {
    std::uint16_t swing = 0;
    std::uint16_t adcZero = 0;
    std::uint8_t checksum = 0;
    std::uint8_t expectedChecksum = 0;
    bool checksumOk() const { return checksum == expectedChecksum; }
};

// The frame must be whole: 9 bytes starting "SP" / 7 bytes starting "QR" (the parser sees to it).
ParametersFrameContent readParametersFrame(std::span<const std::uint8_t, 9> frame);
CalibrationFrameContent readCalibrationFrame(std::span<const std::uint8_t, 7> frame);

} // namespace tarvik::sim
