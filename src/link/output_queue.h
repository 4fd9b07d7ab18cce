#pragma once
// The link's output as whole commands. One command at a time is under way: handed to the port and
// not yet drained from it. The others wait here, and only waiting polls can be discarded, so the
// controller never sees a command cut short and never loses a user's command.

#include "link/serial_link.h"

#include <QByteArray>

#include <deque>
#include <optional>

namespace tarvik::link {

class OutputQueue {
public:
    // Bytes that may be pending at once, the one under way included (the driver buffer it mirrors).
    static constexpr qsizetype kCapacity = 2048;

    // Appends the command; false, and nothing appended, when it would not fit. An empty command
    // has nothing to send and is accepted without being queued.
    bool push(const QByteArray &command, CommandKind kind);

    // When nothing is under way, takes the next waiting command and makes it the one under way.
    std::optional<QByteArray> startNext();
    // The command under way has drained.
    void finishCurrent();
    bool hasCurrent() const { return m_currentSize > 0; }

    // Drops the polls that are waiting; user commands and the command under way stay.
    void dropWaitingPolls();
    void clear();

    qsizetype pendingBytes() const { return m_waitingBytes + m_currentSize; }
    qsizetype waitingCount() const { return static_cast<qsizetype>(m_waiting.size()); }

private:
    struct Entry {
        QByteArray bytes;
        CommandKind kind;
    };

    std::deque<Entry> m_waiting;
    qsizetype m_waitingBytes = 0;
    qsizetype m_currentSize = 0;
};

} // namespace tarvik::link
