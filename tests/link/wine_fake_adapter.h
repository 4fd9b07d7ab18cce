#pragma once
// A USB serial adapter entered in wine's device tree as its driver would enter it (a device of the
// Ports class with its description, maker and the COM name in its own key), and taken out again
// when it goes: the Windows port list meets SetupAPI without hardware. Only under wine; on Windows
// it would change the machine's devices.

#include <QString>

#include <windows.h>

#include <setupapi.h>

#include <string>

namespace tarvik::test {

inline bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

struct FakeAdapterFields {
    const wchar_t *instanceId;   // "USB\VID_0403&PID_6001\A50285BI"
    const wchar_t *description;  // its device description; nullptr for none
    const wchar_t *friendlyName; // nullptr for none
    const wchar_t *manufacturer;
    const wchar_t *portName; // "COM7"
};

class FakeAdapter {
public:
    explicit FakeAdapter(const FakeAdapterFields &fields) : m_instanceId(fields.instanceId) { plug(fields); }
    ~FakeAdapter() { pull(); }
    FakeAdapter(const FakeAdapter &) = delete;
    FakeAdapter &operator=(const FakeAdapter &) = delete;

    // Empty once it is in the device tree; else the step that failed and its Windows error.
    const QString &error() const { return m_error; }

    void pull()
    {
        if (!m_plugged)
            return;
        m_plugged = false;
        const HDEVINFO set = SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (SetupDiOpenDeviceInfoW(set, m_instanceId.c_str(), nullptr, 0, &device))
            SetupDiRemoveDevice(set, &device);
        SetupDiDestroyDeviceInfoList(set);
    }

private:
    static constexpr GUID kPortsClass{
        0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

    void fail(const char *step)
    {
        m_error = QStringLiteral("%1 failed (%2)").arg(QLatin1String(step)).arg(GetLastError());
    }

    static bool setText(HDEVINFO set, SP_DEVINFO_DATA &device, DWORD property, const wchar_t *text)
    {
        if (!text)
            return true;
        const std::wstring value(text);
        return SetupDiSetDeviceRegistryPropertyW(set, &device, property,
                                                 reinterpret_cast<const BYTE *>(value.c_str()),
                                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

    void plug(const FakeAdapterFields &fields)
    {
        const HDEVINFO set = SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
        if (set == INVALID_HANDLE_VALUE)
            return fail("SetupDiCreateDeviceInfoList");
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiCreateDeviceInfoW(set, fields.instanceId, &kPortsClass, fields.description, nullptr, 0,
                                      &device))
            fail("SetupDiCreateDeviceInfo");
        else if (!SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr))
            fail("SetupDiRegisterDeviceInfo");
        else
            m_plugged = true;
        if (m_plugged) {
            if (!setText(set, device, SPDRP_FRIENDLYNAME, fields.friendlyName) ||
                !setText(set, device, SPDRP_MFG, fields.manufacturer)) {
                fail("SetupDiSetDeviceRegistryProperty");
            } else if (const HKEY key = SetupDiCreateDevRegKeyW(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV,
                                                                nullptr, nullptr);
                       key == INVALID_HANDLE_VALUE) {
                fail("SetupDiCreateDevRegKey");
            } else {
                const std::wstring name(fields.portName);
                if (RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE *>(name.c_str()),
                                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
                    m_error = QStringLiteral("setting PortName failed");
                RegCloseKey(key);
            }
        }
        SetupDiDestroyDeviceInfoList(set);
    }

    std::wstring m_instanceId;
    bool m_plugged = false;
    QString m_error;
};

} // namespace tarvik::test
