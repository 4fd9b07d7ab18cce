#pragma once
// Answers the window's modal boxes in tests: records each box's title, icon and text, then
// presses its OK button.

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <vector>

namespace tarvik {

struct CaughtBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

class ModalCatcher : public QObject {
public:
    ModalCatcher()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { answer(); });
        m_timer.start();
    }

    std::vector<CaughtBox> boxes;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxes.push_back({box->windowTitle(), box->text(), box->icon()});
        box->accept();
    }

    QTimer m_timer;
};

} // namespace tarvik
