#pragma once
// How a conversation with the controller, or a procedure on it, ends when it does not end well: a
// kind that says what happened, for a front end to turn into its own words or exit status, and a
// message a technician can act on.

#include <QString>

#include <stdexcept>

namespace tarvik::session {

enum class FailureKind {
    Refused,         // a check refused a value or a reading (an unstable one too): nothing was written
    Unanswered,      // the technician's side ended before it answered a question
    LinkFailure,     // the port could not be opened, the link failed, or the controller stayed silent
    WrittenRestored, // a calibration was written, failed its check, and what was found is back
    RestoreFailed,   // likewise, but putting back what was found failed too
    ReadBackDiffers, // what the controller reads back differs from what was written
    LogFailed,       // the trace of the line could not be written: nothing more is sent without it
    Interrupted,     // cancelled by the technician
    OutputFailed,    // the front end could no longer show what happens
};

class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind)
    {
    }
    Failure(FailureKind kind, const std::string &message) : std::runtime_error(message), m_kind(kind) {}
    FailureKind kind() const { return m_kind; }
    QString message() const { return QString::fromStdString(what()); }

private:
    FailureKind m_kind;
};

} // namespace tarvik::session
