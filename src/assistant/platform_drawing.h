#pragma once
// The load receptor seen from above, with the part an eccentricity step loads marked: four
// quarters when the test has four positions, otherwise one support for each, along the two long
// sides. The parts are numbered as the questions number them, clockwise from the top left, and
// where they lie is worked out by PlatformPartsOf alone, so the drawing only paints them.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <vector>

namespace tarvik::assistant {

struct PlatformPart {
    int number = 0; // from 1, as the question names it
    QRectF area;    // a quarter, or the mark of a support
    bool support = false;
    bool highlighted = false;
};

// The platform's outline within `size`, with a margin for the support marks.
QRectF PlatformOutline(QSizeF size);
// The parts of a platform of `positions` positions drawn within `size`; `position` (from 1) is
// highlighted, none when 0. Empty for fewer than one position.
std::vector<PlatformPart> PlatformPartsOf(int positions, int position, QSizeF size);

class PlatformDrawing : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(int positions READ positions WRITE setPositions)
public:
    explicit PlatformDrawing(QWidget *parent = nullptr);

    int position() const { return m_position; }
    int positions() const { return m_positions; }
    // The part to load now, from 1; 0 marks none.
    void setPosition(int position);
    void setPositions(int positions);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void positionChanged(int position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void describe();

    int m_positions = 4;
    int m_position = 0;
};

} // namespace tarvik::assistant
