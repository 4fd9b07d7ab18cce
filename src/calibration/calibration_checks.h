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

namespace tarvik::calibration {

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
CheckResult<protocol::Bytes> CheckParameters(const ScaleParameterValues &parameters);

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

// What a calibration run is told before any weight is moved: W, the D and S it computes with, and
// the swing it writes instead of the computed one, when it is given.
struct CalibrationPlan {
    std::int32_t weight = 0;        // W in grams
    std::int32_t divisions = 0;     // D
    std::int32_t scaleDivision = 0; // S in grams
    std::optional<std::int32_t> manualSwing;
};

// The refusal of a plan that can end in nothing but a refused or wrong calibration, so that it is
// said before the technician moves any weight; nullopt when it may go on. In order: a weight that
// is not above 0, a weight above the scale's capacity D x S (the converter would be driven past
// what the scale is built for), and a manual swing CheckCalibration would refuse. Throws
// DivisionByZeroError as CheckCalibrationWeight does, first.
std::optional<std::string> RefusePlan(const CalibrationPlan &plan);

// The largest value of the binary reading frame: a converter driven past its range reads it.
constexpr std::int64_t kAdcLimit = 65535;
// The fewest counts a loaded reading must lie above the zero, whatever the weight spans.
constexpr std::int64_t kMinimumLoadCounts = 100;

// The refusal of an ADC reading at the converter's limit or below 0: a swing from it would be the
// converter's bound, not the weight. `what` names the reading ("zero", "loaded").
std::optional<std::string> RefuseAdcReading(std::int64_t reading, const std::string &what);

// The counts a loaded reading must lie above the zero: one count per scale division the weight
// spans (W div S; fewer and a division of the scale would be less than one count), and never
// fewer than kMinimumLoadCounts, since the stability rule lets each of zero and loaded reading be
// a few counts off. A scale division below 1 counts as 1.
std::int64_t MinimumLoadSpan(std::int32_t weight, std::int32_t scaleDivision);

// The refusal of a loaded reading not above the zero (RefuseLoad's), then of one less than
// MinimumLoadSpan() above it, naming both readings and the minimum: the weight is not on, or not
// all of it.
std::optional<std::string> RefuseLoadSpan(std::int64_t zero, std::int64_t loaded, std::int32_t weight,
                                          std::int32_t scaleDivision);

// "Swing of scale: 15000 divisions", the caption the window shows for a computed swing.
std::string SwingLabel(std::int32_t swing);

// The refusal of a swing outside 1 to 65535, the words the calibration frame carries it in.
std::optional<std::string> RefuseSwing(std::int32_t swing);

// The calibration frame, or the refusal of a swing outside 1 to 65535 (RefuseSwing), then of a
// zero outside 0 to 65535.
CheckResult<protocol::Bytes> CheckCalibration(std::int32_t swing, std::int32_t zero);

} // namespace tarvik::calibration
