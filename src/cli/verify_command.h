#pragma once
// tarvik-cli verify: the verification of a calibrated scale against its accuracy class
// (procedures/verification.h) with the console as its technician: a table of rows as the readings
// are taken, the outcomes, the verdict (exit 0 when everything passed, 1 otherwise) and the record,
// saved however the run ends.

#include "cli/command_registry.h"
#include "procedures/verification.h"

namespace tarvik::cli {

// The verification the options ask for.
procedures::VerificationPlan VerificationPlanOf(const CliArguments &arguments);

PortWork StartVerify(CommandContext &context);

} // namespace tarvik::cli
