#pragma once
// Answers every modal box the window raises during the soak run and keeps its text, so the run
// goes on unattended and the summary can say what went wrong. Looks ten times a second: often
// enough for a run that expects no boxes, rare enough not to show in the CPU figures.

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace tarvik::soak {

class BoxCounter : public QObject {
public:
    BoxCounter()
    {
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, &BoxCounter::answer);
        m_timer.start();
    }

    const QStringList &texts() const { return m_texts; }

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        m_texts << box->text();
        box->accept();
    }

    QTimer m_timer;
    QStringList m_texts;
};

} // namespace tarvik::soak
