#pragma once
// The record's report for a customer: its one A4 page (report/report_page.h), written with Qt's own
// PDF writer at the page's resolution, one dot a point. The fonts are the program's own (DejaVu
// Sans, embedded in the PDF), so the page looks the same on every machine. The page, and the way
// a long record is fitted to it (smaller type, then rows left out), are the page painter's: a
// preview of the same record (report/report_image.h) is the same page.

#include "records/calibration_record.h"

#include <QString>

namespace tarvik::report {

// Needs a QGuiApplication. The PDF's bytes, rendered in memory, or what went wrong; the command
// line decides where they are written (records/calibration_record.h).
records::RenderedReport RenderReportPdf(const records::CalibrationRecord &record);

} // namespace tarvik::report
