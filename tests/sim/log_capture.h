#pragma once
// Collects the simulator's log lines in a test instead of printing them, and waits for one.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tarvik::sim::test {

class LogCapture {
public:
    // A sink for SimulatorOptions::log; it must not outlive this object.
    std::function<void(const std::string &)> sink();

    std::vector<std::string> lines() const;
    // True once a line containing the text has been logged.
    bool waitFor(const std::string &text, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_added;
    std::vector<std::string> m_lines;
};

} // namespace tarvik::sim::test
