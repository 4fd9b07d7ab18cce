/*
 * Maps a typed port name to the device it opens, and builds the list of port choices on that
 * mapping. The platform's lister collects the reported names, from the registry on Windows and
 * from QSerialPortInfo elsewhere, and hands them to portChoices(), which resolves each through
 * devicePathForPort() so that duplicates are judged by device and not by spelling. Nothing is kept
 * between calls, so each list reflects the ports reported at that moment.
 */
#include "link/port_names.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QSerialPortInfo>
#endif

#include <optional>

namespace tarvik::link {

namespace {

constexpr int kListedComPorts = 8;

// n of a "COMn" name, n >= 1 written without leading zeros; nothing for any other name.
std::optional<int> comNumber(const QString &portName)
{
    // The lower bound guarantees a digit position, so front() below has something to read; the
    // upper one allows six digits, so the number stays at or below 999999 and cannot overflow an
    // int.
    if (portName.size() < 4 || portName.size() > 9 ||
        !portName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView digits = QStringView(portName).mid(3);
    if (digits.front() == QLatin1Char('0'))
        return std::nullopt;
    int number = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        number = number * 10 + (c.unicode() - '0');
    }
    return number;
}

} // namespace

QString devicePathForPort(const QString &portName, PortNaming naming)
{
    if (portName.isEmpty())
        return {};
    const std::optional<int> com = comNumber(portName);
    if (naming == PortNaming::Windows)
        return com ? QStringLiteral("\\\\.\\") + portName : portName;
    if (com)
        return QStringLiteral("/dev/ttyS%1").arg(*com - 1);
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

QStringList portChoices(const QStringList &reportedPorts, PortNaming naming)
{
    // Windows device names ignore case; Posix paths do not.
    const Qt::CaseSensitivity pathCase =
        naming == PortNaming::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QStringList choices;
    QStringList devices;
    const auto add = [&](const QString &name) {
        const QString device = devicePathForPort(name, naming);
        // On Posix a reported "ttyS0" resolves to "/dev/ttyS0", which COM1 has already entered,
        // and is dropped; "ttyS8" stays, as COM8 is only "/dev/ttyS7".
        if (name.isEmpty() || devices.contains(device, pathCase))
            return;
        choices << name;
        devices << device;
    };
    for (int n = 1; n <= kListedComPorts; ++n)
        add(QStringLiteral("COM%1").arg(n));
    for (const QString &name : reportedPorts)
        add(name);
    return choices;
}

#ifdef Q_OS_WIN
// The names Windows lists under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, where every serial driver
// enters its ports ("COM3"), as QSerialPortInfo reads them too.
QStringList availablePortChoices()
{
    QStringList reported;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) ==
        ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD nameLength = 256;
            wchar_t data[256];
            // One character is held back for the terminator written below: at most 510 bytes come
            // back, so the index is at most 255, the last element.
            DWORD dataSize = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE *>(data),
                              &dataSize) != ERROR_SUCCESS)
                break;
            if (type != REG_SZ)
                continue;
            // Registry strings may be stored without a terminator, and fromWCharArray() without a
            // length reads up to one.
            data[dataSize / sizeof(wchar_t)] = L'\0';
            reported << QString::fromWCharArray(data).trimmed().remove(QChar(u'\0'));
        }
        RegCloseKey(key);
    }
    return portChoices(reported);
}
#else
QStringList availablePortChoices()
{
    QStringList reported;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        reported << info.portName();
    return portChoices(reported);
}
#endif

} // namespace tarvik::link
