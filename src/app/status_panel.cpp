#include "app/status_panel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextDocument>

namespace tarvik::app {

StatusPanel::StatusPanel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void StatusPanel::setPanelText(const QString &text, qsizetype keptEnding)
{
    const qsizetype kept = qBound<qsizetype>(0, keptEnding, text.size());
    if (text == m_text && kept == m_keptEnding)
        return;
    // A label free to change size asks the status bar to lay itself out again at every new text,
    // and the bar then repaints every panel; once on screen, the size the bar gave stays.
    if (isVisible() && minimumSize() != maximumSize())
        setFixedSize(size());
    m_text = text;
    m_keptEnding = kept;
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
        showToolTip(QString()); // the window's own tooltip shows, as for every other panel
        return;
    }
    const QString ending = m_text.right(m_keptEnding);
    const QString head = m_text.left(m_text.size() - m_keptEnding);
    const int headRoom = room - metrics.horizontalAdvance(ending);
    setText(metrics.elidedText(head, Qt::ElideMiddle, qMax(headRoom, 0)) + ending);
    // Port names come from outside: a tooltip that looks like markup would be read as markup.
    showToolTip(Qt::mightBeRichText(m_text) ? Qt::convertFromPlainText(m_text, Qt::WhiteSpaceNoWrap)
                                            : m_text);
}

void StatusPanel::showToolTip(const QString &tip)
{
    if (toolTip() != tip)
        setToolTip(tip);
}

} // namespace tarvik::app
