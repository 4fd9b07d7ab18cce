#pragma once
// Whether a port's device is there at all, held by another program or not, for the message of a
// port that cannot be opened. port_presence_posix.cpp or port_presence_win32.cpp, whichever CMake
// builds, defines it.

#include <QString>

namespace tarvik::cli {

// The port name as typed (link/port_names.h).
bool PortPresent(const QString &portName);

} // namespace tarvik::cli
