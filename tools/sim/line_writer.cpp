/*
 * Sends queued pieces through a descriptor at the speed of a serial line, without ever sleeping.
 * Pieces are stamped on queueing, and a flush works from the head of the queue until a byte is not
 * yet due, the descriptor takes no more or a write fails. The two times kept between flushes make
 * a later piece wait for the earlier one's gap and for the line to be free.
 */
#include "line_writer.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace tarvik::sim {

void LineWriter::queue(Piece piece, Clock::time_point now)
{
    Pending pending;
    pending.piece = std::move(piece);
    pending.queuedAt = now;
    m_queue.push_back(std::move(pending));
}

LineWriter::FlushResult LineWriter::flush(int fd, std::chrono::nanoseconds byteDuration,
                                          Clock::time_point now)
{
    FlushResult result;
    const bool paced = byteDuration > std::chrono::nanoseconds::zero();
    while (!m_queue.empty()) {
        Pending &head = m_queue.front();
        if (!head.started) {
            // The gap counts from the end of the previous piece, so a piece queued long after that
            // does not wait again.
            const Clock::time_point ready = std::max(head.queuedAt, m_lastDone + head.piece.gapBefore);
            head.due = paced ? std::max(ready, m_busyUntil) + byteDuration : ready;
            head.started = true;
        }
        if (now < head.due) {
            result.wakeAt = head.due;
            break;
        }
        const std::size_t remaining = head.piece.bytes.size() - head.sent;
        std::size_t count = remaining;
        if (paced) {
            // Catch up with bytes whose time has passed while we were not woken.
            const auto late = static_cast<std::size_t>((now - head.due) / byteDuration);
            // At 1 ms a byte, waking 3.5 ms after the due time gives late = 3, so 4 bytes go out.
            count = std::min(remaining, late + 1);
        }
        ssize_t written = 0;
        if (count > 0) {
            written = ::write(fd, head.piece.bytes.data() + head.sent, count);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    result.waitWritable = true;
                else
                    result.error = errno;
                break;
            }
        }
        head.sent += static_cast<std::size_t>(written);
        if (paced) {
            head.due += written * byteDuration;
            // due is now the end of the next byte, so one byte time earlier is when the last
            // written byte ended.
            m_busyUntil = head.due - byteDuration;
        }
        if (head.sent == head.piece.bytes.size()) {
            m_lastDone = paced ? m_busyUntil : now;
            result.finished.push_back(std::move(head.piece));
            m_queue.pop_front();
            continue;
        }
        if (static_cast<std::size_t>(written) < count) {
            result.waitWritable = true;
            break;
        }
    }
    return result;
}

std::size_t LineWriter::drop()
{
    std::size_t bytes = 0;
    for (const Pending &pending : m_queue)
        bytes += pending.piece.bytes.size() - pending.sent;
    m_queue.clear();
    return bytes;
}

} // namespace tarvik::sim
