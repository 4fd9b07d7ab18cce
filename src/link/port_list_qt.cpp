#include "link/port_list.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace tarvik::link {

// QSerialPortInfo reads udev (or sysfs) for what the kernel knows of each tty with a device
// behind it; pseudo-terminals are not among them.
std::vector<PortDescription> DetectedPorts()
{
    std::vector<PortDescription> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortDescription port;
        port.name = info.portName();
        port.device = info.systemLocation();
        port.description = info.description().trimmed();
        port.manufacturer = info.manufacturer().trimmed();
        port.serialNumber = info.serialNumber().trimmed();
        if (info.hasVendorIdentifier())
            port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.productId = info.productIdentifier();
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(), ListedBefore);
    return ports;
}

} // namespace tarvik::link
