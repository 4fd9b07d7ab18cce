#pragma once
// The error texts of the serial link, one wording for every platform's link: the window's error box
// and the command line show them as they stand.

#include <QString>

namespace tarvik::link {

QString NotFoundText(const QString &portName);                // "Specified device not found (COM3)."
QString CantOpenText(const QString &portName, int code);      // "Can't open specified device ..."
QString CodedErrorText(const char *what, int code);           // "Error clearing buffers (5), ..."
QString StoppedWorkingText(const QString &portName, const QString &cause);
QString OutputFullText();

} // namespace tarvik::link
