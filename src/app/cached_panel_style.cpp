/*
 * A proxy style that keeps one drawn line edit panel and its option. Requests for other elements
 * go straight to the base style; a panel request redraws the pixmap if the option or pixel ratio
 * differs, then copies it to the edit's position.
 */
#include "app/cached_panel_style.h"

#include <QPaintDevice>
#include <QPainter>

CachedPanelStyle::CachedPanelStyle(QStyle *base) : QProxyStyle(base)
{
}

bool CachedPanelStyle::drawnAs(const QStyleOptionFrame &option, qreal ratio) const
{
    const QStyleOptionFrame &drawn = m_drawnOption;
    // Only the size of the rectangle counts, not its position, so a panel that merely moved reuses
    // the pixmap.
    return !m_panel.isNull() && m_panel.devicePixelRatio() == ratio &&
           drawn.rect.size() == option.rect.size() && drawn.state == option.state &&
           drawn.direction == option.direction && drawn.palette == option.palette &&
           drawn.palette.resolveMask() == option.palette.resolveMask() &&
           drawn.lineWidth == option.lineWidth && drawn.midLineWidth == option.midLineWidth &&
           drawn.features == option.features && drawn.frameShape == option.frameShape;
}

void CachedPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element != PE_PanelLineEdit || !frame || !painter->device()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The ratio comes from the device being painted on, which need not be the widget's screen.
    const qreal ratio = painter->device()->devicePixelRatio();
    if (!drawnAs(*frame, ratio)) {
        // Drawn at the origin on a clear pixmap: copied over whatever lies behind the edit, as the
        // panel itself would be drawn there.
        m_panel = QPixmap(frame->rect.size() * ratio);
        m_panel.setDevicePixelRatio(ratio);
        m_panel.fill(Qt::transparent);
        QStyleOptionFrame atOrigin = *frame;
        // The pixmap starts at 0,0, so a panel at 3,2 would otherwise be drawn shifted and cut
        // off.
        atOrigin.rect.moveTopLeft({0, 0});
        QPainter panelPainter(&m_panel);
        // The qualified call goes to the base style; an unqualified one would come back here and
        // recurse.
        QProxyStyle::drawPrimitive(element, &atOrigin, &panelPainter, widget);
        m_drawnOption = *frame;
    }
    painter->drawPixmap(frame->rect.topLeft(), m_panel);
}
