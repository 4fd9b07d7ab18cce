#pragma once
// Reads the two binary frames that write the controller's memory. Each is two letters, data bytes
// and a checksum byte:
//   "SP", divisions (2), scale division (2), decimal point (1), ADC shift (1), checksum: 9 bytes
//   "QR", swing (2), ADC zero (2), checksum: 7 bytes
// Words are high byte first. The checksum is the low 8 bits of the sum of the data bytes; the two
// letters are not part of it. The controller keeps nothing of a frame whose checksum is wrong.

#include <cstdint>
#include <span>

namespace tarvik::sim {

struct ParametersFrameContent {
    std::uint16_t divisions = 0;
    std::uint16_t scaleDivision = 0;
    std::uint8_t decimalPoint = 0;
    std::uint8_t adcShift = 0;
    std::uint8_t checksum = 0;         // as received
    std::uint8_t expectedChecksum = 0; // computed from the data bytes received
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
