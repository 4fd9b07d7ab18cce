#pragma once
// The serial link of the platform the program is built for: QSerialPort on Linux, the Win32
// communications API on Windows.

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "link/win32_serial_link.h"
#else
#include "link/qt_serial_link.h"
#endif

namespace tarvik::link {

#ifdef Q_OS_WIN
using NativeSerialLink = Win32SerialLink;
#else
using NativeSerialLink = QtSerialLink;
#endif

} // namespace tarvik::link
