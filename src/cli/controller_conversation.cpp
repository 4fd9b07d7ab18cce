#include "controller_conversation.h"

#include "exit_status.h"
#include "link/port_names.h"
#include "port_presence.h"
#include "protocol/commands.h"
#include "settings/line_settings.h"
#include "traffic_record.h"

#include <QEventLoop>
#include <QTimer>

#include <utility>

namespace tarvik::cli {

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

ControllerConversation::ControllerConversation(ControllerSession &session, RecordingLink &line,
                                               AnswerSource &answers, InterruptWatcher &interrupts,
                                               std::chrono::milliseconds replyTimeout, QObject *parent)
    : QObject(parent), m_session(session), m_line(line), m_answers(answers), m_interrupts(interrupts),
      m_replyTimeout(replyTimeout)
{
    connect(&m_session, &ControllerSession::failed, this, &ControllerConversation::linkFailed);
    // A read that ends a reply, shown or dropped, discards; the first pieces of one do not.
    connect(&m_session, &ControllerSession::replyDecoded, this, [this](const DecodeResult &result) {
        if (result.discard != Discard::Nothing)
            m_lastReplyAt = now();
    });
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
        m_line.note(QStringLiteral("decoded text line ") + TrafficRecord::BytesText(line));
    });
}

QString ControllerConversation::portText() const
{
    // "COM1 (/dev/ttyS0)": a technician who typed nothing learns which device that was. Windows
    // opens the name given, which says it all there.
    const QString name = m_session.deviceName();
    const QString device = kNativePortNaming == PortNaming::Posix ? devicePathForPort(name) : name;
    return device == name ? name : QStringLiteral("%1 (%2)").arg(name, device);
}

void ControllerConversation::open(const LineTexts &texts)
{
    // The port is probed first, as the window does, so a held port is told as such.
    const bool free = m_session.probe(texts.portName);
    const QString port = portText();
    const auto fail = [&](const QString &message) {
        throw CommandFailure(ExitStatus::LinkFailure, (port + QStringLiteral(": ") + message).toStdString());
    };
    if (!free) {
        if (texts.portName.isEmpty())
            fail(QStringLiteral("no port name was given"));
        if (!PortPresent(texts.portName))
            fail(QStringLiteral("no such port"));
        const QString cause = m_session.probeFailureCause();
        // Only a port another program holds is "in use"; the window's words are kept for it.
        fail(cause.isEmpty() ? QStringLiteral("This serial port is already in use!")
                             : QStringLiteral("cannot open: ") + cause);
    }
    // The texts are texts of the lists (line_choice.h), so each names its setting.
    const LineSettings settings =
        ParseLineSettings({texts.speed.toStdString(), texts.parity.toStdString(),
                           texts.dataBits.toStdString(), texts.stopBits.toStdString()},
                          m_session.lineSettings());
    try {
        m_session.open(texts.portName, settings);
    } catch (const LinkError &error) {
        fail(QStringLiteral("cannot open with %1: %2")
                 .arg(LineSettingsText(settings), QString::fromStdString(error.what())));
    }
    m_pollAtOnce = true;
}

void ControllerConversation::send(const QByteArray &command)
{
    // A command sent first brings its own reply; a poll at once could run into it.
    m_pollAtOnce = false;
    if (m_failure)
        throw CommandFailure(ExitStatus::LinkFailure, m_failure->toStdString());
    throwIfLogFailed();
    letPollReplyLand();
    try {
        m_session.send(command);
    } catch (const LinkError &error) {
        m_session.close();
        throw CommandFailure(ExitStatus::LinkFailure, error.what());
    }
}

// The reply to a poll written just before a command would arrive after the command's send and end
// in a discard that can take the first bytes of the command's own reply: at 300 baud a poll and its
// reply take 300 ms. So the poll is held and a reply still due is let in first, or given up on
// once the line should have carried it (poll, the longest reply to it, the reader's pause and the
// decoder's margin).
void ControllerConversation::letPollReplyLand()
{
    m_session.holdPolling();
    const std::optional<TimePoint> polled = m_line.lastPollWritten();
    const auto answered = [&] { return m_lastReplyAt && *m_lastReplyAt >= *polled; };
    if (!polled || answered())
        return;
    constexpr int kLongestPollReply = 7; // "W", sign, three bytes, CR, LF
    const auto due = *polled +
                     static_cast<int>(command::kPoll.size() + kLongestPollReply) *
                         CharacterTime(m_session.lineSettings()) +
                     std::chrono::milliseconds(ControllerSession::kRxPauseMs) + ReplyDecoder::kFrameMargin;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now());
    if (left.count() > 0)
        waitUntil(answered, left);
}

void ControllerConversation::request(std::string_view command, const std::function<bool()> &answered,
                                     const QString &what)
{
    send(command);
    m_session.holdPolling();
    const qint64 receivedBefore = m_line.bytesReceived();
    const bool came = waitUntil(answered, m_replyTimeout);
    m_session.resumePolling();
    if (!came)
        noReply(what, receivedBefore);
}

void ControllerConversation::send(std::string_view command)
{
    send(QByteArray(command.data(), static_cast<qsizetype>(command.size())));
}

void ControllerConversation::throwIfLogFailed() const
{
    // The log is the trace of what reached the controller: nothing more is sent without it.
    if (const std::optional<QString> failure = m_line.recordFailure())
        throw CommandFailure(ExitStatus::RecordFailed, failure->toStdString());
}

void ControllerConversation::linkFailed(const QString &message)
{
    m_failure = message;
}

bool ControllerConversation::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto ended = [&] {
        return m_failure || m_callbackFailure || m_line.recordFailure() || m_interrupts.interrupted() || done();
    };
    if (!ended()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        const auto check = [&] {
            if (ended())
                loop.quit();
        };
        const QMetaObject::Connection connections[] = {
            // Queued: the typed signals of the same reply are emitted after replyDecoded.
            connect(&m_session, &ControllerSession::replyDecoded, &loop, check, Qt::QueuedConnection),
            connect(&m_session, &ControllerSession::failed, &loop, check, Qt::QueuedConnection),
            connect(&m_answers, &AnswerSource::inputChanged, &loop, check),
            connect(&m_interrupts, &InterruptWatcher::interruptReceived, &loop, check),
            connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit),
        };
        deadline.start(timeout);
        loop.exec();
        for (const auto &connection : connections)
            disconnect(connection);
    }
    if (m_callbackFailure)
        std::rethrow_exception(std::exchange(m_callbackFailure, nullptr));
    if (m_failure)
        throw CommandFailure(ExitStatus::LinkFailure, m_failure->toStdString());
    throwIfLogFailed();
    if (m_interrupts.interrupted())
        throw CommandFailure(ExitStatus::Interrupted, "interrupted");
    return done();
}

void ControllerConversation::pollIfFirstWait()
{
    if (!m_pollAtOnce)
        return;
    m_pollAtOnce = false;
    // Otherwise a one-shot command spends most of its time waiting for the first tick.
    m_session.pollNow();
}

void ControllerConversation::noReply(const QString &what, qint64 receivedBefore) const
{
    const qint64 received = m_line.bytesReceived() - receivedBefore;
    const QString found =
        received == 0 ? QStringLiteral("nothing arrived")
                      : QStringLiteral("%1 bytes arrived, but none of them made one (a wrong line speed or "
                                       "framing, or noise on the line)")
                            .arg(received);
    throw CommandFailure(ExitStatus::LinkFailure,
                         QStringLiteral("%1: no %2 from the controller within %3 ms: %4")
                             .arg(portText(), what)
                             .arg(m_replyTimeout.count())
                             .arg(found)
                             .toStdString());
}

Reading ControllerConversation::nextReading(TimePoint after, std::optional<ReadingKind> kind)
{
    const qint64 receivedBefore = m_line.bytesReceived();
    pollIfFirstWait();
    const auto found = [&] {
        const std::optional<Reading> last = m_session.lastReading();
        return last && last->at > after && (!kind || last->kind == *kind);
    };
    if (!waitUntil(found, m_replyTimeout))
        noReply(kind ? KindName(*kind) + QStringLiteral(" reading") : QStringLiteral("reading"),
                receivedBefore);
    return *m_session.lastReading();
}

ScaleParameters ControllerConversation::requestParameters()
{
    m_parameters.reset();
    request(
        command::kReadParameters, [this] { return m_parameters.has_value(); }, QStringLiteral("parameters"));
    return *m_parameters;
}

std::int32_t ControllerConversation::requestCount()
{
    m_count.reset();
    request(
        command::kReadCounter, [this] { return m_count.has_value(); }, QStringLiteral("counter"));
    return *m_count;
}

Reading ControllerConversation::waitStable(ReadingKind kind, const StabilityRule &rule, TimePoint changedAt,
                                           std::chrono::seconds timeout)
{
    pollIfFirstWait();
    const auto stable = [&] {
        const std::optional<Reading> last = m_session.lastReading();
        if (!last || last->kind != kind)
            return false;
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now() - changedAt);
        return Judge(rule, m_session.spread(rule.window), since) == Steadiness::Stable;
    };
    if (!waitUntil(stable, timeout)) {
        const std::optional<Spread> spread = m_session.spread(rule.window);
        QString last = QStringLiteral("no %1 reading").arg(KindName(kind));
        if (spread && m_session.lastReading() && m_session.lastReading()->kind == kind) {
            last = QStringLiteral("spread %1 over %2 readings, at most %3 allowed")
                       .arg(spread->range)
                       .arg(spread->count)
                       .arg(rule.maxSpread);
        }
        throw CommandFailure(ExitStatus::Refused,
                             QStringLiteral("the %1 reading was not stable within %2 s (%3)")
                                 .arg(KindName(kind))
                                 .arg(timeout.count())
                                 .arg(last)
                                 .toStdString());
    }
    return *m_session.lastReading();
}

QByteArray ControllerConversation::ask(const QString &question,
                                       const std::function<void(const QString &)> &show)
{
    show(question);
    m_line.note(QStringLiteral("asked: ") + question);
    m_answers.startQuestion();
    std::optional<QByteArray> answer;
    const auto answered = [&] {
        if (!answer)
            answer = m_answers.takeAnswer();
        return answer.has_value() || m_answers.atEnd();
    };
    // A technician may take as long as the job needs; the link still fails or is interrupted.
    while (!waitUntil(answered, std::chrono::hours(24))) {
    }
    if (!answer) {
        m_line.note(QStringLiteral("standard input ended"));
        throw CommandFailure(
            ExitStatus::BadUsage,
            (QStringLiteral("standard input ended before the answer to: ") + question).toStdString());
    }
    m_line.note(answer->isEmpty() ? QStringLiteral("answered with an empty line")
                                  : QStringLiteral("answered: ") + TrafficRecord::BytesText(*answer));
    return *answer;
}

void ControllerConversation::watch(const std::function<void(const Reading &)> &onReading)
{
    // What the callback throws (a closed standard output) must not cross the event loop: it is
    // kept and thrown again when the wait ends.
    const auto connection = connect(&m_session, &ControllerSession::measurementReceived, this, [&] {
        if (m_callbackFailure)
            return;
        try {
            onReading(*m_session.lastReading());
        } catch (...) {
            m_callbackFailure = std::current_exception();
        }
    });
    try {
        TimePoint seen = now();
        for (;;) {
            const Reading reading = nextReading(seen);
            seen = reading.at;
        }
    } catch (...) {
        disconnect(connection);
        throw;
    }
}

} // namespace tarvik::cli
