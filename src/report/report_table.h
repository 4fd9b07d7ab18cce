#pragma once
// A table of the report page: a heading, column titles and rows of texts, one line each (the last
// column may wrap), drawn at a given type size; rows marked as failed are drawn in red and bold.

#include <QFont>
#include <QString>
#include <QStringList>

#include <vector>

class QPaintDevice;
class QPainter;

namespace tarvik::report {

struct ReportColumn {
    QString title;
    double share = 1; // of the table's width, relative to the other columns
    bool right = false;
};

struct ReportTable {
    QString heading;
    std::vector<ReportColumn> columns;
    std::vector<QStringList> rows;
    std::vector<bool> failed; // per row; missing means not failed
    QString note;             // a line under the rows ("3 rows not shown ..."); empty for none
    bool wrapLast = false;    // the last column wraps instead of being cut short

    // The height it takes at that width and type size on the device, in points.
    double height(QPaintDevice *device, double width, double pointSize) const;
    // Draws it with its top at y; returns the y below it.
    double draw(QPainter &painter, double x, double y, double width, double pointSize) const;
};

// The report's font at that size in points.
QFont ReportFont(double pointSize, bool bold = false);

} // namespace tarvik::report
