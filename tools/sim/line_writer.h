#pragma once
// The simulator's sending side: a queue of pieces that leave through a non-blocking descriptor at
// the pace of the line. Without a line speed a piece is written whole as soon as it is due; with
// one, each byte is written when it would have finished arriving on a real line, so a reader sees
// a reply trickle in over several reads. The owner polls and calls flush() again by wakeAt.

#include "bytes.h"

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

namespace tarvik::sim {

class LineWriter {
public:
    using Clock = std::chrono::steady_clock;

    struct Piece {
        Bytes bytes;
        std::chrono::milliseconds gapBefore{0}; // pause after the previous piece has gone
        std::optional<Bytes> reply;             // the whole reply, on its last piece
        bool garbage = false;                   // noise put on the line on purpose
    };

    struct FlushResult {
        std::vector<Piece> finished;             // pieces completely written, in order
        std::optional<Clock::time_point> wakeAt; // when the next byte is due
        bool waitWritable = false;               // the descriptor is full; poll for POLLOUT
        int error = 0;                           // errno of a failed write; the queue is kept
    };

    void queue(Piece piece, Clock::time_point now);
    FlushResult flush(int fd, std::chrono::nanoseconds byteDuration, Clock::time_point now);

    // Forgets everything not yet written; returns how many bytes that was.
    std::size_t drop();
    bool empty() const { return m_queue.empty(); }

private:
    struct Pending {
        Piece piece;
        Clock::time_point queuedAt;
        std::size_t sent = 0;
        bool started = false;
        Clock::time_point due; // when the next byte of this piece may be written
    };

    std::deque<Pending> m_queue;
    Clock::time_point m_lastDone{};  // when the previous piece finished
    Clock::time_point m_busyUntil{}; // when the last written byte finished its time on the line
};

} // namespace tarvik::sim
