/*
 * Paints the box from a stored pixmap. Each paint builds the current style option and compares it,
 * with the pixel ratio, style and font, against those of the last drawing. On a mismatch the whole
 * box is redrawn into the pixmap before the event's region is copied from it.
 */
#include "app/cached_group_box.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

bool CachedGroupBox::drawnAs(const QStyleOptionGroupBox &option, qreal ratio) const
{
    const QStyleOptionGroupBox &drawn = m_drawnOption;
    // The null test forces a drawing at the first paint. Palette equality ignores the resolve
    // mask, so that is compared separately.
    return !m_drawing.isNull() && m_drawing.devicePixelRatio() == ratio && m_drawnStyle == style() &&
           m_drawnFont == font() && drawn.rect == option.rect && drawn.state == option.state &&
           drawn.direction == option.direction && drawn.palette == option.palette &&
           drawn.palette.resolveMask() == option.palette.resolveMask() && drawn.text == option.text &&
           drawn.textAlignment == option.textAlignment && drawn.textColor == option.textColor &&
           drawn.features == option.features && drawn.lineWidth == option.lineWidth &&
           drawn.midLineWidth == option.midLineWidth && drawn.subControls == option.subControls &&
           drawn.activeSubControls == option.activeSubControls;
}

void CachedGroupBox::paintEvent(QPaintEvent *event)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatio();
    if (!drawnAs(option, ratio)) {
        // On the window's own background, so the copy is opaque and its text is smoothed exactly
        // as it is when drawn on the window itself.
        m_drawing = QPixmap(option.rect.size() * ratio);
        // With ratio 2, a 200 by 100 box gets a 400 by 200 pixmap, while the painter keeps working
        // in the box's own units.
        m_drawing.setDevicePixelRatio(ratio);
        m_drawing.fill(palette().color(QPalette::Window));
        QPainter painter(&m_drawing);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
        m_drawnOption = option;
        m_drawnStyle = style();
        m_drawnFont = font();
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_drawing);
}
