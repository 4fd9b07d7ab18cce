#pragma once
// tarvik-cli calibrate: the guided calibration (procedures/calibration.h) with the console as its
// technician. What needs no controller (the parameters given, the weight against them, the record
// folder) is refused before the port is opened (exit 1, or 2 for the folder).

#include "cli/command_registry.h"
#include "procedures/calibration.h"

namespace tarvik::cli {

// The calibration the options ask for.
procedures::CalibrationPlan CalibrationPlanOf(const CliArguments &arguments);

PortWork StartCalibrate(CommandContext &context);

} // namespace tarvik::cli
