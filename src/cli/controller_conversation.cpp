#include "controller_conversation.h"

#include "exit_status.h"
#include "protocol/commands.h"
#include "protocol/core_error.h"
#include "settings/line_settings.h"

#include <QEventLoop>
#include <QTimer>

namespace tarvik::cli {

namespace {

QString KindName(ReadingKind kind)
{
    return kind == ReadingKind::Adc ? QStringLiteral("ADC") : QStringLiteral("weight");
}

} // namespace

ControllerConversation::ControllerConversation(ControllerSession &session, AnswerSource &answers,
                                               InterruptWatcher &interrupts,
                                               std::chrono::milliseconds replyTimeout, QObject *parent)
    : QObject(parent), m_session(session), m_answers(answers), m_interrupts(interrupts),
      m_replyTimeout(replyTimeout)
{
    connect(&m_session, &ControllerSession::failed, this, &ControllerConversation::linkFailed);
    connect(&m_session, &ControllerSession::parametersReceived, this,
            [this](const ScaleParameters &parameters) { m_parameters = parameters; });
    connect(&m_session, &ControllerSession::countReceived, this,
            [this](std::int32_t count) { m_count = count; });
}

void ControllerConversation::open(const LineTexts &texts)
{
    bool opened = false;
    try {
        // The texts are read once the port is known to be free, as the window does.
        opened = m_session.probe(texts.portName);
        if (opened) {
            m_session.open(texts.portName,
                           ParseLineSettings({texts.speed.toStdString(), texts.parity.toStdString(),
                                              texts.dataBits.toStdString(), texts.stopBits.toStdString()},
                                             m_session.lineSettings()));
        }
    } catch (const ConvertError &error) {
        throw CommandFailure(ExitStatus::BadUsage, error.what());
    } catch (const LinkError &error) {
        throw CommandFailure(ExitStatus::LinkFailure, error.what());
    }
    if (!opened) {
        QString message = QStringLiteral("This serial port is already in use!");
        if (!m_session.probeFailureCause().isEmpty())
            message += QStringLiteral(" (") + m_session.probeFailureCause() + QLatin1Char(')');
        throw CommandFailure(ExitStatus::LinkFailure,
                             (texts.portName + QStringLiteral(": ") + message).toStdString());
    }
}

void ControllerConversation::send(const QByteArray &command)
{
    if (m_failure)
        throw CommandFailure(ExitStatus::LinkFailure, m_failure->toStdString());
    try {
        m_session.send(command);
    } catch (const LinkError &error) {
        m_session.close();
        throw CommandFailure(ExitStatus::LinkFailure, error.what());
    }
}

void ControllerConversation::send(std::string_view command)
{
    send(QByteArray(command.data(), static_cast<qsizetype>(command.size())));
}

void ControllerConversation::linkFailed(const QString &message)
{
    m_failure = message;
}

bool ControllerConversation::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto ended = [&] { return m_failure || m_interrupts.interrupted() || done(); };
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
    if (m_failure)
        throw CommandFailure(ExitStatus::LinkFailure, m_failure->toStdString());
    if (m_interrupts.interrupted())
        throw CommandFailure(ExitStatus::Interrupted, "interrupted");
    return done();
}

Reading ControllerConversation::nextReading(TimePoint after, std::optional<ReadingKind> kind)
{
    const auto found = [&] {
        const std::optional<Reading> last = m_session.lastReading();
        return last && last->at > after && (!kind || last->kind == *kind);
    };
    if (!waitUntil(found, m_replyTimeout)) {
        const QString what = kind ? KindName(*kind) + QStringLiteral(" reading") : QStringLiteral("reading");
        throw CommandFailure(ExitStatus::LinkFailure, QStringLiteral("no %1 from the controller within %2 ms")
                                                          .arg(what)
                                                          .arg(m_replyTimeout.count())
                                                          .toStdString());
    }
    return *m_session.lastReading();
}

ScaleParameters ControllerConversation::requestParameters()
{
    m_parameters.reset();
    send(command::kReadParameters);
    if (!waitUntil([this] { return m_parameters.has_value(); }, m_replyTimeout)) {
        throw CommandFailure(ExitStatus::LinkFailure,
                             QStringLiteral("no parameters from the controller within %1 ms")
                                 .arg(m_replyTimeout.count())
                                 .toStdString());
    }
    return *m_parameters;
}

std::int32_t ControllerConversation::requestCount()
{
    m_count.reset();
    send(command::kReadCounter);
    if (!waitUntil([this] { return m_count.has_value(); }, m_replyTimeout)) {
        throw CommandFailure(ExitStatus::LinkFailure,
                             QStringLiteral("no counter from the controller within %1 ms")
                                 .arg(m_replyTimeout.count())
                                 .toStdString());
    }
    return *m_count;
}

Reading ControllerConversation::waitStable(ReadingKind kind, const StabilityRule &rule, TimePoint changedAt,
                                           std::chrono::seconds timeout)
{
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
        throw CommandFailure(
            ExitStatus::BadUsage,
            (QStringLiteral("standard input ended before the answer to: ") + question).toStdString());
    }
    return *answer;
}

void ControllerConversation::watch(const std::function<void(const Reading &)> &onReading)
{
    const auto connection = connect(&m_session, &ControllerSession::measurementReceived, this,
                                    [&] { onReading(*m_session.lastReading()); });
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
