#pragma once
// How the window's controls take input from the keyboard, the mouse and the clipboard. Only the
// user is limited: text set by the program (a loaded setting, a captured reading) is shown whole.

#include <QObject>
#include <QString>
#include <QValidator>

class QComboBox;
class QLineEdit;

namespace tarvik::app {

// Typed characters pass when they are digits, Backspace, LF or CR; any other typed character,
// the control characters of Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+Z included, is dropped. Editing and
// moving keys work as in any edit, judged by their key since X11 gives Delete and Tab a character
// too: Delete, Tab, Shift+Tab, the arrows, Home, End and the platform's select-all. Pasting
// through the context menu or Shift+Insert is not filtered.
class DigitFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static bool Passes(QChar typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The edit's text after a change that turned `before` into `after`, when that change grew the
// text beyond `limit`: what was inserted is cut to what still fits, the rest stays. `cursor` is
// set just after the kept insertion. Changes that do not grow the text past the limit come back
// as they are.
QString FitInsertion(const QString &before, const QString &after, int limit, int &cursor);

// Typed characters stop at the limit, and pasted or dropped text is cut to what still fits, as an
// edit's maximum length does on Windows. Text the program sets (setText), however long, is shown
// whole and can still be shortened. Installed as the edit's validator and key filter.
class TypingLimit : public QValidator {
    Q_OBJECT
public:
    TypingLimit(QLineEdit *edit, int maxLength);

    State validate(QString &input, int &pos) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    int m_maxLength;
    // The text before the change validate() is asked about; every change of text passes there.
    mutable QString m_lastText;
};

// An up-down changes only by its arrow buttons and the Up and Down keys: the mouse wheel (with or
// without focus) and PageUp/PageDown are dropped, so a stray wheel cannot change a setting.
class ArrowsOnly : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// An editable combo box keeps exactly what was typed: no inline completion, no case-insensitive
// swap for a list item, nothing added to the list on Enter.
void KeepTypedText(QComboBox *combo);

} // namespace tarvik::app
