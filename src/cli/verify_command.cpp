#include "cli/verify_command.h"

#include "cli/procedure_command.h"

namespace tarvik::cli {

procedures::VerificationPlan VerificationPlanOf(const CliArguments &arguments)
{
    procedures::VerificationPlan plan;
    plan.accuracyClass = *arguments.accuracyClass;
    plan.stage = arguments.stage;
    plan.loads = arguments.loads;
    plan.eccentricity = arguments.eccentricity;
    plan.repeatability = arguments.repeatability;
    plan.stable = {arguments.stability, std::chrono::seconds(arguments.stableTimeoutSeconds)};
    return plan;
}

PortWork StartVerify(CommandContext &context)
{
    return ProcedureWork(context, std::make_shared<ProcedureRun<procedures::Verification>>(
                                      context, VerificationPlanOf(context.arguments)));
}

} // namespace tarvik::cli
