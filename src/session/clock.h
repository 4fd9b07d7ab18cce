#pragma once
// The one time source of a conversation with the controller: what the readings are stamped with,
// what a deadline is measured by and what wakes a wait that found nothing. The programs run on the
// steady clock; tests run on one they move by hand, so that no test waits for a deadline.

#include <chrono>
#include <functional>
#include <memory>

namespace tarvik::session {

using TimePoint = std::chrono::steady_clock::time_point;

// A call a clock will make; destroying it first drops the call.
class Alarm {
public:
    virtual ~Alarm() = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Calls `wake` from the event loop once now() has reached `at`, never before.
    virtual std::unique_ptr<Alarm> wakeAt(TimePoint at, std::function<void()> wake) = 0;
};

// The steady clock, woken by Qt's timers.
class SteadyClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::unique_ptr<Alarm> wakeAt(TimePoint at, std::function<void()> wake) override;
};

} // namespace tarvik::session
