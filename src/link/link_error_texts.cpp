/*
 * Fills fixed sentences with a port name, an error number or a cause; where a code is given, the
 * system's text for it follows the number.
 */
#include "link/link_error_texts.h"

#include "link/system_error.h"

namespace tarvik::link {

QString NotFoundText(const QString &portName)
{
    return QStringLiteral("Specified device not found (%1).").arg(portName);
}

QString CantOpenText(const QString &portName, int code)
{
    return QStringLiteral("Can't open specified device %1 (Error %2, %3)")
        .arg(portName)
        .arg(code)
        .arg(systemErrorText(code));
}

QString CodedErrorText(const char *what, int code)
{
    return QStringLiteral("%1 (%2), %3").arg(QLatin1String(what)).arg(code).arg(systemErrorText(code));
}

QString StoppedWorkingText(const QString &portName, const QString &cause)
{
    // One arg() call places both values, so a "%2" inside the port name stays as text instead of
    // being replaced by the cause.
    return QStringLiteral("The serial port %1 stopped working and has been closed: %2. "
                          "Check the cable and the device, then connect again.")
        .arg(portName, cause);
}

QString OutputFullText()
{
    return QStringLiteral("Output buffer is full. Please check comm status.");
}

} // namespace tarvik::link
