#include "status_panel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextDocument>

namespace tarvik {

StatusPanel::StatusPanel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void StatusPanel::setPanelText(const QString &text, qsizetype keptEnding)
{
    m_text = text;
    m_keptEnding = qBound<qsizetype>(0, keptEnding, text.size());
    showFitted();
}

void StatusPanel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showFitted();
}

void StatusPanel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showFitted();
}

void StatusPanel::showFitted()
{
    const QFontMetrics metrics(font());
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    if (m_keptEnding == 0 || metrics.horizontalAdvance(m_text) <= room) {
        setText(m_text);
        setToolTip(QString()); // the window's own tooltip shows, as for every other panel
        return;
    }
    const QString ending = m_text.right(m_keptEnding);
    const QString head = m_text.left(m_text.size() - m_keptEnding);
    const int headRoom = room - metrics.horizontalAdvance(ending);
    setText(metrics.elidedText(head, Qt::ElideMiddle, qMax(headRoom, 0)) + ending);
    // Port names come from outside: a tooltip that looks like markup would be read as markup.
    setToolTip(Qt::mightBeRichText(m_text) ? Qt::convertFromPlainText(m_text, Qt::WhiteSpaceNoWrap) : m_text);
}

} // namespace tarvik
