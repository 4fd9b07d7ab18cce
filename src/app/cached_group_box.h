#pragma once
// A group box that draws its frame and title once and then copies the part a paint asks for. A
// plain QGroupBox lays out and shapes its title and draws its whole frame at every paint event,
// however small: the caret blinking in an edit inside it made the box draw itself twice a second,
// and that was most of what the blink cost. The drawing is done again whenever anything it
// depends on changes (size, state, palette, font, style, title, screen scale).

#include <QGroupBox>
#include <QPixmap>
#include <QStyleOptionGroupBox>

class QPaintEvent;
class QStyle;

class CachedGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool drawnAs(const QStyleOptionGroupBox &option, qreal ratio) const;

    QPixmap m_drawing;
    QStyleOptionGroupBox m_drawnOption;
    const QStyle *m_drawnStyle = nullptr;
    QFont m_drawnFont;
};
