#pragma once
// What the window's buttons do, one command each: the checks and texts come from the core, then
// what the controller answers is shown. Each runs on the open port of its context; a failure ends
// it by CommandFailure, whose status main turns into the exit status.

#include "command_registry.h"

namespace tarvik::cli {

void RunRead(CommandContext &context);
void RunWatch(CommandContext &context);
void RunWeightMode(CommandContext &context);
void RunAdcMode(CommandContext &context);
void RunZero(CommandContext &context);
void RunCounter(CommandContext &context);
void RunParameters(CommandContext &context);
void RunWriteParameters(CommandContext &context);
void RunBackup(CommandContext &context);

// Refuses a backup target that is no regular file (nor "-") before the port is opened.
PortWork StartBackup(CommandContext &context);

// Reads and checks the backup file before the port is opened (CommandFailure, bad usage, when it
// cannot be read or used); the work then writes it and verifies it.
PortWork StartRestore(CommandContext &context);

} // namespace tarvik::cli
