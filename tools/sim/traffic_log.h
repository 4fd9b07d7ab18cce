#pragma once
// The simulator's log lines: local time with milliseconds, a short tag, then the bytes in
// hexadecimal and what the controller made of them, e.g.
//   14:03:07.412 recv CS1? 43 53 31 3F (ADC 18000)
//   14:03:07.413 send 53 31 2B 46 50

#include "controller.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvik::sim {

// "43 53 31 3F"
std::string hexBytes(std::span<const std::uint8_t> bytes);

// "HH:MM:SS.mmm" in local time.
std::string timestamp(std::chrono::system_clock::time_point when);

// The timestamp, a space, the text.
std::string logLine(std::chrono::system_clock::time_point when, std::string_view text);

// The text of the line for what the controller did with received bytes.
std::string describeEvent(const ControllerEvent &event);

} // namespace tarvik::sim
