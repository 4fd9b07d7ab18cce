#pragma once
// What typing may put into the calibration edits. Only the keyboard and pasting are limited:
// text set by the program (a loaded setting, a captured reading) is shown whole.

#include <QObject>

class QLineEdit;

namespace tarvik {

// Typed characters pass when they are digits, Backspace, LF or CR; any other typed character,
// the control characters of Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+Z included, is dropped. Pasting
// through the context menu or Shift+Insert is not filtered.
class DigitFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static bool Passes(QChar typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Typed characters stop at the limit; text put in by the program, however long, is shown whole
// and can still be shortened.
class TypingLimit : public QObject {
    Q_OBJECT
public:
    TypingLimit(QLineEdit *edit, int maxLength);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    int m_maxLength;
};

} // namespace tarvik
