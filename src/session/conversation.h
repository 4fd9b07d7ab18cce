#pragma once
// A conversation with the controller over an open ControllerSession, as asynchronous requests: send
// a command (after letting a poll's reply land), the next reading, the parameters ("E"), the
// counter ("RC"), a stable reading, or any condition a caller waits for. Each is a Task that ends
// in its result or throws a Failure; none blocks or nests an event loop: a waiting task is resumed
// from the event loop when a reply, a failure, a cancel, a recheck() or its deadline comes. Every
// wait ends early, with the failure, once the link has failed, the trace could not be written or
// the conversation was cancelled; only untilEvenIfEnded() waits on through a cancel, for the steps
// that must run however a procedure ends. One wait at a time: a procedure is a sequence. A front
// end that can wait for a pulled adapter to come back turns a failed link into a pause instead
// (setPauseOnLinkLoss).

#include "link/controller_session.h"
#include "link/stability_rule.h"
#include "session/clock.h"
#include "session/failure.h"
#include "session/line_traffic.h"
#include "session/task.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tarvik::session {

// "COM1 (/dev/ttyS0)": the port as typed, with the device it names where that differs.
QString PortText(const link::ControllerSession &session);

class Conversation : public QObject {
    Q_OBJECT
public:
    // The session's readings are stamped by `clock` from now on. `line` is the link beneath the
    // session. The first wait after the session opens polls at once.
    Conversation(link::ControllerSession &session, LineTraffic &line, Clock &clock,
                 std::chrono::milliseconds replyTimeout, QObject *parent = nullptr);
    ~Conversation() override;

    TimePoint now() const { return m_clock.now(); }
    Clock &clock() { return m_clock; }
    link::ControllerSession &session() { return m_session; }
    std::chrono::milliseconds replyTimeout() const { return m_replyTimeout; }
    // A line of the trace.
    void note(const QString &text) { m_line.note(text); }

    // The send discipline; a link failure closes the session (LinkFailure).
    Task<> send(QByteArray command);
    Task<> send(std::string_view command);
    // The first reading after `after` (of that kind, when one is given). The waits for an answer
    // end with LinkFailure when the reply time-out passes first, in a message that names the port
    // and says whether bytes came that made no reply, or nothing at all.
    Task<link::Reading> nextReading(TimePoint after,
                                    std::optional<protocol::ReadingKind> kind = std::nullopt);
    // Sends "E" and gives the parameters the controller answers, the poll held meanwhile.
    Task<protocol::ScaleParameters> requestParameters();
    // Sends "RC" and gives the counter.
    Task<std::int32_t> requestCount();
    // Until the readings of that kind are stable by the rule, counting only from `changedAt`;
    // Refused naming the last spread when that takes longer than `timeout`.
    Task<link::Reading> waitStable(protocol::ReadingKind kind, link::StabilityRule rule, TimePoint changedAt,
                                   std::chrono::milliseconds timeout);
    // Until `done` holds: true, or false once `timeout` has passed first.
    Task<bool> until(std::function<bool()> done, std::chrono::milliseconds timeout);
    // The same, but neither a cancel nor the trace's failure ends it, and nothing is thrown: a link
    // failure (the session closed) ends it with false.
    Task<bool> untilEvenIfEnded(std::function<bool()> done, std::chrono::milliseconds timeout);

    // Something a wait looks at has changed outside the session (an answer came).
    void recheck();
    // Ends the wait in progress and every wait after it with Failure(why, message), but for
    // untilEvenIfEnded(). The first cancel holds.
    void cancel(FailureKind why, const QString &message);
    // What ends every wait now: a failed link, a failed trace, a cancel; empty while none has.
    std::optional<Failure> endedBy() const;
    QString portText() const { return PortText(m_session); }

    // Off (the default): a failed link ends every wait with LinkFailure. On: it pauses the
    // conversation instead, until the session is opened again (ControllerSession::open on the same
    // session): the wait in progress goes on waiting, its time-out held and started again from the
    // reopen, which polls at once; a send waits for the reopen; a request whose answer went with
    // the line asks again. A cancel or endPause() still ends everything at once, and
    // untilEvenIfEnded() still ends with false while the session is closed. A write that fails
    // during a send ends with LinkFailure whatever the setting: the command may have reached the
    // controller or not. Turned off during a pause, it ends the pause as endPause() would.
    void setPauseOnLinkLoss(bool on);
    bool pausesOnLinkLoss() const { return m_pauseOnLinkLoss; }
    // From a link failure, with the pause on, until the session opens again or endPause().
    bool isPaused() const { return m_pausedBy.has_value(); }
    // Gives up on the link's return: the pause becomes the end of every wait, LinkFailure with
    // `why`. Does nothing when not paused.
    void endPause(const QString &why);

signals:
    // The link failed with the pause on; `message` is the link's own.
    void paused(const QString &message);
    // The session opened again after a pause: the waits go on.
    void resumed();

private:
    struct Wait;
    struct Waiter {
        Wait *wait = nullptr;
        std::coroutine_handle<> handle;
    };

    Task<bool> wait(std::function<bool()> done, std::chrono::milliseconds timeout, bool endedStops);
    Task<> untilResumed();
    void pause(const QString &message);
    void resume();
    bool over(const Wait &wait) const;
    void park(Wait &wait, std::coroutine_handle<> handle);
    void check();
    void throwIfEnded() const;
    Task<> letPollReplyLand();
    Task<> request(std::string_view command, std::function<bool()> answered, QString what);
    void pollIfFirstWait();
    [[noreturn]] void noReply(const QString &what, qint64 receivedBefore) const;

    link::ControllerSession &m_session;
    LineTraffic &m_line;
    Clock &m_clock;
    std::chrono::milliseconds m_replyTimeout;
    std::optional<QString> m_linkFailure;
    std::optional<Failure> m_cancelled;
    std::optional<protocol::ScaleParameters> m_parameters;
    std::optional<std::int32_t> m_count;
    std::optional<TimePoint> m_lastReplyAt; // when the last reply ended, shown or dropped
    bool m_pollAtOnce = false;              // from the open until the first send or wait
    bool m_pauseOnLinkLoss = false;
    std::optional<QString> m_pausedBy; // the link's failure, while paused
    int m_pauses = 0;                  // how many pauses began: a wait that a pause cut short asks again
    Waiter m_waiter;
    std::unique_ptr<Alarm> m_deadline;
};

} // namespace tarvik::session
