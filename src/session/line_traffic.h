#pragma once
// What a conversation needs to know of the line beneath the session, beyond what the session
// decodes: how many bytes came at all (a silent controller is told from a garbled line), when the
// last poll left (its reply is let in before a command), and a trace of the conversation, whose
// failure ends it.

#include "session/clock.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tarvik::session {

class LineTraffic {
public:
    virtual ~LineTraffic() = default;
    // Every byte read since the start, whatever became of it.
    virtual qint64 bytesReceived() const = 0;
    // When the last poll was handed to the line, by the conversation's clock; empty before the first.
    virtual std::optional<TimePoint> lastPollWritten() const = 0;
    // A line of the trace, when there is one.
    virtual void note(const QString &text) = 0;
    // Why the trace could not be written, once a line of it failed.
    virtual std::optional<QString> traceFailure() const = 0;
};

} // namespace tarvik::session
