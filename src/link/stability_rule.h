#pragma once
// When a reading counts as stable. A calibration taken while the platform still swings (a weight
// just put down, a draught, a hand on the table) writes a wrong zero or swing that only shows later
// under test weights, so the zero and the weight are captured only once the readings have settled:
// over the last `window` (2 s, six polls at the window's rhythm) at least `minReadings` readings
// of one kind arrived, and their spread (highest minus lowest) is at most `maxSpread` counts. The
// minimum keeps a single reading, whose spread is always 0, from passing as stable.

#include "link/controller_session.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarvik::link {

struct StabilityRule {
    std::int64_t maxSpread = 5;
    std::size_t minReadings = 4;
    std::chrono::milliseconds window{2000};
};

enum class Steadiness {
    Settling, // too few readings yet, or the window has not passed since the platform changed
    Moving,   // enough readings, spread too wide
    Stable,
};

// `spread` is the session's spread over rule.window (nullopt: no reading). `sinceChange` is the time since
// the platform was last changed (the technician's answer, a mode switch): until a whole window has passed,
// the window still holds readings of before.
Steadiness Judge(const StabilityRule &rule, const std::optional<Spread> &spread,
                 std::chrono::milliseconds sinceChange);

const char *SteadinessName(Steadiness steadiness); // "settling", "moving", "stable"

} // namespace tarvik::link
