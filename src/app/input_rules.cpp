#include "input_rules.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace tarvik {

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
        if (text.size() == 1 && !Passes(text.front())) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

TypingLimit::TypingLimit(QLineEdit *edit, int maxLength)
    : QObject(edit), m_edit(edit), m_maxLength(maxLength)
{
    edit->installEventFilter(this);
}

bool TypingLimit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        const bool printable = text.size() == 1 && text.front() >= QLatin1Char(' ');
        const auto kept = m_edit->text().size() - m_edit->selectedText().size();
        if (printable && kept >= m_maxLength)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvik
