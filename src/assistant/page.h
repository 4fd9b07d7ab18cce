#pragma once
// One page of the assistant: a title, what the technician does on it, a help button that opens the
// guide at the page's own section, and the content below. A page that runs a procedure says so
// (busy), so the window can ask before it closes and keeps a second run from starting.

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvik::assistant {

class Page : public QWidget {
    Q_OBJECT
public:
    Page(const QString &title, const QString &helpAnchor, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString helpAnchor() const { return m_helpAnchor; }
    QString instruction() const;
    // Where the page's run stands, in a few words ("Step 2 of 7: put 2000 g on the platform",
    // "Waiting for a stable reading", "Pass"); empty while nothing runs.
    QString status() const { return m_status; }

    // A run is in progress on this page.
    virtual bool busy() const { return false; }
    // Something may be on its way into the controller's memory this moment.
    virtual bool writing() const { return false; }
    // Ends the run in progress, with the care of any other end; busyChanged(false) follows.
    virtual void cancel() {}

signals:
    void busyChanged(bool busy);
    void helpRequested(const QString &anchor);
    // Where the run stands changed: the window's title carries it, so the step shows in the taskbar.
    void statusChanged(const QString &status);

protected:
    // The line under the title: what to do now.
    void setInstruction(const QString &text);
    void setStatus(const QString &status);
    QVBoxLayout *content() const { return m_content; }

private:
    QString m_title;
    QString m_helpAnchor;
    QString m_status;
    QLabel *m_instruction;
    QVBoxLayout *m_content;
};

} // namespace tarvik::assistant
