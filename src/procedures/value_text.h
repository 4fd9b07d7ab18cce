#pragma once
// The numbers and rows a procedure writes into its messages and its record, as the technician
// reads them; a front end shows them in the same words.

#include "link/controller_session.h"
#include "records/calibration_record.h"

#include <QString>

namespace tarvik::procedures {

// The value as the window's measurement field shows it: "-258", "2000".
QString ValueText(const link::Reading &reading);
// A number with at most two decimals and no trailing zeros: "0", "-1.4", "71160", never "7.116e+04".
QString DecimalText(double value);
// The four parameters the controller reports: "3000 divisions of 1 g, zero 8000, swing 15000".
QString ParametersText(const protocol::ScaleParameters &parameters);
// "1500 g".
QString Grams(std::int64_t grams);
// A verification row as its table and its verdict name it: "increasing", "eccentricity 2".
QString RowLabel(const records::VerificationRow &row);

} // namespace tarvik::procedures
