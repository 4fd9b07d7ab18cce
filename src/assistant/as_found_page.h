#pragma once
// The As found page: what the controller holds before anything is written, read on request ("E"
// and "RC"), kept on the workbench for the other pages, and saved on request as a backup in the
// command line's format, so the scale can be put back as it came whatever follows. Read again
// after a run wrote, it shows what the controller holds then, and the as found stays as it was.

#include "assistant/page.h"
#include "assistant/workbench.h"
#include "session/conversation.h"
#include "session/task.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <optional>

namespace tarvik::assistant {

class AsFoundPage : public Page {
    Q_OBJECT
public:
    explicit AsFoundPage(Workbench &workbench, QWidget *parent = nullptr);
    ~AsFoundPage() override;

    bool busy() const override { return m_conversation != nullptr; }
    void cancel() override;

    // What the controller answered to one Read.
    struct Found {
        protocol::ScaleParameters parameters;
        std::optional<std::int32_t> counter;
        QString counterUnanswered; // why there is no counter
    };

private:
    struct Shown {
        Found found;
        QDateTime readAt;
        QString port;
        bool asFound = false; // read before anything was written: the workbench's as found
    };

    void read();
    void readEnded();
    void showValues();
    void showWritten();
    void showButtons();
    void chooseBackupFile();
    void backupChosen(const QString &file);
    void saveBackup(const QString &file);

    Workbench &m_workbench;
    QPushButton *m_read;
    QPushButton *m_cancel;
    QPushButton *m_backup;
    QLabel *m_heading;
    QLabel *m_divisions;
    QLabel *m_scaleDivision;
    QLabel *m_adcZero;
    QLabel *m_swing;
    QLabel *m_counter;
    QLabel *m_message;
    QLabel *m_written;
    std::optional<Shown> m_shown;
    // The task is declared after its conversation, so it goes first.
    std::unique_ptr<session::Conversation> m_conversation;
    std::optional<session::Task<Found>> m_task;
};

} // namespace tarvik::assistant
