#include "cli/procedure_command.h"

#include "cli/command_runner.h"
#include "cli/record_saving.h"

namespace tarvik::cli {

session::Task<> RunProcedure(CommandContext &context, procedures::Procedure &procedure,
                             ConsoleTechnician &technician)
{
    technician.setProcedure(&procedure);
    co_await procedure.execute();
    const procedures::End &end = procedure.end();
    if (end.record) {
        if (end.failure)
            SaveRecordOfFailedRun(context, *end.record);
        else
            SaveRecord(context, *end.record);
    }
    if (end.failure)
        throw AsCommandFailure(*end.failure);
}

} // namespace tarvik::cli
