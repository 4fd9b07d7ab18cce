#pragma once
// What calibrate, verify and restore share: a run on an open session, started once, that asks the
// technician (Technician) and waits for the controller (session::Conversation) without ever
// blocking, can be cancelled at any point, and ends in an End that says how it ended, what the
// controller was left holding, and the record of what was found and done.

#include "link/stability_rule.h"
#include "procedures/technician.h"
#include "records/calibration_record.h"
#include "session/conversation.h"
#include "session/failure.h"
#include "session/task.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvik::procedures {

// What the controller holds when a procedure ends.
enum class ControllerLeft {
    Unchanged,        // nothing was written
    Written,          // what was planned was written, read back and checked
    WrittenUnchecked, // what was planned was written; the check did not finish
    PutBack,          // written, failed its check; what was found was written back and read back
    Unknown,          // a frame may or may not have arrived, or putting back what was found failed
};

struct End {
    std::optional<session::Failure> failure; // empty: done as planned, and it passed
    ControllerLeft controller = ControllerLeft::Unchanged;
    // Empty when the run found nothing (a silent controller, a refusal before the first answer).
    std::optional<records::CalibrationRecord> record;
};

// How long a stable reading is waited for, and by which rule.
struct StableWait {
    link::StabilityRule rule;
    std::chrono::seconds timeout{60};
};

// The record's verdict for a failure of that kind.
records::RunEnd RunEndOf(session::FailureKind kind);

class Procedure : public QObject {
    Q_OBJECT
public:
    Procedure(session::Conversation &conversation, Technician &technician, QObject *parent = nullptr);
    ~Procedure() override;

    // Runs on the open session until it ends, for a front end that awaits it; it never throws:
    // end() says how it ended.
    session::Task<> execute();
    // The same for a front end without a task of its own: finished() comes from the event loop.
    void start();
    const End &end() const { return m_end; }

    // The answer to the question asked last.
    void answer(const QByteArray &answer);
    // No answer will come (standard input ended): the question waiting, or the next one, ends the
    // run (Unanswered, "WHY before the answer to: QUESTION").
    void noMoreAnswers(const QString &why);
    // Ends the run as soon as it can, with the same care as any other end (Interrupted): what was
    // switched is switched back, what was written is said.
    void cancel(const QString &message = QStringLiteral("interrupted"));

signals:
    void finished();

protected:
    // The procedure's steps. A failure ends them; m_end.controller and m_end.record say by then
    // what was done. The record's verdict, message and finish time are filled after it.
    virtual session::Task<> run() = 0;

    // Asks and waits for the answer, as long as the job takes.
    session::Task<QByteArray> ask(Question question);
    // A stable reading of that kind, counted from `changedAt`, said first (Technician::waiting).
    session::Task<link::Reading> stableReading(protocol::ReadingKind kind, session::TimePoint changedAt,
                                               StableWait wait);
    // A reading taken for a step, as the record keeps it (the time of day it arrived, and its
    // kind), told to the technician (Technician::readingTaken).
    records::RecordedReading take(const link::Reading &reading, const QString &step);

    session::Conversation &m_conversation;
    Technician &m_technician;
    End m_end;

private:
    std::optional<session::Task<>> m_task;
    std::optional<QByteArray> m_answer;
    std::optional<QString> m_noMoreAnswers;
};

} // namespace tarvik::procedures
