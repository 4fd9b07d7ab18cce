#pragma once
// The serial ports the system reports, with what it says of each (a USB adapter's description,
// maker and serial number), one line of a port list for each, and whether a port that came back
// is the adapter that went away. Linux asks QSerialPortInfo; Windows asks SetupAPI and the
// SERIALCOMM map of the registry (no QtSerialPort there).

#include "link/port_names.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tarvik::link {

struct PortDescription {
    QString name;         // as typed into the tool: "ttyUSB0", "COM3"
    QString device;       // what opens it: "/dev/ttyUSB0", "\\.\COM3"
    QString description;  // "FT232R USB UART"; empty when the system says nothing
    QString manufacturer; // "FTDI"
    QString serialNumber; // "A50285BI"; empty for a port without one (built-in, most CH340)
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;

    friend bool operator==(const PortDescription &, const PortDescription &) = default;
};

// The ports present now, in list order (ListedBefore). Never fails: a source that cannot be read
// lists nothing.
std::vector<PortDescription> DetectedPorts();

// The order of a port list: by name with numbers by value ("COM2" before "COM10", "ttyS9" before
// "ttyUSB0"), letters in any case; equal names by the rest, so a set has one order.
bool ListedBefore(const PortDescription &a, const PortDescription &b);

// One entry of a port list: "ttyUSB0 — FT232R USB UART (FTDI, serial A50285BI)",
// "ttyS0" for a port the system says nothing of. Each text is put on one line (a device chooses
// its own strings); a manufacturer in parentheses, "(Standard port types)", loses them.
QString PortEntryText(const PortDescription &port);

// Whether `now` is the adapter `before` was: the same serial number when both have one, else the
// same port, by the device its name opens (on Linux "COM1" is "ttyS0"; Windows ignores case).
bool SameAdapter(const PortDescription &before, const PortDescription &now,
                 PortNaming naming = kNativePortNaming);

// The port of `ports` that is the adapter `before` was, if any. Where several qualify, a matching
// serial number beats a port that only has the same name, and between ports of one serial number
// (the channels of a two-port adapter share one) the same name wins.
std::optional<PortDescription> FindSameAdapter(const std::vector<PortDescription> &ports,
                                               const PortDescription &before,
                                               PortNaming naming = kNativePortNaming);

} // namespace tarvik::link
