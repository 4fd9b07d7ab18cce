#pragma once
// Port names as the user types them, and the device each one opens. A name is never trimmed or
// otherwise changed: what is not a "COMn" name or a path is looked up as typed.

#include <QString>
#include <QStringList>

namespace tarvik::link {

enum class PortNaming {
    Posix,   // "COMn" is /dev/ttyS(n-1), "/..." a path, any other name lives under /dev/
    Windows, // names pass through; "COMn" gets the device prefix "\\.\" that COM10 and above need
};

#ifdef Q_OS_WIN
inline constexpr PortNaming kNativePortNaming = PortNaming::Windows;
#else
inline constexpr PortNaming kNativePortNaming = PortNaming::Posix;
#endif

// The device the name opens: "COM3" -> "/dev/ttyS2", "ttyUSB0" -> "/dev/ttyUSB0",
// "/dev/pts/4" as it is; on Windows "COM12" -> "\\.\COM12". "COM" is matched in any case and n
// is a decimal number from 1 without leading zeros. An empty name gives an empty path.
QString devicePathForPort(const QString &portName, PortNaming naming = kNativePortNaming);

// What the port drop-down offers: "COM1" to "COM8", then each reported name in the order given,
// leaving out names whose device an earlier entry already opens (ttyS0 is COM1).
QStringList portChoices(const QStringList &reportedPorts, PortNaming naming = kNativePortNaming);

// portChoices() over the ports QSerialPortInfo reports now, by their short port names ("ttyUSB0"
// on Linux, "COM3" on Windows), which devicePathForPort() maps back to the same device.
QStringList availablePortChoices();

} // namespace tarvik::link
