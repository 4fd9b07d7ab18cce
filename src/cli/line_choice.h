#pragma once
// The five line texts a command opens the port with: each one from its option when given, else
// from the window's settings file named by --settings, else the window's own starting value (the
// default-made Settings: COM1, 4800, None, 8, 1).

#include "cli_arguments.h"

#include <QString>

namespace tarvik::cli {

// The port name and the four line-setting texts, as given; ParseLineSettings reads the four when
// the port is opened.
struct LineTexts {
    QString portName;
    QString speed;
    QString parity;
    QString dataBits;
    QString stopBits;
};

// Throws CommandFailure (bad usage) when the settings file is missing or cannot be read: a
// mistyped name must not quietly fall back to COM1.
LineTexts ChooseLineTexts(const LineOptions &options);

} // namespace tarvik::cli
