#pragma once
// The style of Edit_weight: the window's own style, except that the edit's panel (background and
// frame) is drawn once and then copied. The edit is repainted whole at every new reading, three
// times a second, and drawing its rounded, smoothed frame cost more than drawing the digits in
// their 58-pixel font (callgrind). The panel is drawn again whenever its size, state or palette
// changes; everything else is the base style's.

#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

class CachedPanelStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes ownership of base (QProxyStyle's rule).
    explicit CachedPanelStyle(QStyle *base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    bool drawnAs(const QStyleOptionFrame &option, qreal ratio) const;

    mutable QPixmap m_panel;
    mutable QStyleOptionFrame m_drawnOption;
};
