#pragma once
// The checks and the arithmetic of a calibration on numbers: what may be written into the
// controller, and the swing from a reading under a known weight. The window reaches them through
// the text layer (calibration_steps.h), which converts its edits and keeps its own order of
// messages; the command line calls them directly with the numbers it already holds.
//
// A refused value comes back as the log line the window shows; nothing here throws but the
// swing's DivisionByZeroError, which the window shows in its error box. Values written into the
// controller travel as 16-bit words, so every value is checked against its field before a frame
// is built: a frame is never sent with a truncated number.

#include "protocol/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tarvik {

// A refused value: the line the window logs, the message the command line ends with.
struct Refusal {
    std::string logLine;
    bool operator==(const Refusal &) const = default;
};

// A value that passed every check, or the refusal of the first check it failed.
template <typename T> using CheckResult = std::variant<T, Refusal>;

// The metrological parameters of "Save in scale".
struct ScaleParameterValues {
    std::int32_t divisions = 0;     // D, 0 to 60000
    std::int32_t scaleDivision = 0; // S in grams, 0 to 20000
    int decimalPoint = 0;           // 0 to 3, limited where it is chosen
    int adcShift = 1;               // 1 to 8, likewise
};

// Each nullopt when the value may be written, else its refusal: above the limit first, then
// negative (which would reach the controller as the leading digits of its two's complement).
std::optional<std::string> RefuseDivisions(std::int32_t divisions);
std::optional<std::string> RefuseScaleDivision(std::int32_t scaleDivision);

// The parameters frame, or the refusal of D, then of S.
CheckResult<Bytes> CheckParameters(const ScaleParameterValues &parameters);

// "Put entered weight on the scale platform" unless the reading lies above the zero.
std::optional<std::string> RefuseLoad(std::int32_t reading, std::int32_t zero);

// Throws DivisionByZeroError for a scale division of 0 or a weight below one scale division:
// such a weight is no calibration weight, and K = W div S would be 0.
void CheckCalibrationWeight(std::int32_t weight, std::int32_t scaleDivision);

struct SwingInput {
    std::int32_t zero = 0;          // the ADC reading of the empty platform
    std::int32_t reading = 0;       // R, the ADC reading with the weight on
    std::int32_t divisions = 0;     // D
    std::int32_t scaleDivision = 0; // S in grams
    std::int32_t weight = 0;        // W in grams
};

// The swing (R - zero) x D x S / W, exact and rounded to the nearest integer, halves away from
// zero, and held at the nearest 32-bit bound beyond that range (CheckCalibration refuses it like
// any swing above 65535). Refuses a reading not above the zero; then CheckCalibrationWeight.
CheckResult<std::int32_t> ComputeSwing(const SwingInput &input);

// "Swing of scale: 15000 divisions", the caption the window shows for a computed swing.
std::string SwingLabel(std::int32_t swing);

// The calibration frame, or the refusal of a swing outside 1 to 65535, then of a zero outside
// 0 to 65535.
CheckResult<Bytes> CheckCalibration(std::int32_t swing, std::int32_t zero);

} // namespace tarvik
