#pragma once
// Whether a serial device could be opened exclusively right now, found without changing it: the
// probe of QtSerialLink (Linux). On Windows the exclusive open is the whole probe, in
// Win32SerialLink::probe().
//
// On Linux an exclusive open (TIOCEXCL) does not stop root, so a device counts as held when any of
// these says so: it is in exclusive mode (TIOCGEXCL), another descriptor holds flock() on it, or a
// lock file LCK..<name> in a lock directory belongs to a live holder (QSerialPort takes one on
// every open). The device is opened non-blocking and closed again; its line settings are untouched.
// When the system refuses the open, the probe says why in words a technician can act on.

#include "link/port_probe.h"

#include <QString>
#include <QStringList>

namespace tarvik::link {

// Free when the device exists and nobody holds it. Held (no cause) when another program has it.
// Otherwise refused with the cause, e.g. "Permission denied for /dev/ttyUSB0: add your user to the
// group 'dialout' and log in again" or "/dev/ttyUSB0 does not exist".
PortProbe probeDevice(const QString &devicePath);

// Who may open a device, as far as the wording of a refusal needs it.
struct DeviceRights {
    QString owner;
    QString group;
    unsigned mode = 0;              // permission bits, e.g. 0660
    bool processInGroup = false;    // this process runs with the device's group
    bool userListedInGroup = false; // the group database lists the user (maybe only since this login)
};

// The log line for a device the system refused to open for lack of rights: the group to join when
// that would help, otherwise the owner, group and mode that stand in the way.
QString permissionDeniedText(const QString &devicePath, const DeviceRights &rights);

// The lock-file name QSerialPort uses for a device: "/dev/pts/3" -> "LCK..pts_3",
// "/tmp/port" -> "LCK.._tmp_port".
QString serialLockFileName(const QString &devicePath);

// The directories searched for that lock file, in QSerialPort's order.
QStringList serialLockDirectories();

// The path QSerialPort would lock for the device: the first readable directory that holds the file
// already or may be written to. Empty when there is none.
QString serialLockFilePath(const QString &devicePath);

} // namespace tarvik::link
