#include "procedures/procedure.h"

#include "protocol/core_error.h"
#include "session/trace_text.h"

#include <QMetaObject>

#include <utility>

namespace tarvik::procedures {

using session::Failure;
using session::FailureKind;

records::RunEnd RunEndOf(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Refused:
    case FailureKind::Unanswered: return records::RunEnd::Refused;
    case FailureKind::WrittenRestored:
    case FailureKind::RestoreFailed:
    case FailureKind::ReadBackDiffers: return records::RunEnd::Fail;
    case FailureKind::LinkFailure: return records::RunEnd::LinkFailure;
    case FailureKind::LogFailed: return records::RunEnd::LogFailed;
    case FailureKind::Interrupted: return records::RunEnd::Interrupted;
    case FailureKind::OutputFailed: return records::RunEnd::OutputFailed;
    }
    return records::RunEnd::Fail;
}

Procedure::Procedure(session::Conversation &conversation, Technician &technician, QObject *parent)
    : QObject(parent), m_conversation(conversation), m_technician(technician)
{
}

Procedure::~Procedure() = default;

void Procedure::start()
{
    m_task.emplace(execute());
    // Queued, so that whoever started the run hears of its end only after start() has returned.
    m_task->start([this] { QMetaObject::invokeMethod(this, &Procedure::finished, Qt::QueuedConnection); });
}

session::Task<> Procedure::execute()
{
    try {
        co_await run();
    } catch (const Failure &failure) {
        m_end.failure = failure;
    } catch (const protocol::CoreError &error) {
        // "Division by zero" from the swing, which the window shows in its error box.
        m_end.failure = Failure(FailureKind::Refused, std::string(error.what()));
    }
    if (m_end.record) {
        records::CalibrationRecord &record = *m_end.record;
        if (record.verdict.isEmpty())
            record.verdict =
                records::Verdict(m_end.failure ? RunEndOf(m_end.failure->kind()) : records::RunEnd::Pass);
        if (m_end.failure && record.message.isEmpty())
            record.message = m_end.failure->message();
        record.finished = QDateTime::currentDateTimeUtc();
    }
}

void Procedure::answer(const QByteArray &answer)
{
    m_answer = answer;
    m_conversation.recheck();
}

void Procedure::noMoreAnswers(const QString &why)
{
    m_noMoreAnswers = why;
    m_conversation.recheck();
}

void Procedure::cancel(const QString &message)
{
    m_conversation.cancel(FailureKind::Interrupted, message);
}

session::Task<QByteArray> Procedure::ask(Question asked)
{
    const QString question = asked.text;
    m_answer.reset();
    m_technician.ask(asked);
    m_conversation.note(QStringLiteral("asked: ") + question);
    const auto answered = [this] { return m_answer.has_value() || m_noMoreAnswers.has_value(); };
    // A technician may take as long as the job needs; the link still fails or is cancelled.
    while (!co_await m_conversation.until(answered, std::chrono::hours(24))) {
    }
    if (!m_answer) {
        m_conversation.note(*m_noMoreAnswers);
        throw Failure(FailureKind::Unanswered, *m_noMoreAnswers + QStringLiteral(" before the answer to: ") + question);
    }
    const QByteArray answer = *std::exchange(m_answer, std::nullopt);
    m_conversation.note(answer.isEmpty() ? QStringLiteral("answered with an empty line")
                                         : QStringLiteral("answered: ") + session::TraceBytesText(answer));
    co_return answer;
}

session::Task<link::Reading> Procedure::stableReading(protocol::ReadingKind kind,
                                                      session::TimePoint changedAt, StableWait wait)
{
    m_technician.waiting(kind, wait.rule);
    co_return co_await m_conversation.waitStable(kind, wait.rule, changedAt, wait.timeout);
}

records::RecordedReading Procedure::take(const link::Reading &reading, const QString &step)
{
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(m_conversation.now() - reading.at);
    const records::RecordedReading taken{QDateTime::currentDateTimeUtc().addMSecs(-age.count()), step,
                                         reading.kind == protocol::ReadingKind::Weight, reading.value};
    m_technician.readingTaken(taken);
    return taken;
}

} // namespace tarvik::procedures
