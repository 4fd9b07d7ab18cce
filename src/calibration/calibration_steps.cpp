#include "calibration/calibration_steps.h"

#include "protocol/int_convert.h"

#include <string>
#include <utility>
#include <variant>

namespace tarvik::calibration {

using protocol::Bytes;
using protocol::CheckedDiv;
using protocol::StrToInt;
using protocol::TryStrToInt;

namespace {

constexpr const char *kPortClosed = "Serial port is not open...";
constexpr const char *kZeroNotCaptured =
    "The zero shown was not captured: press \"Save zero\" with the platform empty";

// An outcome that is only a refusal line.
template <typename Outcome> Outcome LogOnly(std::string line)
{
    Outcome outcome;
    outcome.logLine = std::move(line);
    return outcome;
}

// The frame of a typed check, or its refusal as the outcome's log line.
template <typename Outcome> Outcome FrameOutcome(CheckResult<Bytes> checked)
{
    Outcome outcome;
    if (auto *refusal = std::get_if<Refusal>(&checked))
        outcome.logLine = std::move(refusal->logLine);
    else
        outcome.frame = std::move(std::get<Bytes>(checked));
    return outcome;
}

} // namespace

SaveInScaleOutcome SaveInScale(const SaveInScaleInput &input)
{
    if (input.divisionsText.empty() || input.scaleDivisionText.empty())
        return {};
    if (!input.portOpen)
        return LogOnly<SaveInScaleOutcome>(kPortClosed);

    // Each value is refused before the next one is read, so a bad divisions text is reported
    // whatever the scale division holds.
    const std::int32_t divisions = StrToInt(input.divisionsText);
    if (auto refusal = RefuseDivisions(divisions))
        return LogOnly<SaveInScaleOutcome>(std::move(*refusal));
    const std::int32_t scaleDivision = StrToInt(input.scaleDivisionText);
    return FrameOutcome<SaveInScaleOutcome>(
        CheckParameters({divisions, scaleDivision, input.decimalPoint, input.adcShift}));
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
        return LogOnly<SaveZeroOutcome>("Not valid zero value");
    SaveZeroOutcome outcome;
    outcome.zeroValue = StrToInt(cal0Text);
    return outcome;
}

CalculateOutcome Calculate(const CalculateInput &input)
{
    if (input.weightText.empty())
        return LogOnly<CalculateOutcome>("Enter calibration weight...");
    if (input.divisionsText.empty())
        return LogOnly<CalculateOutcome>("Please enter number of divisions or load old calibration!");
    if (input.scaleDivisionText.empty())
        return LogOnly<CalculateOutcome>(
            "Enter scale division value, otherwise i cannot calculate the swing");
    if (auto refusal = RefuseReading(input.reading))
        return LogOnly<CalculateOutcome>(std::move(*refusal));
    if (!input.zeroShownIsCaptured)
        return LogOnly<CalculateOutcome>(kZeroNotCaptured);

    const std::int32_t weight = StrToInt(input.weightText);
    if (input.readingText.empty())
        return {};
    const std::int32_t reading = StrToInt(input.readingText);
    if (auto refusal = RefuseLoad(reading, input.zeroValue))
        return LogOnly<CalculateOutcome>(std::move(*refusal));

    // The window has always read S, divided by it, and only then read D: a scale division of 0
    // stops before D is read, a weight below one scale division after.
    const std::int32_t scaleDivision = StrToInt(input.scaleDivisionText);
    CheckedDiv(weight, scaleDivision);
    const std::int32_t divisions = StrToInt(input.divisionsText);
    // The load was refused above, so the swing comes back or DivisionByZeroError is raised.
    const std::int32_t swing =
        std::get<std::int32_t>(ComputeSwing({input.zeroValue, reading, divisions, scaleDivision, weight}));
    CalculateOutcome outcome;
    outcome.swing = SwingResult{swing, SwingLabel(swing)};
    return outcome;
}

SaveCalibrationOutcome SaveCalibration(const SaveCalibrationInput &input)
{
    if (!input.portOpen)
        return LogOnly<SaveCalibrationOutcome>(kPortClosed);
    if (!input.zeroShownIsCaptured)
        return LogOnly<SaveCalibrationOutcome>(kZeroNotCaptured);

    std::int32_t swing = input.swingValue;
    std::optional<std::int32_t> manualSwing;
    if (input.manualSwing) {
        swing = input.manualSwingText.empty() ? 0 : StrToInt(input.manualSwingText);
        manualSwing = swing;
    }
    SaveCalibrationOutcome outcome =
        FrameOutcome<SaveCalibrationOutcome>(CheckCalibration(swing, input.zeroValue));
    outcome.swingValue = manualSwing;
    return outcome;
}

} // namespace tarvik::calibration
