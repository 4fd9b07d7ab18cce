/*
 * Picks the send times out of the simulator's log lines and hands them out as a copy, both under
 * one mutex.
 */
#include "reply_clock.h"

#include <string_view>

namespace tarvik::bench {

void ReplyClock::onLogLine(const std::string &line)
{
    // Taken before parsing and locking, so that neither delays the noted time.
    const Clock::time_point now = Clock::now();
    // "HH:MM:SS.mmm send 53 31 ..."
    const std::string_view text(line);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos || text.substr(space + 1, 5) != "send ")
        return;
    const std::lock_guard lock(m_mutex);
    m_sent.push_back(now);
}

std::vector<ReplyClock::Clock::time_point> ReplyClock::sentTimes() const
{
    const std::lock_guard lock(m_mutex);
    return m_sent;
}

} // namespace tarvik::bench
