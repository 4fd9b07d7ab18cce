#include "protocol/reply_text.h"

namespace tarvik::protocol {

std::string FormatMeasurement(const Measurement &measurement)
{
    const std::string digits = std::to_string(measurement.value);
    return measurement.negative ? "-" + digits : digits;
}

std::string CounterLogLine(std::int32_t count)
{
    return "Credits counted: " + std::to_string(count);
}

std::vector<std::string> ParameterLogLines(const ScaleParameters &parameters)
{
    return {
        "Current scale parameters: ",
        "Number of scale divisions: " + std::to_string(parameters.divisions),
        "Scale value, gr. : " + std::to_string(parameters.scaleDivision),
        "ADC zero value: " + std::to_string(parameters.adcZero),
        "Swing in ADC divisions: " + std::to_string(parameters.swing),
    };
}

} // namespace tarvik::protocol
