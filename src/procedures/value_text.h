#pragma once
// The numbers a procedure writes into its messages and its record, as the technician reads them.

#include "link/controller_session.h"

#include <QString>

namespace tarvik::procedures {

// The value as the window's measurement field shows it: "-258", "2000".
QString ValueText(const link::Reading &reading);
// A number with at most two decimals and no trailing zeros: "0", "-1.4", "71160", never "7.116e+04".
QString DecimalText(double value);

} // namespace tarvik::procedures
