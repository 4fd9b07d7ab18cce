/*
 * Builds the drop-down's names: eight fixed ones first, then each reported port whose system
 * location is not listed yet.
 */
#include "port_list.h"

#include <QSerialPortInfo>

namespace tarvik {

QStringList PortListForDropDown()
{
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << QStringLiteral("COM%1").arg(i);
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        if (!names.contains(port.systemLocation()))
            names << port.systemLocation();
    }
    return names;
}

} // namespace tarvik
