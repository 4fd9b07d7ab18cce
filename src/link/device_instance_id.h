#pragma once
// What a Windows device instance id tells of a USB serial adapter: "USB\VID_0403&PID_6001\A50285BI"
// is vendor 0403, product 6001, serial A50285BI. Written apart from SetupAPI so it is checked
// on every platform.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tarvik::link {

struct UsbIdentity {
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber; // empty when the id carries none
};

// "USB\VID_vvvv&PID_pppp\serial" and FTDI's own "FTDIBUS\VID_vvvv+PID_pppp+serialA\0000" (the
// letter is the chip's channel, not part of the serial number). A last part with '&' in it is one
// Windows made up for a device without a serial number, and gives none.
UsbIdentity UsbIdentityOf(const QString &instanceId);

// Whether the id is one interface of a composite USB device ("USB\VID_2341&PID_8036&MI_00\..."),
// whose serial number is its parent device's.
bool IsUsbInterface(const QString &instanceId);

} // namespace tarvik::link
