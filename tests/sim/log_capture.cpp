/*
 * Stores log lines under a mutex and wakes waiting tests through a condition variable, so one
 * thread may log while another waits.
 */
#include "log_capture.h"

#include <algorithm>

namespace tarvik::sim::test {

std::function<void(const std::string &)> LogCapture::sink()
{
    return [this](const std::string &line) {
        {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        }
        m_added.notify_all();
    };
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LogCapture::waitFor(const std::string &text, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The predicate searches the stored lines before it first waits, so a line logged earlier
    // counts too.
    return m_added.wait_for(lock, timeout, [&] {
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    });
}

} // namespace tarvik::sim::test
