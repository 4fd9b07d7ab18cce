#pragma once
// The texts the window shows for decoded replies.

#include "protocol/reply_decoder.h"

#include <string>
#include <vector>

namespace tarvik::protocol {

// The whole signed integer: digits only, with "-" in front for a negative sign.
std::string FormatMeasurement(const Measurement &measurement);

// "Credits counted: " and the count.
std::string CounterLogLine(std::int32_t count);

// The header line, then one line for each of the four stored parameters.
std::vector<std::string> ParameterLogLines(const ScaleParameters &parameters);

} // namespace tarvik::protocol
