#include "calibration/calibration_checks.h"

#include "protocol/core_error.h"
#include "protocol/frames.h"
#include "protocol/int_convert.h"

#include <cstdlib>
#include <limits>

namespace tarvik::calibration {

using protocol::BuildCalibrationFrame;
using protocol::BuildParametersFrame;
using protocol::Bytes;
using protocol::CheckedDiv;
using protocol::DivisionByZeroError;

namespace {

constexpr std::int32_t kMaxDivisions = 60000;
constexpr std::int32_t kMaxScaleDivision = 20000;
constexpr std::int64_t kMaxWord = 65535;
constexpr const char *kNoLoad = "Put entered weight on the scale platform";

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
std::int32_t SwingFromDifference(std::int64_t difference, std::int64_t divisions, std::int64_t scaleDivision,
                                 std::int64_t weight)
{
    const std::int64_t partial = difference * divisions;
    const bool negative = ((partial < 0) != (scaleDivision < 0)) != (weight < 0);
    if (scaleDivision != 0 &&
        std::llabs(partial) > std::numeric_limits<std::int64_t>::max() / std::llabs(scaleDivision))
        return negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    return SaturateToInt32(DivideRounded(partial * scaleDivision, weight));
}

// A value above its limit first, then a negative one.
std::optional<std::string> RefuseOutside(std::int32_t value, std::int32_t limit, const char *tooLarge,
                                         const char *negative)
{
    if (value > limit)
        return tooLarge;
    if (value < 0)
        return negative;
    return std::nullopt;
}

} // namespace

std::optional<std::string> RefuseDivisions(std::int32_t divisions)
{
    return RefuseOutside(divisions, kMaxDivisions, "The divisions can not exceed 60 000",
                         "The divisions can not be negative");
}

std::optional<std::string> RefuseScaleDivision(std::int32_t scaleDivision)
{
    return RefuseOutside(scaleDivision, kMaxScaleDivision, "The scale division can not exceed 20 kg",
                         "The scale division can not be negative");
}

CheckResult<Bytes> CheckParameters(const ScaleParameterValues &parameters)
{
    if (auto refusal = RefuseDivisions(parameters.divisions))
        return Refusal{std::move(*refusal)};
    if (auto refusal = RefuseScaleDivision(parameters.scaleDivision))
        return Refusal{std::move(*refusal)};
    return BuildParametersFrame(parameters.divisions, parameters.scaleDivision, parameters.decimalPoint,
                                parameters.adcShift);
}

std::optional<std::string> RefuseLoad(std::int32_t reading, std::int32_t zero)
{
    if (reading <= zero)
        return kNoLoad;
    return std::nullopt;
}

void CheckCalibrationWeight(std::int32_t weight, std::int32_t scaleDivision)
{
    // K = W div S, the weight in whole scale divisions, does not enter the swing (it would
    // truncate it); it only tells a calibration weight from none.
    if (CheckedDiv(weight, scaleDivision) == 0)
        throw DivisionByZeroError();
}

CheckResult<std::int32_t> ComputeSwing(const SwingInput &input)
{
    if (auto refusal = RefuseLoad(input.reading, input.zero))
        return Refusal{std::move(*refusal)};
    CheckCalibrationWeight(input.weight, input.scaleDivision);
    return SwingFromDifference(std::int64_t{input.reading} - input.zero, input.divisions, input.scaleDivision,
                               input.weight);
}

std::optional<std::string> RefusePlan(const CalibrationPlan &plan)
{
    CheckCalibrationWeight(plan.weight, plan.scaleDivision);
    if (plan.weight <= 0)
        return "The calibration weight must be more than 0 g, not " + std::to_string(plan.weight) + " g";
    const std::int64_t capacity = std::int64_t{plan.divisions} * plan.scaleDivision;
    if (plan.weight > capacity) {
        return "The calibration weight of " + std::to_string(plan.weight) +
               " g is above the scale's capacity of " + std::to_string(capacity) + " g (" +
               std::to_string(plan.divisions) + " divisions of " + std::to_string(plan.scaleDivision) + " g)";
    }
    if (plan.manualSwing)
        return RefuseSwing(*plan.manualSwing);
    return std::nullopt;
}

std::optional<std::string> RefuseAdcReading(std::int64_t reading, const std::string &what)
{
    if (reading >= kAdcLimit)
        return "The " + what + " ADC reading " + std::to_string(reading) +
               " is at the converter's limit: the load is beyond what it measures";
    if (reading < 0)
        return "The " + what + " ADC reading " + std::to_string(reading) +
               " is below 0: the load cell is not "
               "measuring";
    return std::nullopt;
}

std::int64_t MinimumLoadSpan(std::int32_t weight, std::int32_t scaleDivision)
{
    const std::int64_t division = scaleDivision < 1 ? 1 : scaleDivision;
    const std::int64_t spanned = std::int64_t{weight} / division;
    return spanned > kMinimumLoadCounts ? spanned : kMinimumLoadCounts;
}

std::optional<std::string> RefuseLoadSpan(std::int64_t zero, std::int64_t loaded, std::int32_t weight,
                                          std::int32_t scaleDivision)
{
    if (loaded <= zero)
        return kNoLoad;
    const std::int64_t minimum = MinimumLoadSpan(weight, scaleDivision);
    if (loaded - zero >= minimum)
        return std::nullopt;
    const std::int64_t span = loaded - zero;
    return "The reading with the weight on, " + std::to_string(loaded) + ", is " + std::to_string(span) +
           (span == 1 ? " count" : " counts") + " above the zero " + std::to_string(zero) + "; " +
           std::to_string(weight) + " g must give at least " + std::to_string(minimum) +
           " counts: is the weight on the platform?";
}

std::string SwingLabel(std::int32_t swing)
{
    return "Swing of scale: " + std::to_string(swing) + " divisions";
}

std::optional<std::string> RefuseSwing(std::int32_t swing)
{
    if (swing < 1 || swing > kMaxWord)
        return "Swing of scale is not correct...";
    return std::nullopt;
}

CheckResult<Bytes> CheckCalibration(std::int32_t swing, std::int32_t zero)
{
    // Both go out as 16-bit words; anything outside would reach the controller as other digits.
    if (auto refusal = RefuseSwing(swing))
        return Refusal{std::move(*refusal)};
    if (zero < 0 || zero > kMaxWord)
        return Refusal{"Zero value is not correct..."};
    return BuildCalibrationFrame(swing, zero);
}

} // namespace tarvik::calibration
