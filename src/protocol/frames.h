#pragma once
// The two binary frames that write settings into the controller.

#include "protocol/bytes.h"

#include <cstdint>

namespace tarvik::protocol {

// "SP", divisions and scale division as words, decimal point and ADC shift as raw bytes (low
// 8 bits of the given positions), then the low byte of the sum of the seven bytes after "SP".
Bytes BuildParametersFrame(std::int32_t divisions, std::int32_t scaleDivision, int decimalPoint,
                           int adcShift);

// "QR", swing and zero as words, then the low byte of the sum of the four word bytes.
Bytes BuildCalibrationFrame(std::int32_t swing, std::int32_t zero);

} // namespace tarvik::protocol
