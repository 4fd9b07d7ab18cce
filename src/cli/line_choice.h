#pragma once
// The five line texts a command opens the port with: each one from its option when given, else
// from the window's settings file named by --settings, else the window's own starting value (the
// default-made Settings: COM1, 4800, None, 8, 1). Every text is one of the window's lists
// (LineChoices()): a value outside them is bad usage, never a silent fallback.

#include "cli/cli_arguments.h"
#include "session/trace_text.h"
#include "settings/path_trust.h"

#include <QString>

#include <optional>

namespace tarvik::cli {

// The port name and the four line-setting texts, each a text of its list as the window writes it;
// ParseLineSettings reads the four when the port is opened.
struct LineTexts {
    QString portName;
    QString speed;
    QString parity;
    QString dataBits;
    QString stopBits;
};

enum class LineList { Speed, Parity, DataBits, StopBits };

// The list's own text for `value`, or nothing when the list has no such value. A speed goes
// through the tool's integer syntax ("$12C" is 300) and throws ConvertError when it is no integer;
// the other texts must match exactly, or in any case when `anyCase` (the command line's rule).
std::optional<QString> ListText(LineList list, const QString &value, bool anyCase);
// The list as a message names it: "300, 2400, 4800 or 9600".
QString ListChoicesText(LineList list);

// A line option's value as its list writes it; UsageError naming the option and the list when
// the value is none of it. For the option table.
QString LineOptionText(LineList list, const QString &option, const QString &value);

// Throws CommandFailure (bad usage) when the settings file is missing or cannot be read (no
// regular file, larger than the read limit, or, for root (userId 0), on a path someone else could
// steer, since the file names the port), or holds a line setting outside its list (naming the
// file, the key and the list): a mistyped name or value must not quietly fall back to COM1 or
// 1200 baud, as the window would.
LineTexts ChooseLineTexts(const LineOptions &options, unsigned userId = settings::EffectiveUserId());

// "9600 baud, parity None, 8 data bits, 1 stop bit": the settings as the log records them, in the
// session layer's words, which the trace of the line uses too.
using session::LineSettingsText;

} // namespace tarvik::cli
