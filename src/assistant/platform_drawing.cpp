/*
 * Draws a scale's platform with its numbered load positions and highlights the one to load.
 * PlatformPartsOf works out the geometry from the counts and the size alone, and paintEvent only
 * colours what it returns. The setters store a number, renew the spoken description and ask for a
 * repaint. No geometry is kept between paints, so a resized widget needs no extra step.
 */
#include "assistant/platform_drawing.h"

#include "assistant/accessible_name.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace tarvik::assistant {

namespace {

// Room around the platform, so that a support's mark on the edge is drawn whole.
constexpr double kMargin = 12;
// Together with half the mark's pen, 8 + 0.75, this must stay within kMargin, or marks on the edge
// are cut off.
constexpr double kSupportRadius = 8;

// Where the i-th of `count` supports along a side stands, from 0 to 1: the two ends and evenly
// between them, as a receptor's supports are placed; a single one in the middle.
double AlongSide(int i, int count)
{
    // Three supports stand at 0, 0.5 and 1. A single one is handled apart because count - 1 would
    // divide by zero.
    return count == 1 ? 0.5 : static_cast<double>(i) / (count - 1);
}

QRectF SupportMark(QPointF centre)
{
    return {centre.x() - kSupportRadius, centre.y() - kSupportRadius, 2 * kSupportRadius, 2 * kSupportRadius};
}

} // namespace

// A widget of 200 by 150 gives an outline of 176 by 126 at (12, 12). Below 24 in either direction
// that side becomes 0 instead of negative.
QRectF PlatformOutline(QSizeF size)
{
    return QRectF(kMargin, kMargin, std::max(0.0, size.width() - 2 * kMargin),
                  std::max(0.0, size.height() - 2 * kMargin));
}

// Part n stands at index n - 1. A position outside 1 to `positions` highlights nothing, and fewer
// than one position gives an empty list.
std::vector<PlatformPart> PlatformPartsOf(int positions, int position, QSizeF size)
{
    std::vector<PlatformPart> parts;
    if (positions < 1)
        return parts;
    const QRectF outline = PlatformOutline(size);
    // Four positions are areas that fill the platform, numbered clockwise from the top left; other
    // counts are marks on its edge.
    if (positions == 4) {
        const double w = outline.width() / 2;
        const double h = outline.height() / 2;
        const QPointF origins[] = {outline.topLeft(),
                                   {outline.left() + w, outline.top()},
                                   {outline.left() + w, outline.top() + h},
                                   {outline.left(), outline.top() + h}};
        for (int number = 1; number <= 4; ++number)
            parts.push_back({number, QRectF(origins[number - 1], QSizeF(w, h)), false, number == position});
        return parts;
    }
    // Along the top from the left, then along the bottom from the right: clockwise.
    const int top = (positions + 1) / 2;
    // An odd count has its extra support on top: 5 gives 3 above and 2 below, with number 4 at the
    // bottom right and 5 at the bottom left. A single position leaves the bottom empty.
    const int bottom = positions - top;
    for (int i = 0; i < top; ++i) {
        const QPointF centre(outline.left() + outline.width() * AlongSide(i, top), outline.top());
        parts.push_back({i + 1, SupportMark(centre), true, i + 1 == position});
    }
    for (int i = 0; i < bottom; ++i) {
        const QPointF centre(outline.right() - outline.width() * AlongSide(i, bottom), outline.bottom());
        parts.push_back({top + i + 1, SupportMark(centre), true, top + i + 1 == position});
    }
    return parts;
}

PlatformDrawing::PlatformDrawing(QWidget *parent) : QWidget(parent)
{
    SetAccessibleName(this, tr("Platform"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    describe();
}

// The signal comes last, so a slot finds the new position and description in place; setting the
// same position again emits nothing.
void PlatformDrawing::setPosition(int position)
{
    if (position == m_position)
        return;
    m_position = position;
    describe();
    update();
    emit positionChanged(position);
}

void PlatformDrawing::setPositions(int positions)
{
    if (positions == m_positions)
        return;
    m_positions = positions;
    describe();
    update();
}

QSize PlatformDrawing::sizeHint() const
{
    return {200, 150};
}

QSize PlatformDrawing::minimumSizeHint() const
{
    return {120, 90};
}

// What a screen reader says in place of the picture.
void PlatformDrawing::describe()
{
    // The same test for 4 as in PlatformPartsOf: both must change together, or the words would not
    // match the picture.
    const QString part = m_positions == 4 ? tr("quarter") : tr("support");
    SetAccessibleDescription(this, m_position > 0
                                 ? tr("Load %1 %2 of %3").arg(part).arg(m_position).arg(m_positions)
                                 : tr("%1 positions").arg(m_positions));
}

// The platform is painted first, as the parts lie over it and would otherwise be covered by its
// fill.
void PlatformDrawing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colours = palette();
    const QRectF outline = PlatformOutline(size());
    painter.setPen(QPen(colours.color(QPalette::WindowText), 2));
    painter.setBrush(colours.color(QPalette::Base));
    painter.drawRect(outline);

    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    for (const PlatformPart &part : PlatformPartsOf(m_positions, m_position, size())) {
        const QColor fill =
            part.highlighted ? colours.color(QPalette::Highlight) : colours.color(QPalette::Base);
        const QColor text =
            part.highlighted ? colours.color(QPalette::HighlightedText) : colours.color(QPalette::WindowText);
        if (!part.support) {
            painter.setPen(QPen(colours.color(QPalette::Mid), 1, Qt::DashLine));
            painter.setBrush(fill);
            painter.drawRect(part.area);
            painter.setPen(text);
            painter.drawText(part.area, Qt::AlignCenter, QString::number(part.number));
            continue;
        }
        painter.setPen(QPen(colours.color(QPalette::WindowText), 1.5));
        painter.setBrush(fill);
        painter.drawEllipse(part.area);
        // The number inside the platform, beside its mark.
        const bool onTop = part.area.center().y() < outline.center().y();
        // Moved by one mark's height towards the middle: a top mark from y 4 to 20 has its number
        // between 20 and 36. The rectangle is then widened by 8 on each side to leave room for
        // longer numbers.
        QRectF label = part.area.translated(0, onTop ? part.area.height() : -part.area.height());
        label.adjust(-kSupportRadius, 0, kSupportRadius, 0);
        // This number stands on the platform's own colour, not on the highlighted mark, so it
        // takes the highlight colour itself.
        painter.setPen(part.highlighted ? colours.color(QPalette::Highlight)
                                        : colours.color(QPalette::WindowText));
        painter.drawText(label, Qt::AlignCenter, QString::number(part.number));
    }
}

} // namespace tarvik::assistant
