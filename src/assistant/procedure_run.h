#pragma once
// One procedure run from a page: a fresh conversation on the shared session, the procedure the page
// makes on it with itself as the technician, the answers and the cancel the page's buttons give,
// and at its end the record, written at once into the record folder (JSON and PDF) so that no
// run's record depends on a later click.

#include "assistant/workbench.h"
#include "procedures/procedure.h"
#include "session/conversation.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvik::assistant {

class ProcedureRun : public QObject {
    Q_OBJECT
public:
    using Make = std::function<std::unique_ptr<procedures::Procedure>(session::Conversation &)>;

    explicit ProcedureRun(Workbench &workbench, QObject *parent = nullptr);
    ~ProcedureRun() override;

    // Starts the procedure `make` builds; the reason when it cannot (no link, another run on).
    std::optional<QString> start(const Make &make);
    bool active() const { return m_procedure != nullptr; }
    bool isPaused() const { return m_conversation && m_conversation->isPaused(); }

    // The technician did what was asked.
    void answer();
    void cancel();

    // Once finished: how it ended, and where its record went (empty when none was left, or it
    // could not be written: recordError() says why).
    const procedures::End &end() const { return m_end; }
    QString recordPath() const { return m_recordPath; }
    QString recordError() const { return m_recordError; }

signals:
    void paused(const QString &message);
    void resumed();
    void finished();

private:
    void ended();

    Workbench &m_workbench;
    std::unique_ptr<session::Conversation> m_conversation;
    std::unique_ptr<procedures::Procedure> m_procedure;
    procedures::End m_end;
    QString m_recordPath;
    QString m_recordError;
};

} // namespace tarvik::assistant
