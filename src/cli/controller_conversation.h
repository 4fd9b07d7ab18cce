#pragma once
// The command line's side of a ControllerSession: sends a command, then waits, running the event
// loop, for what the controller says back (the next reading, the counter, the parameters), for a
// stable reading, or for the technician's answer. Every wait ends early when the link fails or the
// user interrupts, or when the --log can no longer be written; the command then ends with the
// matching exit status through CommandFailure.

#include "answer_source.h"
#include "interrupt_watcher.h"
#include "line_choice.h"
#include "link/controller_session.h"
#include "link/stability_rule.h"
#include "recording_link.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace tarvik::cli {

class ControllerConversation : public QObject {
    Q_OBJECT
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `line` is the session's link: its count of received bytes tells a silent controller from a
    // garbled line, and its record gets the questions, the answers and the decoded values.
    ControllerConversation(ControllerSession &session, RecordingLink &line, AnswerSource &answers,
                           InterruptWatcher &interrupts, std::chrono::milliseconds replyTimeout,
                           QObject *parent = nullptr);

    // Opens the session; CommandFailure with status 3, the port first: "PORT: no such port",
    // "PORT: This serial port is already in use!" (another program holds it), "PORT: cannot open:
    // CAUSE" (the probe's cause), or "PORT: cannot open with LINE SETTINGS: LINK ERROR".
    void open(const LineTexts &texts);
    // The send discipline; a link failure closes the session and ends the command (status 3).
    void send(const QByteArray &command);
    void send(std::string_view command);

    // The waits below end with status 3 when the reply time-out passes first, in a message that
    // names the port and says whether bytes came that made no reply, or nothing at all. The first
    // wait for a reading after the open polls at once instead of at the first tick.

    // The first reading after `after` (of that kind, when one is given).
    Reading nextReading(TimePoint after, std::optional<ReadingKind> kind = std::nullopt);
    // Sends "E" and returns the parameters the controller answers.
    ScaleParameters requestParameters();
    // Sends "RC" and returns the counter.
    std::int32_t requestCount();
    // Waits until the readings of that kind are stable by the rule, counting only from `changedAt`;
    // CommandFailure (status 1) naming the last spread when that takes longer than `timeout`.
    Reading waitStable(ReadingKind kind, const StabilityRule &rule, TimePoint changedAt,
                       std::chrono::seconds timeout);
    // Waits for one answer line; CommandFailure (status 2) when standard input ends first.
    QByteArray ask(const QString &question, const std::function<void(const QString &)> &show);
    // Runs the event loop until interrupted (status 130) or the link fails; `onReading` sees every
    // reading, and what it throws ends the watch. CommandFailure (status 3) when no reading comes
    // within the reply time-out.
    void watch(const std::function<void(const Reading &)> &onReading);

    static TimePoint now() { return std::chrono::steady_clock::now(); }
    ControllerSession &session() { return m_session; }

private:
    // Runs the event loop until done() holds, re-checking on every reply, answer and interrupt.
    // False when the time-out passed first.
    bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);
    void linkFailed(const QString &message);
    // CommandFailure (RecordFailed) once a line of the --log could not be written.
    void throwIfLogFailed() const;
    void pollIfFirstWait();
    void letPollReplyLand();
    // Sends a command that the controller answers, holding the poll until `answered` holds, so that
    // no poll's reply follows the answer into the same read; `what` names it when none comes.
    void request(std::string_view command, const std::function<bool()> &answered, const QString &what);
    // "no WHAT from the controller on PORT within N ms: ...", status 3.
    [[noreturn]] void noReply(const QString &what, qint64 receivedBefore) const;
    QString portText() const;

    ControllerSession &m_session;
    RecordingLink &m_line;
    AnswerSource &m_answers;
    InterruptWatcher &m_interrupts;
    std::chrono::milliseconds m_replyTimeout;
    std::optional<QString> m_failure;
    std::optional<ScaleParameters> m_parameters;
    std::optional<std::int32_t> m_count;
    std::optional<TimePoint> m_lastReplyAt; // when the last reply ended, shown or dropped
    bool m_pollAtOnce = false;              // from the open until the first send or wait
    std::exception_ptr m_callbackFailure;   // thrown by a callback inside the event loop
};

} // namespace tarvik::cli
