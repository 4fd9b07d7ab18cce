#include "session/conversation.h"

#include "link/port_names.h"
#include "protocol/commands.h"
#include "session/trace_text.h"
#include "settings/line_settings.h"

#include <utility>

namespace tarvik::session {

using link::ControllerSession;
using link::devicePathForPort;
using link::kNativePortNaming;
using link::LinkError;
using link::PortNaming;
using link::Reading;
using link::Spread;
using link::StabilityRule;
using link::Steadiness;
using protocol::DecodeResult;
using protocol::Discard;
using protocol::Measurement;
using protocol::ReadingKind;
using protocol::ReplyDecoder;
using protocol::ScaleParameters;

namespace {

QString KindName(ReadingKind kind)
{
    return kind == ReadingKind::Adc ? QStringLiteral("ADC") : QStringLiteral("weight");
}

QString DecodedText(const Measurement &measurement)
{
    return QStringLiteral("decoded %1 %2%3")
        .arg(KindName(measurement.kind),
             measurement.negative && measurement.value != 0 ? QStringLiteral("-") : QString())
        .arg(measurement.value);
}

QString DecodedText(const ScaleParameters &p)
{
    return QStringLiteral("decoded parameters: divisions %1, scale division %2, ADC zero %3, swing %4")
        .arg(p.divisions)
        .arg(p.scaleDivision)
        .arg(p.adcZero)
        .arg(p.swing);
}

} // namespace

struct Conversation::Wait {
    Conversation &conversation;
    const std::function<bool()> &done;
    std::chrono::milliseconds timeout;
    TimePoint deadline; // set again from the reopen after a pause
    bool endedStops;    // a cancel or a failed trace ends it; a failed link, unpaused, ends every wait

    bool await_ready() const { return conversation.over(*this); }
    void await_suspend(std::coroutine_handle<> handle) { conversation.park(*this, handle); }
    void await_resume() const {}
};

Conversation::Conversation(ControllerSession &session, LineTraffic &line, Clock &clock,
                           std::chrono::milliseconds replyTimeout, QObject *parent)
    : QObject(parent), m_session(session), m_line(line), m_clock(clock), m_replyTimeout(replyTimeout)
{
    m_session.setClock([&clock] { return clock.now(); });
    connect(&m_session, &ControllerSession::failed, this, [this](const QString &message) {
        if (m_pauseOnLinkLoss && !m_linkFailure) {
            pause(message);
            return;
        }
        m_linkFailure = message;
        check();
    });
    connect(&m_session, &ControllerSession::stateChanged, this, [this](bool open) {
        if (!open)
            return;
        m_pollAtOnce = true;
        if (isPaused())
            resume();
    });
    // A read that ends a reply, shown or dropped, discards; the first pieces of one do not.
    connect(&m_session, &ControllerSession::replyDecoded, this, [this](const DecodeResult &result) {
        if (result.discard != Discard::Nothing)
            m_lastReplyAt = now();
    });
    // Queued: the typed signals of the same reply come after replyDecoded, and are all seen first.
    connect(&m_session, &ControllerSession::replyDecoded, this, &Conversation::check, Qt::QueuedConnection);
    connect(&m_session, &ControllerSession::parametersReceived, this,
            [this](const ScaleParameters &parameters) {
                m_parameters = parameters;
                m_line.note(DecodedText(parameters));
            });
    connect(&m_session, &ControllerSession::countReceived, this, [this](std::int32_t count) {
        m_count = count;
        m_line.note(QStringLiteral("decoded counter %1").arg(count));
    });
    connect(&m_session, &ControllerSession::measurementReceived, this,
            [this](const Measurement &measurement) { m_line.note(DecodedText(measurement)); });
    connect(&m_session, &ControllerSession::textLineReceived, this, [this](const QByteArray &line) {
        m_line.note(QStringLiteral("decoded text line ") + TraceBytesText(line));
    });
}

// A task still waiting is abandoned: nothing resumes it any more.
Conversation::~Conversation() = default;

QString PortText(const ControllerSession &session)
{
    // A technician who typed nothing learns which device that was. Windows opens the name given,
    // which says it all there.
    const QString name = session.deviceName();
    const QString device = kNativePortNaming == PortNaming::Posix ? devicePathForPort(name) : name;
    return device == name ? name : QStringLiteral("%1 (%2)").arg(name, device);
}

std::optional<Failure> Conversation::endedBy() const
{
    if (m_linkFailure)
        return Failure(FailureKind::LinkFailure, *m_linkFailure);
    if (const std::optional<QString> failure = m_line.traceFailure())
        return Failure(FailureKind::LogFailed, *failure);
    return m_cancelled;
}

void Conversation::throwIfEnded() const
{
    if (const std::optional<Failure> failure = endedBy())
        throw *failure;
}

bool Conversation::over(const Wait &wait) const
{
    if (wait.endedStops ? endedBy().has_value() : !m_session.isOpen())
        return true;
    // No deadline runs out while the link is away.
    return wait.done() || (!isPaused() && now() >= wait.deadline);
}

void Conversation::park(Wait &wait, std::coroutine_handle<> handle)
{
    m_waiter = {&wait, handle};
    if (!isPaused())
        m_deadline = m_clock.wakeAt(wait.deadline, [this] { check(); });
}

void Conversation::check()
{
    if (!m_waiter.wait || !over(*m_waiter.wait))
        return;
    const std::coroutine_handle<> handle = std::exchange(m_waiter, {}).handle;
    handle.resume();
}

void Conversation::recheck()
{
    check();
}

void Conversation::cancel(FailureKind why, const QString &message)
{
    if (!m_cancelled)
        m_cancelled = Failure(why, message);
    check();
}

void Conversation::setPauseOnLinkLoss(bool on)
{
    m_pauseOnLinkLoss = on;
    if (!on && m_pausedBy) {
        const QString message = *m_pausedBy;
        endPause(message);
    }
}

void Conversation::endPause(const QString &why)
{
    if (!m_pausedBy)
        return;
    m_pausedBy.reset();
    m_linkFailure = why;
    m_line.note(QStringLiteral("pause ended: ") + why);
    check();
}

void Conversation::pause(const QString &message)
{
    m_pausedBy = message;
    ++m_pauses;
    m_deadline.reset();
    m_line.note(QStringLiteral("paused until the port is open again"));
    emit paused(message);
    check();
}

void Conversation::resume()
{
    m_pausedBy.reset();
    m_line.note(QStringLiteral("resumed"));
    if (m_waiter.wait) {
        m_waiter.wait->deadline = now() + m_waiter.wait->timeout;
        m_deadline = m_clock.wakeAt(m_waiter.wait->deadline, [this] { check(); });
    }
    emit resumed();
    check();
    // The wait still in progress is the first after the reopen. A send that was waiting for the
    // reopen has gone on inside check() and taken the poll at once for itself.
    if (m_waiter.wait)
        pollIfFirstWait();
}

Task<bool> Conversation::wait(std::function<bool()> done, std::chrono::milliseconds timeout, bool endedStops)
{
    co_await Wait{*this, done, timeout, now() + timeout, endedStops};
    m_deadline.reset();
    if (endedStops)
        throwIfEnded();
    co_return done();
}

Task<bool> Conversation::until(std::function<bool()> done, std::chrono::milliseconds timeout)
{
    return wait(std::move(done), timeout, true);
}

Task<bool> Conversation::untilEvenIfEnded(std::function<bool()> done, std::chrono::milliseconds timeout)
{
    return wait(std::move(done), timeout, false);
}

Task<> Conversation::untilResumed()
{
    co_await until([this] { return !isPaused(); }, std::chrono::milliseconds(0));
}

Task<> Conversation::send(QByteArray command)
{
    // A command sent first brings its own reply; a poll at once could run into it.
    m_pollAtOnce = false;
    throwIfEnded();
    try {
        // A pause meanwhile takes the poll's reply with the line: after the reopen, the reply to
        // the polls since is let in instead.
        int pauses = 0;
        do {
            if (isPaused()) {
                co_await untilResumed();
                m_pollAtOnce = false;
            }
            pauses = m_pauses;
            co_await letPollReplyLand();
        } while (pauses != m_pauses);
    } catch (const Failure &) {
        // The session outlives the run (the window goes on showing readings): a wait cut short
        // gives back the poll it held.
        m_session.resumePolling();
        throw;
    }
    try {
        m_session.send(command);
    } catch (const LinkError &error) {
        m_session.close();
        throw Failure(FailureKind::LinkFailure, std::string(error.what()));
    }
}

Task<> Conversation::send(std::string_view command)
{
    return send(QByteArray(command.data(), static_cast<qsizetype>(command.size())));
}

// The reply to a poll written just before a command would arrive after the command's send and end
// in a discard that can take the first bytes of the command's own reply: at 300 baud a poll and its
// reply take 300 ms. So the poll is held and a reply still due is let in first, or given up on
// once the line should have carried it (poll, the longest reply to it, the reader's pause and the
// decoder's margin).
Task<> Conversation::letPollReplyLand()
{
    m_session.holdPolling();
    const std::optional<TimePoint> polled = m_line.lastPollWritten();
    const int pauses = m_pauses;
    const auto answered = [this, polled] { return m_lastReplyAt && *m_lastReplyAt >= *polled; };
    if (!polled || answered())
        co_return;
    constexpr int kLongestPollReply = 7; // "W", sign, three bytes, CR, LF
    const auto due = *polled +
                     static_cast<int>(protocol::command::kPoll.size() + kLongestPollReply) *
                         settings::CharacterTime(m_session.lineSettings()) +
                     std::chrono::milliseconds(ControllerSession::kRxPauseMs) + ReplyDecoder::kFrameMargin;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now());
    if (left.count() > 0)
        co_await until([this, answered, pauses] { return answered() || pauses != m_pauses; }, left);
}

// The poll is held until the answer came, so that no poll's reply follows it into the same read.
// The commands asked with are reads, so one whose answer a pause took is sent again after it.
Task<> Conversation::request(std::string_view command, std::function<bool()> answered, QString what)
{
    for (;;) {
        co_await send(command);
        m_session.holdPolling();
        const qint64 receivedBefore = m_line.bytesReceived();
        const int pauses = m_pauses;
        try {
            co_await until([&answered, this, pauses] { return answered() || pauses != m_pauses; },
                           m_replyTimeout);
        } catch (const Failure &) {
            m_session.resumePolling();
            throw;
        }
        m_session.resumePolling();
        if (answered())
            co_return;
        if (pauses == m_pauses)
            noReply(what, receivedBefore);
    }
}

void Conversation::pollIfFirstWait()
{
    if (!m_pollAtOnce)
        return;
    m_pollAtOnce = false;
    // Otherwise a one-shot command spends most of its time waiting for the first tick.
    m_session.pollNow();
}

void Conversation::noReply(const QString &what, qint64 receivedBefore) const
{
    const qint64 received = m_line.bytesReceived() - receivedBefore;
    const QString found =
        received == 0 ? QStringLiteral("nothing arrived")
                      : QStringLiteral("%1 bytes arrived, but none of them made one (a wrong line speed or "
                                       "framing, or noise on the line)")
                            .arg(received);
    throw Failure(FailureKind::LinkFailure, QStringLiteral("%1: no %2 from the controller within %3 ms: %4")
                                                .arg(portText(), what)
                                                .arg(m_replyTimeout.count())
                                                .arg(found));
}

Task<Reading> Conversation::nextReading(TimePoint after, std::optional<ReadingKind> kind)
{
    const qint64 receivedBefore = m_line.bytesReceived();
    pollIfFirstWait();
    const auto found = [this, after, kind] {
        const std::optional<Reading> last = m_session.lastReading();
        return last && last->at > after && (!kind || last->kind == *kind);
    };
    if (!co_await until(found, m_replyTimeout))
        noReply(kind ? KindName(*kind) + QStringLiteral(" reading") : QStringLiteral("reading"), receivedBefore);
    co_return *m_session.lastReading();
}

Task<ScaleParameters> Conversation::requestParameters()
{
    m_parameters.reset();
    co_await request(
        protocol::command::kReadParameters, [this] { return m_parameters.has_value(); },
        QStringLiteral("parameters"));
    co_return *m_parameters;
}

Task<std::int32_t> Conversation::requestCount()
{
    m_count.reset();
    co_await request(
        protocol::command::kReadCounter, [this] { return m_count.has_value(); }, QStringLiteral("counter"));
    co_return *m_count;
}

Task<Reading> Conversation::waitStable(ReadingKind kind, StabilityRule rule, TimePoint changedAt,
                                       std::chrono::milliseconds timeout)
{
    pollIfFirstWait();
    const auto stable = [this, kind, rule, changedAt] {
        const std::optional<Reading> last = m_session.lastReading();
        if (!last || last->kind != kind)
            return false;
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now() - changedAt);
        return Judge(rule, m_session.spread(rule.window), since) == Steadiness::Stable;
    };
    if (!co_await until(stable, timeout)) {
        const std::optional<Spread> spread = m_session.spread(rule.window);
        QString last = QStringLiteral("no %1 reading").arg(KindName(kind));
        if (spread && m_session.lastReading() && m_session.lastReading()->kind == kind) {
            last = QStringLiteral("spread %1 over %2 readings, at most %3 allowed")
                       .arg(spread->range)
                       .arg(spread->count)
                       .arg(rule.maxSpread);
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
        throw Failure(FailureKind::Refused, QStringLiteral("the %1 reading was not stable within %2 s (%3)")
                                                .arg(KindName(kind))
                                                .arg(seconds.count())
                                                .arg(last));
    }
    co_return *m_session.lastReading();
}

} // namespace tarvik::session
