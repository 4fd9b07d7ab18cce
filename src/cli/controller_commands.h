#pragma once
// What the window's buttons do, one command each: the checks and texts come from the core, then
// what the controller answers is shown. Each runs on the open port of its context; a failure ends
// it by CommandFailure (or a failure of the conversation), whose status main turns into the exit
// status. Each is a task: its waits return to the event loop.

#include "cli/command_registry.h"

namespace tarvik::cli {

session::Task<> RunRead(CommandContext &context);
session::Task<> RunWatch(CommandContext &context);
session::Task<> RunWeightMode(CommandContext &context);
session::Task<> RunAdcMode(CommandContext &context);
session::Task<> RunZero(CommandContext &context);
session::Task<> RunCounter(CommandContext &context);
session::Task<> RunParameters(CommandContext &context);
session::Task<> RunWriteParameters(CommandContext &context);
session::Task<> RunBackup(CommandContext &context);

// Refuses a backup target that is no regular file (nor "-") before the port is opened.
PortWork StartBackup(CommandContext &context);

// Reads and checks the backup file before the port is opened (CommandFailure, bad usage, when it
// cannot be read or used); the work then writes it and verifies it.
PortWork StartRestore(CommandContext &context);

} // namespace tarvik::cli
