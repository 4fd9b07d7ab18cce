#pragma once
// The five line texts a command opens the port with: each one from its option when given, else
// from the window's settings file named by --settings, else the window's own starting value (the
// settings table's default: COM1, 4800, None, 8, 1).

#include "cli_arguments.h"
#include "link/controller_session.h"

namespace tarvik::cli {

// Throws CommandFailure (bad usage) when the settings file is missing or cannot be read: a
// mistyped name must not quietly fall back to COM1.
LineTexts ChooseLineTexts(const LineOptions &options);

} // namespace tarvik::cli
