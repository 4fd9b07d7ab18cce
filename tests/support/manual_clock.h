#pragma once
// A clock a test moves by hand: what a conversation waits with, so that a deadline or a stable
// reading's window passes in an instant. advance() wakes, in their order, the alarms that fall due.

#include "session/clock.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tarvik {

class ManualClock : public session::Clock {
public:
    session::TimePoint now() const override { return m_now; }

    std::unique_ptr<session::Alarm> wakeAt(session::TimePoint at, std::function<void()> wake) override
    {
        auto entry = std::make_shared<Entry>(Entry{at, std::move(wake), true});
        m_entries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    // Moves the time on, waking each alarm due by then at its own time.
    void advance(std::chrono::milliseconds by)
    {
        const session::TimePoint until = m_now + by;
        for (;;) {
            std::erase_if(m_entries, [](const std::shared_ptr<Entry> &entry) { return !entry->armed; });
            auto due = std::min_element(m_entries.begin(), m_entries.end(),
                                        [](const auto &a, const auto &b) { return a->at < b->at; });
            if (due == m_entries.end() || (*due)->at > until)
                break;
            const std::shared_ptr<Entry> entry = *due;
            m_now = std::max(m_now, entry->at);
            entry->armed = false;
            entry->wake();
        }
        m_now = until;
    }

    // Alarms still to come.
    std::size_t pending() const
    {
        return static_cast<std::size_t>(
            std::count_if(m_entries.begin(), m_entries.end(), [](const auto &entry) { return entry->armed; }));
    }

private:
    struct Entry {
        session::TimePoint at;
        std::function<void()> wake;
        bool armed;
    };
    struct Handle : session::Alarm {
        explicit Handle(std::shared_ptr<Entry> entry) : entry(std::move(entry)) {}
        ~Handle() override { entry->armed = false; }
        std::shared_ptr<Entry> entry;
    };

    session::TimePoint m_now{std::chrono::hours(1)};
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace tarvik
