#pragma once
// Where the trace of a line goes: one line per note, and the bytes sent and received. A sink that
// could not write a line says why from then on, and the conversation ends on it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarvik::session {

class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void note(const QString &text) = 0;
    // `direction` is "send" or "recv".
    virtual void bytes(const char *direction, const QByteArray &bytes) = 0;
    // Why a line could not be written, once one failed.
    virtual std::optional<QString> failure() const = 0;
};

} // namespace tarvik::session
