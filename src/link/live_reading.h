#pragma once
// What the live reading is worth at this moment: its kind, whether the controller still confirms it
// and whether it has settled. A reading that stopped changing because the controller went quiet, or
// that is a weight where an ADC value is meant, looks as confident on screen as a fresh one; the
// window greys the first, says both in its status bar, and the calibration buttons refuse them.

#include "link/controller_session.h"
#include "link/stability_rule.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tarvik::link {

struct LiveReading {
    bool linkOpen = false;
    std::optional<protocol::ReadingKind> kind; // of the last reading received, if any
    bool current = false;            // the link is open and the last reading is recent enough
    Steadiness steadiness = Steadiness::Settling;
    std::int64_t halfSpread = 0; // the N of "Moving ±N": half the spread, rounded up
};

// About three polls: one lost reply is no reason to distrust the reading, three are.
inline constexpr std::chrono::milliseconds kNoReplyAfter{1000};

// `spread` is the session's spread over rule.window; readings of another kind are not in it, so a
// mode switch starts settling afresh.
LiveReading AssessLiveReading(bool linkOpen, const std::optional<Reading> &last, const std::optional<Spread> &spread,
                              std::chrono::steady_clock::time_point now, const StabilityRule &rule = {});
LiveReading AssessLiveReading(const ControllerSession &session, const StabilityRule &rule = {});

// Status panel 1: nothing while the link is closed, "No reply" when the reading is not current,
// otherwise the kind and "Stable", "Moving ±N" or "Settling" (too few readings yet to tell).
QString LiveReadingText(const LiveReading &live);

} // namespace tarvik::link
