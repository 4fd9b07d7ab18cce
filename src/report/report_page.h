#pragma once
// The report's one page, painted on any painter whose device is at the page's resolution: the PDF
// writer and the preview image both draw it with this code, so the preview is the page a customer
// gets. Coordinates are points (1/72 inch) on an A4 page, origin at its top left corner; a
// painter scaled beforehand (a larger preview) draws it scaled.
//
// The page holds the record's whole content and its verdict in large type. A record too long for
// it is fitted, in this order: the type of the tables shrinks from 9 to 6 points; then the
// readings keep their first and last rows, and the verification table its failing rows and as
// many passing ones as fit, each with a line saying how many rows are left out (the JSON record
// always holds them all). The fit is measured with the painter's device, whose type metrics are
// those of its resolution: hence the one resolution.

#include "records/calibration_record.h"

#include <QSizeF>
#include <QString>

class QPainter;

namespace tarvik::report {

// Dots per inch of the device the page is painted on: one dot a point.
inline constexpr int kPageResolution = 72;

// The page's size in points: A4, 595 x 842.
QSizeF ReportPageSize();

// "Calibration record", "Verification record", ...: the page's title for that command.
QString ReportTitle(const QString &command);

// Needs a QGuiApplication (fonts). Paints the page under the painter's transform, over whatever
// is there (a PDF page starts blank; an image must be filled first), and leaves the painter with
// the page's last pen and font (save() and restore() around it keep the caller's). False, with
// nothing painted, when the device's logical resolution is not kPageResolution.
bool PaintReportPage(QPainter &painter, const records::CalibrationRecord &record);

} // namespace tarvik::report
