#pragma once
// The ASCII commands of the controller: raw bytes, no terminator.

#include <string_view>

namespace tarvik::protocol::command {

inline constexpr std::string_view kPoll = "CS1?";        // current measurement
inline constexpr std::string_view kWeightMode = "G1";    // switch to weight mode
inline constexpr std::string_view kAdcMode = "G2";       // switch to ADC mode
inline constexpr std::string_view kZero = "T1";          // zero the weight
inline constexpr std::string_view kReadCounter = "RC";   // counter of weighings
inline constexpr std::string_view kReadParameters = "E"; // stored calibration parameters

} // namespace tarvik::protocol::command
