#include "link/port_list.h"

#include "link/device_instance_id.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <map>
#include <vector>

namespace tarvik::link {

namespace {

// The Ports device class (devguid.h) and the COM port interface (ntddser.h, a header that needs
// the driver kit's types), as Windows defines them.
constexpr GUID kPortsClass{0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID kComPortInterface{
    0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

// Names of one spelling whatever their case: Windows treats "com3" and "COM3" as one port.
using ByName = std::map<QString, PortDescription>;

QString nameKey(const QString &name)
{
    return name.toUpper();
}

// The first string of a REG_SZ or REG_MULTI_SZ that may lack its terminator.
QString registryText(const std::vector<wchar_t> &buffer, DWORD bytes)
{
    const auto length = static_cast<qsizetype>(std::min<size_t>(bytes / sizeof(wchar_t), buffer.size()));
    QString text = QString::fromWCharArray(buffer.data(), length);
    if (const qsizetype end = text.indexOf(QChar(u'\0')); end >= 0)
        text.truncate(end);
    return text.trimmed();
}

QString deviceProperty(HDEVINFO set, SP_DEVINFO_DATA &device, DWORD property)
{
    std::vector<wchar_t> buffer(256);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD type = 0;
        DWORD required = 0;
        if (SetupDiGetDeviceRegistryPropertyW(
                set, &device, property, &type, reinterpret_cast<BYTE *>(buffer.data()),
                static_cast<DWORD>(buffer.size() * sizeof(wchar_t)), &required)) {
            if (type != REG_SZ && type != REG_MULTI_SZ)
                return {};
            return registryText(buffer, required);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return {};
        buffer.resize(required / sizeof(wchar_t) + 1);
    }
    return {};
}

QString registryValue(HKEY key, const wchar_t *name)
{
    std::vector<wchar_t> buffer(256);
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return registryText(buffer, bytes);
}

// The COM name its driver gave the device ("PortName" in the device's own key); empty for a
// printer port or a device with none.
QString portNameOf(HDEVINFO set, SP_DEVINFO_DATA &device)
{
    const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    QString name = registryValue(key, L"PortName");
    RegCloseKey(key);
    if (name.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive))
        return {};
    return name;
}

QString instanceIdOf(DEVINST instance)
{
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(instance, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    return QString::fromWCharArray(id);
}

PortDescription describe(HDEVINFO set, SP_DEVINFO_DATA &device, const QString &name)
{
    PortDescription port;
    port.name = name;
    port.device = devicePathForPort(name, PortNaming::Windows);
    port.description = deviceProperty(set, device, SPDRP_DEVICEDESC);
    if (port.description.isEmpty()) {
        // The friendly name ends in the port's own name: "USB Serial Port (COM3)".
        port.description = deviceProperty(set, device, SPDRP_FRIENDLYNAME);
        const QString suffix = QStringLiteral(" (") + name + QLatin1Char(')');
        if (port.description.endsWith(suffix, Qt::CaseInsensitive))
            port.description.chop(suffix.size());
    }
    port.manufacturer = deviceProperty(set, device, SPDRP_MFG);

    const QString instanceId = instanceIdOf(device.DevInst);
    UsbIdentity identity = UsbIdentityOf(instanceId);
    DEVINST parent = 0;
    if (IsUsbInterface(instanceId) && CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS)
        identity.serialNumber = UsbIdentityOf(instanceIdOf(parent)).serialNumber;
    port.vendorId = identity.vendorId;
    port.productId = identity.productId;
    port.serialNumber = identity.serialNumber.trimmed();
    return port;
}

// Every present device of the class or interface, by its COM name; the first description of a
// name stays.
void addDevices(const GUID &guid, DWORD flags, ByName &ports)
{
    const HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        const QString name = portNameOf(set, device);
        if (!name.isEmpty() && !ports.contains(nameKey(name)))
            ports.emplace(nameKey(name), describe(set, device, name));
    }
    SetupDiDestroyDeviceInfoList(set);
}

// The names under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, where every serial driver enters its ports,
// the ones SetupAPI does not know of (virtual ports, wine's) among them.
void addSerialCommNames(ByName &ports)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD valueNameLength = 256;
        std::vector<wchar_t> data(256);
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, valueName, &valueNameLength, nullptr, &type,
                                          reinterpret_cast<BYTE *>(data.data()), &bytes);
        if (result == ERROR_MORE_DATA)
            continue; // a name or value too long for a COM port
        if (result != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        const QString name = registryText(data, bytes);
        if (name.isEmpty() || ports.contains(nameKey(name)))
            continue;
        PortDescription port;
        port.name = name;
        port.device = devicePathForPort(name, PortNaming::Windows);
        ports.emplace(nameKey(name), std::move(port));
    }
    RegCloseKey(key);
}

} // namespace

std::vector<PortDescription> DetectedPorts()
{
    ByName byName;
    addDevices(kPortsClass, 0, byName);
    addDevices(kComPortInterface, DIGCF_DEVICEINTERFACE, byName);
    addSerialCommNames(byName);
    std::vector<PortDescription> ports;
    ports.reserve(byName.size());
    for (auto &[key, port] : byName)
        ports.push_back(std::move(port));
    std::sort(ports.begin(), ports.end(), ListedBefore);
    return ports;
}

} // namespace tarvik::link
