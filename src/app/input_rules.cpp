#include "app/input_rules.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace tarvik::app {

namespace {

bool IsEditingKey(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return key.matches(QKeySequence::SelectAll);
    }
}

bool IsTypedText(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char(' ') && c.unicode() != 0x7f;
    });
}

} // namespace

bool DigitFilter::Passes(QChar typed)
{
    const char16_t c = typed.unicode();
    return (c >= u'0' && c <= u'9') || c == 8 || c == 10 || c == 13;
}

bool DigitFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The edit's own shortcuts (copy, paste ...) are handled in its key handler, so the key press
    // is dropped before it gets there; a shortcut override must not let it bypass the filter.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        if (!IsEditingKey(*key) && text.size() == 1 && !Passes(text.front())) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString FitInsertion(const QString &before, const QString &after, int limit, int &cursor)
{
    if (after.size() <= before.size() || after.size() <= limit)
        return after;
    const qsizetype shorter = before.size();
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    const qsizetype inserted = after.size() - prefix - suffix;
    qsizetype fits = std::clamp<qsizetype>(limit - prefix - suffix, 0, inserted);
    if (fits > 0 && after.at(prefix + fits - 1).isHighSurrogate())
        --fits; // never half a character
    cursor = static_cast<int>(prefix + fits);
    return after.left(prefix + fits) + after.right(suffix);
}

TypingLimit::TypingLimit(QLineEdit *edit, int maxLength)
    : QValidator(edit), m_edit(edit), m_maxLength(maxLength), m_lastText(edit->text())
{
    edit->installEventFilter(this);
    edit->setValidator(this);
}

QValidator::State TypingLimit::validate(QString &input, int &pos) const
{
    // Text the program sets clears the edit's undo history before it comes here; a change with
    // history behind it is the user's (typing, pasting, dropping, a middle click).
    if (m_edit->isUndoAvailable())
        input = FitInsertion(m_lastText, input, m_maxLength, pos);
    m_lastText = input;
    return Acceptable;
}

bool TypingLimit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        const auto kept = m_edit->text().size() - m_edit->selectedText().size();
        if (IsTypedText(text) && kept + text.size() > m_maxLength)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool ArrowsOnly::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel)
        return true;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void KeepTypedText(QComboBox *combo)
{
    // Without a completer the box also matches list items case-sensitively when editing ends.
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
}

} // namespace tarvik::app
