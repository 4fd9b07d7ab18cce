#pragma once
// Reaching the window's controls by their names, as a technician would find them on screen.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace tarvik {

template <class T>
T *Find(QWidget &form, const char *name)
{
    auto *widget = form.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

inline void Click(QWidget &form, const char *button)
{
    QTest::mouseClick(Find<QPushButton>(form, button), Qt::LeftButton);
}

// The whole log window.
inline QString LogText(QWidget &form)
{
    return Find<QPlainTextEdit>(form, "Memo_current")->toPlainText();
}

} // namespace tarvik
