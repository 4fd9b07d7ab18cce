#pragma once
// What the port drop-down offers.

#include <QStringList>

namespace tarvik {

// "COM1" to "COM8", then the serial ports the system reports now.
QStringList PortListForDropDown();

} // namespace tarvik
