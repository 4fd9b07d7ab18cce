#include "calibration_steps.h"

#include "protocol/core_error.h"
#include "protocol/frames.h"
#include "protocol/int_convert.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

namespace tarvik {

namespace {

constexpr std::int32_t kMaxDivisions = 60000;
constexpr std::int32_t kMaxScaleDivision = 20000;
constexpr std::int64_t kMaxWord = 65535;

constexpr const char *kPortClosed = "Serial port is not open...";
constexpr const char *kZeroNotCaptured =
    "The zero shown was not captured: press \"Save zero\" with the platform empty";

// An outcome that is only a refusal line.
template <typename Outcome> Outcome Refusal(std::string line)
{
    Outcome outcome;
    outcome.logLine = std::move(line);
    return outcome;
}

// n / d rounded to the nearest integer, halves away from zero. |d| is at most 2^31, so twice
// the remainder cannot overflow.
std::int64_t DivideRounded(std::int64_t n, std::int64_t d)
{
    std::int64_t quotient = CheckedDiv(n, d);
    const std::int64_t remainder = n % d;
    if (2 * std::llabs(remainder) >= std::llabs(d))
        quotient += ((n < 0) == (d < 0)) ? 1 : -1;
    return quotient;
}

std::int32_t SaturateToInt32(std::int64_t value)
{
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < lo ? lo : value > hi ? hi : value);
}

// (R - zero) x D x S / W with R above zero and W not 0. The first product always fits 64 bits
// (below 2^32 times at most 2^31); when the second would not, |W| <= 2^31 makes the quotient
// larger than 2^32 in size, so it is held at the 32-bit bound of its sign without computing it.
std::int32_t SwingFromReading(std::int64_t difference, std::int64_t divisions, std::int64_t scaleDivision,
                              std::int64_t weight)
{
    const std::int64_t partial = difference * divisions;
    const bool negative = ((partial < 0) != (scaleDivision < 0)) != (weight < 0);
    if (scaleDivision != 0 &&
        std::llabs(partial) > std::numeric_limits<std::int64_t>::max() / std::llabs(scaleDivision))
        return negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    return SaturateToInt32(DivideRounded(partial * scaleDivision, weight));
}

} // namespace

SaveInScaleOutcome SaveInScale(const SaveInScaleInput &input)
{
    if (input.divisionsText.empty() || input.scaleDivisionText.empty())
        return {};
    if (!input.portOpen)
        return Refusal<SaveInScaleOutcome>(kPortClosed);

    // Each value is refused before the next one is read, so a bad divisions text is reported
    // whatever the scale division holds. A negative value can only arrive pasted or from the
    // settings file; it would reach the controller as the leading digits of its two's complement.
    const std::int32_t divisions = StrToInt(input.divisionsText);
    if (divisions > kMaxDivisions)
        return Refusal<SaveInScaleOutcome>("The divisions can not exceed 60 000");
    if (divisions < 0)
        return Refusal<SaveInScaleOutcome>("The divisions can not be negative");

    const std::int32_t scaleDivision = StrToInt(input.scaleDivisionText);
    if (scaleDivision > kMaxScaleDivision)
        return Refusal<SaveInScaleOutcome>("The scale division can not exceed 20 kg");
    if (scaleDivision < 0)
        return Refusal<SaveInScaleOutcome>("The scale division can not be negative");

    SaveInScaleOutcome outcome;
    outcome.frame = BuildParametersFrame(divisions, scaleDivision, input.decimalPoint, input.adcShift);
    return outcome;
}

std::optional<std::string> RefuseReading(const ReadingStatus &status)
{
    if (status.isWeight)
        return "The reading is a weight: switch to ADC before calibrating";
    if (!status.current)
        return "No current reading from the scale";
    return std::nullopt;
}

bool ZeroShownIsCaptured(const std::string &cal0Text, bool zeroCaptured, std::int32_t zeroValue)
{
    if (!zeroCaptured)
        return false;
    const std::optional<std::int32_t> shown = TryStrToInt(cal0Text);
    return shown && *shown == zeroValue;
}

SaveZeroOutcome SaveZero(const std::string &cal0Text)
{
    if (cal0Text.empty())
        return Refusal<SaveZeroOutcome>("Not valid zero value");
    SaveZeroOutcome outcome;
    outcome.zeroValue = StrToInt(cal0Text);
    return outcome;
}

CalculateOutcome Calculate(const CalculateInput &input)
{
    if (input.weightText.empty())
        return Refusal<CalculateOutcome>("Enter calibration weight...");
    if (input.divisionsText.empty())
        return Refusal<CalculateOutcome>("Please enter number of divisions or load old calibration!");
    if (input.scaleDivisionText.empty())
        return Refusal<CalculateOutcome>(
            "Enter scale division value, otherwise i cannot calculate the swing");
    if (auto refusal = RefuseReading(input.reading))
        return Refusal<CalculateOutcome>(std::move(*refusal));
    if (!input.zeroShownIsCaptured)
        return Refusal<CalculateOutcome>(kZeroNotCaptured);

    const std::int64_t weight = StrToInt(input.weightText);
    if (input.readingText.empty())
        return {};
    const std::int64_t reading = StrToInt(input.readingText);
    if (reading <= input.zeroValue)
        return Refusal<CalculateOutcome>("Put entered weight on the scale platform");

    // K = W div S, the weight in whole scale divisions, does not enter the swing (it would
    // truncate it), but a weight below one scale division is no calibration weight: it stops
    // with the same error as a scale division of 0, once D has been read.
    const std::int64_t scaleDivision = StrToInt(input.scaleDivisionText);
    const std::int64_t weightInDivisions = CheckedDiv(weight, scaleDivision);
    const std::int64_t divisions = StrToInt(input.divisionsText);
    if (weightInDivisions == 0)
        throw DivisionByZeroError();

    const std::int32_t swing = SwingFromReading(reading - input.zeroValue, divisions, scaleDivision, weight);
    CalculateOutcome outcome;
    outcome.swing = SwingResult{swing, "Swing of scale: " + std::to_string(swing) + " divisions"};
    return outcome;
}

SaveCalibrationOutcome SaveCalibration(const SaveCalibrationInput &input)
{
    if (!input.portOpen)
        return Refusal<SaveCalibrationOutcome>(kPortClosed);
    if (!input.zeroShownIsCaptured)
        return Refusal<SaveCalibrationOutcome>(kZeroNotCaptured);

    SaveCalibrationOutcome outcome;
    std::int32_t swing = input.swingValue;
    if (input.manualSwing) {
        swing = input.manualSwingText.empty() ? 0 : StrToInt(input.manualSwingText);
        outcome.swingValue = swing;
    }

    // Both go out as 16-bit words; anything outside would reach the controller as other digits.
    if (swing < 1 || swing > kMaxWord)
        outcome.logLine = "Swing of scale is not correct...";
    else if (input.zeroValue < 0 || input.zeroValue > kMaxWord)
        outcome.logLine = "Zero value is not correct...";
    else
        outcome.frame = BuildCalibrationFrame(swing, input.zeroValue);
    return outcome;
}

} // namespace tarvik
