/*
 * Tracks two byte counts: the waiting commands' total and the size of the one under way.
 * startNext() moves a command's size from the first to the second, and finishCurrent() or clear()
 * must follow before it hands out another.
 */
#include "link/output_queue.h"

#include <algorithm>

namespace tarvik::link {

bool OutputQueue::push(const QByteArray &command, CommandKind kind)
{
    if (command.isEmpty())
        return true;
    // With 2000 bytes pending, 48 more fit and 49 are refused.
    if (command.size() > kCapacity - pendingBytes())
        return false;
    m_waiting.push_back({command, kind});
    m_waitingBytes += command.size();
    return true;
}

std::optional<QByteArray> OutputQueue::startNext()
{
    if (hasCurrent() || m_waiting.empty())
        return std::nullopt;
    QByteArray bytes = std::move(m_waiting.front().bytes);
    m_waiting.pop_front();
    m_waitingBytes -= bytes.size();
    m_currentSize = bytes.size();
    return bytes;
}

void OutputQueue::finishCurrent()
{
    m_currentSize = 0;
}

void OutputQueue::dropWaitingPolls()
{
    std::erase_if(m_waiting, [this](const Entry &entry) {
        if (entry.kind != CommandKind::Poll)
            return false;
        // The total must shrink with each dropped poll, or push() would refuse commands that fit.
        m_waitingBytes -= entry.bytes.size();
        return true;
    });
}

void OutputQueue::clear()
{
    m_waiting.clear();
    m_waitingBytes = 0;
    m_currentSize = 0;
}

} // namespace tarvik::link
