#include "report/report_table.h"

#include "fonts/embedded_fonts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tarvik::report {

namespace {

constexpr double kLineSpacing = 1.3; // of the type size
constexpr double kPadding = 3;       // between columns, in points

std::vector<double> ColumnWidths(const std::vector<ReportColumn> &columns, double width)
{
    double shares = 0;
    for (const ReportColumn &column : columns)
        shares += column.share;
    std::vector<double> widths;
    for (const ReportColumn &column : columns)
        widths.push_back(width * column.share / shares);
    return widths;
}

// The last column's height for a row, wrapped at its width. Measured on the device: a font's
// metrics depend on its resolution.
double WrappedHeight(QPaintDevice *device, const QString &text, double width, double pointSize)
{
    const QFontMetricsF metrics(ReportFont(pointSize), device);
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, width - kPadding, 10000), Qt::TextWordWrap | Qt::AlignLeft, text);
    return std::max(bounds.height(), pointSize * kLineSpacing);
}

double RowHeight(QPaintDevice *device, const ReportTable &table, const QStringList &row,
                 const std::vector<double> &widths, double pointSize)
{
    if (table.wrapLast && !row.isEmpty())
        return std::max(pointSize * kLineSpacing,
                        WrappedHeight(device, row.back(), widths.back(), pointSize));
    return pointSize * kLineSpacing;
}

} // namespace

QFont ReportFont(double pointSize, bool bold)
{
    QFont font(fonts::EmbeddedFontFamily());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // A letter spacing set, even the normal 100 %, turns the ligatures off, so "ff" in a digest
    // stays two letters for whoever copies it from the page (or reads it with pdftotext).
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
    return font;
}

double ReportTable::height(QPaintDevice *device, double width, double pointSize) const
{
    const std::vector<double> widths = ColumnWidths(columns, width);
    double total = (pointSize + 1.5) * kLineSpacing + pointSize * kLineSpacing + 2; // heading, titles, rule
    for (const QStringList &row : rows)
        total += RowHeight(device, *this, row, widths, pointSize);
    if (!note.isEmpty())
        total += pointSize * kLineSpacing;
    return total + pointSize * 0.6; // space below
}

double ReportTable::draw(QPainter &painter, double x, double y, double width, double pointSize) const
{
    const std::vector<double> widths = ColumnWidths(columns, width);
    const double line = pointSize * kLineSpacing;
    painter.setPen(Qt::black);
    painter.setFont(ReportFont(pointSize + 1.5, true));
    painter.drawText(QRectF(x, y, width, (pointSize + 1.5) * kLineSpacing), Qt::AlignLeft | Qt::AlignVCenter,
                     heading);
    y += (pointSize + 1.5) * kLineSpacing;

    const auto cells = [&](const QStringList &texts, double top, double height, bool wrap) {
        double left = x;
        for (std::size_t c = 0; c < columns.size() && c < static_cast<std::size_t>(texts.size()); ++c) {
            const QRectF cell(left, top, widths[c] - kPadding, height);
            const QString &text = texts.at(static_cast<qsizetype>(c));
            if (wrap && c + 1 == columns.size()) {
                painter.drawText(cell, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
            } else {
                const QFontMetricsF metrics(painter.font(), painter.device());
                painter.drawText(cell, (columns[c].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                                 metrics.elidedText(text, Qt::ElideRight, cell.width()));
            }
            left += widths[c];
        }
    };
    QStringList titles;
    for (const ReportColumn &column : columns)
        titles.append(column.title);
    painter.setFont(ReportFont(pointSize, true));
    cells(titles, y, line, false);
    y += line + 1;
    painter.setPen(QPen(Qt::gray, 0.5));
    painter.drawLine(QPointF(x, y), QPointF(x + width - kPadding, y));
    y += 1;

    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool bad = r < failed.size() && failed[r];
        painter.setPen(bad ? QColor(170, 0, 0) : QColor(Qt::black));
        painter.setFont(ReportFont(pointSize, bad));
        const double height = RowHeight(painter.device(), *this, rows[r], widths, pointSize);
        cells(rows[r], y, height, wrapLast);
        y += height;
    }
    if (!note.isEmpty()) {
        painter.setPen(Qt::darkGray);
        QFont italic = ReportFont(pointSize);
        italic.setItalic(true);
        painter.setFont(italic);
        painter.drawText(QRectF(x, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, note);
        y += line;
    }
    painter.setPen(Qt::black);
    return y + pointSize * 0.6;
}

} // namespace tarvik::report
