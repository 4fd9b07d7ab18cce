#pragma once
// Comparing what two widgets draw, for the widgets that keep a drawing and copy it: they differ
// from a plain widget by rounding alone, 1 of 255 where smoothed edges are blended.

#include <QImage>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace tarvik {

// The widget drawn on the window's background into an image of the format a window's backing
// store has, as it is on screen.
inline QImage Drawn(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// The largest difference of one colour channel between two images; 255 when their sizes differ.
inline int LargestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// Empty when the two widgets draw alike, to rounding; else how far apart they are.
inline QString DrawnApart(QWidget &a, QWidget &b)
{
    const int difference = LargestDifference(Drawn(a), Drawn(b));
    return difference <= 1 ? QString() : QStringLiteral("they differ by %1 of 255").arg(difference);
}

} // namespace tarvik
