#pragma once
// The record's report for a customer: one A4 page, written with Qt's own PDF writer, with the
// record's whole content and its verdict in large type. The fonts are the program's own (DejaVu
// Sans, embedded in the PDF), so the page looks the same on every machine.
//
// A record too long for the page is fitted, in this order: the type of the tables shrinks from 9 to
// 6 points; then the readings keep their first and last rows, and the verification table its
// failing rows and as many passing ones as fit, each with a line saying how many rows are left out
// (the JSON record always holds them all).

#include "records/calibration_record.h"

#include <QString>

namespace tarvik::report {

// Needs a QGuiApplication. The PDF's bytes, rendered in memory, or what went wrong; the command
// line decides where they are written (records/calibration_record.h).
records::RenderedReport RenderReportPdf(const records::CalibrationRecord &record);

} // namespace tarvik::report
