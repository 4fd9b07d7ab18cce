#include "calibration_record.h"

namespace tarvik::cli {

void SaveRecord(const CommandContext &, const CalibrationRecord &)
{
}

} // namespace tarvik::cli
