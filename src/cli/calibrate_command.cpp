#include "cli/calibrate_command.h"

#include "cli/procedure_command.h"
#include "cli/record_saving.h"

namespace tarvik::cli {

procedures::CalibrationPlan CalibrationPlanOf(const CliArguments &arguments)
{
    procedures::CalibrationPlan plan;
    plan.weight = *arguments.weight;
    plan.weightText = arguments.weightText;
    // The usage checks ask for all four together.
    if (arguments.divisions)
        plan.parameters = calibration::ScaleParameterValues{*arguments.divisions, *arguments.scaleDivision,
                                                            *arguments.decimalPoint, *arguments.adcShift};
    plan.manualSwing = arguments.manualSwing;
    plan.accuracyClass = arguments.accuracyClass;
    plan.minimumCountsPerDivision =
        arguments.minimumCountsPerDivision.value_or(metrology::kDefaultMinimumCountsPerDivision);
    plan.toleranceDivisions = arguments.toleranceDivisions;
    plan.stable = {arguments.stability, std::chrono::seconds(arguments.stableTimeoutSeconds)};
    return plan;
}

PortWork StartCalibrate(CommandContext &context)
{
    auto run = std::make_shared<ProcedureRun<procedures::Calibration>>(context, CalibrationPlanOf(context.arguments));
    run->procedure.checkPlan();
    // A record that could not be written would be found missing only at the end.
    PrepareRecordFolder(context);
    return ProcedureWork(context, run);
}

} // namespace tarvik::cli
