#pragma once
// Whether a serial device could be opened exclusively right now, found without changing it.
//
// On Linux an exclusive open (TIOCEXCL) does not stop root, so a device counts as held when any of
// these says so: it is in exclusive mode (TIOCGEXCL), another descriptor holds flock() on it, or a
// lock file LCK..<name> in a lock directory belongs to a live holder (QSerialPort takes one on
// every open). The device is opened non-blocking and closed again; its line settings are untouched.
// When the system refuses the open, the probe says why in words a technician can act on.

#include "port_probe.h"

#include <QString>
#include <QStringList>

namespace tarvik {

// Free when the device exists and nobody holds it. Held (no cause) when another program has it.
// Otherwise refused with the cause, e.g. "Permission denied for /dev/ttyUSB0: add your user to the
// group 'dialout' and log in again" or "/dev/ttyUSB0 does not exist".
PortProbe probeDevice(const QString &devicePath);

// The lock-file name QSerialPort uses for a device: "/dev/pts/3" -> "LCK..pts_3",
// "/tmp/port" -> "LCK.._tmp_port".
QString serialLockFileName(const QString &devicePath);

// The directories searched for that lock file, in QSerialPort's order.
QStringList serialLockDirectories();

// The path QSerialPort would lock for the device: the first readable directory that holds the file
// already or may be written to. Empty when there is none.
QString serialLockFilePath(const QString &devicePath);

} // namespace tarvik
