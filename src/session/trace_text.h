#pragma once
// How the trace of a conversation shows bytes, "53 31 2B  |S1+|" (hexadecimal with the printable
// characters beside them), and line settings, "9600 baud, parity None, 8 data bits, 1 stop bit"
// or, where a line holds many, "9600 8N1".

#include "settings/line_settings.h"

#include <QByteArray>
#include <QString>

namespace tarvik::session {

QString TraceBytesText(const QByteArray &bytes);
// Each value in the text of the window's list for it.
QString LineSettingsText(const settings::LineSettings &settings);
// The speed, the data bits, the parity's first letter and the stop bits.
QString LineSettingsShortText(const settings::LineSettings &settings);

} // namespace tarvik::session
