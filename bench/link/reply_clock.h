#pragma once
// When each reply finished leaving the simulator. PtySimulator logs "send <bytes>" from its
// server thread right after the write that put a reply's last byte on the pseudo-terminal; this
// clock is its log sink and notes steady_clock::now() at that call, a few microseconds after the
// write. Thread-safe: the simulator writes, the benchmark reads at the end.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tarvik::bench {

class ReplyClock {
public:
    using Clock = std::chrono::steady_clock;

    // Notes the time when the line reports a reply sent; other lines are ignored.
    void onLogLine(const std::string &line);
    std::vector<Clock::time_point> sentTimes() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_sent;
};

} // namespace tarvik::bench
