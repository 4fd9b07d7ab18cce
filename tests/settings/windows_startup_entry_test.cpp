// The start-up entry in the registry, judged by wine's own reg.exe and by key rights that wine
// enforces like Windows does.
#include "settings/settings_values.h"
#include "settings/startup_entry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tarvik;
using namespace tarvik::settings;

namespace {

const std::string kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring Widen(const std::string &text)
{
    std::wstring wide(text.size() * 2 + 1, L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
    return wide;
}

// What a command printed on its standard output, and its exit code.
std::pair<std::string, int> RunCommand(const std::string &command)
{
    std::string output;
    FILE *pipe = _popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {"", -1};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    return {output, _pclose(pipe)};
}

// The data of a REG_SZ value as "reg query" prints it, or nothing when reg finds no such value.
std::optional<std::string> RegQuery(const std::string &key, const std::string &value)
{
    const auto [output, code] = RunCommand("reg query \"HKLM\\" + key + "\" /v " + value + " 2>NUL");
    if (code != 0)
        return std::nullopt;
    const auto line = output.find("    " + value + "    REG_SZ    ");
    if (line == std::string::npos)
        return "<unexpected output: " + output + ">";
    const auto start = line + 4 + value.size() + 14;
    return output.substr(start, output.find_first_of("\r\n", start) - start);
}

std::optional<std::wstring> ValueData(const std::string &key, const std::string &value)
{
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, Widen(key).c_str(), Widen(value).c_str(), RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

template <typename Error> std::string MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.what();
    }
    return "<nothing thrown>";
}

// A key of its own under HKLM\Software for one test, whose rights the test chooses, deleted
// with everything in it afterwards.
class TestKey {
public:
    TestKey()
    {
        std::random_device random;
        m_parent = "Software\\TarvikTest-" + std::to_string(random());
        m_path = m_parent + "\\Run";
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Widen(m_path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("cannot create " + m_path);
        RegCloseKey(key);
    }
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;
    ~TestKey()
    {
        // The owner may always change the rights, so the key can go whatever a test left.
        Allow("GA");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Widen(m_parent).c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, Widen(m_parent).c_str());
    }

    const std::string &path() const { return m_path; }

    // Everyone gets exactly the rights given, in SDDL form ("GA", or a hex mask like "0x3").
    void Allow(const std::string &rights) const
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const std::wstring sddl = Widen("D:P(A;;" + rights + ";;;WD)");
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                  nullptr))
            throw std::runtime_error("bad SDDL");
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Widen(m_path).c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
            RegCloseKey(key);
        }
        LocalFree(descriptor);
    }

    void SetValue(const std::string &name, const std::string &data) const
    {
        const std::wstring wide = Widen(data);
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, Widen(m_path).c_str(), Widen(name).c_str(), REG_SZ, wide.c_str(),
                        static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    }

    LONG OpenResult(REGSAM access) const
    {
        HKEY key = nullptr;
        const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Widen(m_path).c_str(), 0, access, &key);
        if (result == ERROR_SUCCESS)
            RegCloseKey(key);
        return result;
    }

private:
    std::string m_parent;
    std::string m_path;
};

TEST(WindowsStartupEntry, TheMachineWideRunKeyByDefault)
{
    EXPECT_EQ(StartupEntry().Location(), kRunKey);
}

TEST(WindowsStartupEntry, SetWritesTheQuotedPathThatRegReadsBackAndRemoveDeletesIt)
{
    const StartupEntry entry;
    entry.Set("Quillon", "C:\\Program Files\\Old\\tarvik-setting.exe");
    entry.Set("Quillon", "C:\\Program Files\\Tarvik Setting\\tarvik-setting.exe");
    EXPECT_EQ(RegQuery(kRunKey, "Quillon"), "\"C:\\Program Files\\Tarvik Setting\\tarvik-setting.exe\"");
    entry.Remove("Quillon");
    EXPECT_EQ(RegQuery(kRunKey, "Quillon"), std::nullopt);
    // Removing what is not there is no error.
    EXPECT_NO_THROW(entry.Remove("Quillon"));
}

TEST(WindowsStartupEntry, APathBeyondAsciiIsStoredAsItsCharacters)
{
    const TestKey key;
    StartupEntry(key.path()).Set("Quillon", "D:\\W\xc3\xa4gen\\\xd0\x92\xd0\xb5\xd1\x81\\tarvik-setting.exe");
    EXPECT_EQ(ValueData(key.path(), "Quillon"), L"\"D:\\W\u00e4gen\\\u0412\u0435\u0441\\tarvik-setting.exe\"");
}

TEST(WindowsStartupEntry, SetCreatesAMissingKey)
{
    const TestKey key;
    const std::string deeper = key.path() + "\\Deeper";
    StartupEntry(deeper).Set("Quillon", "C:\\tool.exe");
    EXPECT_EQ(RegQuery(deeper, "Quillon"), "\"C:\\tool.exe\"");
}

TEST(WindowsStartupEntry, SetAndRemoveNeedOnlyTheRightToSetValues)
{
    const TestKey key;
    // Read (for reg) and set values, nothing else: full access, which a plain user has on no
    // machine-wide key, is refused here.
    key.Allow("0x2001b");
    ASSERT_EQ(key.OpenResult(KEY_ALL_ACCESS), ERROR_ACCESS_DENIED) << "wine ignores the key's rights";
    const StartupEntry entry(key.path());
    EXPECT_NO_THROW(entry.Set("Quillon", "C:\\Tarvik\\tarvik-setting.exe"));
    EXPECT_EQ(RegQuery(key.path(), "Quillon"), "\"C:\\Tarvik\\tarvik-setting.exe\"");
    EXPECT_NO_THROW(entry.Remove("Quillon"));
    EXPECT_EQ(RegQuery(key.path(), "Quillon"), std::nullopt);
}

TEST(WindowsStartupEntry, SetWithoutTheRightToWriteFails)
{
    const TestKey key;
    key.Allow("KR");
    ASSERT_EQ(key.OpenResult(KEY_SET_VALUE), ERROR_ACCESS_DENIED) << "wine ignores the key's rights";
    EXPECT_EQ(MessageOf<StartupEntryError>([&] { StartupEntry(key.path()).Set("Quillon", "C:\\tool.exe"); }),
              "Failed to set data for 'Quillon'");
    EXPECT_EQ(RegQuery(key.path(), "Quillon"), std::nullopt);
}

TEST(WindowsStartupEntry, RemoveWithoutTheRightIsSilentUnlessTheValueStays)
{
    const TestKey key;
    key.Allow("KR");
    const StartupEntry entry(key.path());
    EXPECT_NO_THROW(entry.Remove("Quillon"));

    key.Allow("GA");
    key.SetValue("Quillon", "\"C:\\tool.exe\"");
    key.Allow("KR");
    EXPECT_EQ(MessageOf<StartupEntryError>([&] { entry.Remove("Quillon"); }), "Failed to delete data for 'Quillon'");
    EXPECT_EQ(RegQuery(key.path(), "Quillon"), "\"C:\\tool.exe\"");
}

TEST(WindowsStartupEntry, RemoveUnderAMissingKeyIsSilent)
{
    const TestKey key;
    EXPECT_NO_THROW(StartupEntry(key.path() + "\\Missing").Remove("Quillon"));
}

// The load of the settings renews the entry when "Startup" is set, and a failed write is one of
// its collected errors; the same checks as on Linux, with the registry as the list.
TEST(WindowsStartupEntry, LoadingASetStartupFlagWritesTheValue)
{
    const TestKey key;
    const StartupEntry entry(key.path());
    const SettingsLoad load =
        ReadSettings(IniFile::Parse("[Ostrel]\r\nStartup=1\r\n"), [&](const SettingsKey &key) {
            if (key.field == SettingsField(&Settings::startup))
                entry.Set("Quillon", "C:\\Tarvik\\tarvik-setting.exe");
        });
    EXPECT_TRUE(load.errors.empty());
    EXPECT_EQ(RegQuery(key.path(), "Quillon"), "\"C:\\Tarvik\\tarvik-setting.exe\"");
}

TEST(WindowsStartupEntry, AFailedWriteDuringTheLoadIsCollectedAndTheLoadGoesOn)
{
    const TestKey key;
    key.Allow("KR");
    const StartupEntry entry(key.path());
    const IniFile file = IniFile::Parse("[Com port]\r\nTimeout=abc\r\nRTS=1\r\n"
                                        "[Ostrel]\r\nStartup=1\r\n"
                                        "[Note]\r\nFirst=after the failures\r\n"
                                        "[Calibration]\r\nAmplify=3\r\nRefreshTime=100\r\n");
    const SettingsLoad load = ReadSettings(file, [&](const SettingsKey &key) {
        if (key.field == SettingsField(&Settings::startup))
            entry.Set("Quillon", "C:\\Tarvik\\tarvik-setting.exe");
    });
    EXPECT_EQ(load.errors, (std::vector<std::string>{"'abc' is not a valid integer value",
                                                     "Failed to set data for 'Quillon'"}));
    EXPECT_TRUE(load.settings.startup);
    EXPECT_EQ(load.settings.first, "after the failures");
    EXPECT_EQ(load.settings.amplify, 3);
    EXPECT_EQ(load.settings.refreshTime, 100);
}

} // namespace
