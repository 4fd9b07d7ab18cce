#pragma once
// tarvik-cli record FILE.json: checks a record's digest and renders its PDF report again, beside it.
// Needs no controller, so no port is opened.

#include "cli/command_registry.h"

namespace tarvik::cli {

// Does the whole work and returns no port work. CommandFailure (bad usage) for a file that cannot
// be read, is not a record, has an unknown format, a member given twice or a digest that does not
// match, and for a report name where something other than a regular file stands (a link, a named
// pipe): it is neither followed nor replaced. A regular file there is replaced whole. A report that
// cannot be rendered or written ends with RecordFailed.
PortWork StartRecord(CommandContext &context);

} // namespace tarvik::cli
