#pragma once
// tarvik-cli record FILE.json: checks a record's digest and renders its PDF report again, beside it.
// Needs no controller, so no port is opened.

#include "command_registry.h"

namespace tarvik::cli {

// Does the whole work and returns no port work. CommandFailure (bad usage) for a file that cannot
// be read, is not a record, has an unknown format or a digest that does not match; likewise when
// the report cannot be written.
PortWork StartRecord(CommandContext &context);

} // namespace tarvik::cli
