#include "settings/settings_values.h"

#include "settings/startup_entry.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tarvik;
using tarvik::testing::ReadBytes;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

// The file "Apply" writes when there was none and nothing was changed.
const std::string kDefaultFile = "[Com port]\r\n"
                                 "Name=COM1\r\n"
                                 "Speed=4800\r\n"
                                 "Parity=None\r\n"
                                 "Data bits=8\r\n"
                                 "Stop bits=1\r\n"
                                 "Timeout=0\r\n"
                                 "RTS=0\r\n"
                                 "AutoOpen=0\r\n"
                                 "[Ostrel]\r\n"
                                 "Startup=0\r\n"
                                 "[Note]\r\n"
                                 "First=\r\n"
                                 "Second=\r\n"
                                 "[Calibration]\r\n"
                                 "Divisions=\r\n"
                                 "ScaleDivision=\r\n"
                                 "Weight=\r\n"
                                 "Zero=\r\n"
                                 "Amplify=1\r\n"
                                 "RefreshTime=200\r\n";

TEST(SettingsValues, NoFileShowsTheDefaults)
{
    std::vector<std::string> checkedBoxes;
    const SettingsLoad load =
        LoadSettingsValues(IniFile(), [&](const std::string &control) { checkedBoxes.push_back(control); });
    const SettingsValues &v = load.values;
    EXPECT_TRUE(load.errors.empty());
    EXPECT_TRUE(checkedBoxes.empty());
    const std::map<std::string, std::string, std::less<>> texts = {
        {"Combo_com_name", "COM1"}, {"Combo_com_speed", "4800"}, {"Combo_com_parity", "None"},
        {"Combo_com_bits", "8"},    {"Combo_com_stop", "1"},     {"Edit_first_row", ""},
        {"Edit_second_row", ""},    {"Edit_divisions", ""},      {"Edit_scale_div", ""},
        {"Edit_swing", ""},         {"Edit_cal0", ""},
    };
    EXPECT_EQ(v.texts, texts);
    const std::map<std::string, bool, std::less<>> checked = {
        {"rts_control", false}, {"CheckBox1", false}, {"CheckBox2", false}, {"CheckBox3", false}};
    EXPECT_EQ(v.checked, checked);
    const std::map<std::string, int, std::less<>> positions = {
        {"UD_timeout", 0}, {"UD_amplify", 1}, {"UD_time", 200}};
    EXPECT_EQ(v.positions, positions);
}

TEST(SettingsValues, ApplyWithoutAFileCreatesAllKeysInSaveOrder)
{
    TestFolder folder;
    const std::string path = folder / "tarvik-setting.ini";
    SaveSettingsFile(path, LoadSettingsValues(IniFile::Load(path)).values);
    EXPECT_EQ(ReadBytes(path), kDefaultFile);
}

// One stored key: what the window shows after the load and what "Apply" writes back.
struct StoredCase {
    const char *what;
    std::string file;
    const char *control;
    std::string shown; // text, "checked"/"clear", or the position in decimal
    const char *section;
    const char *key;
    std::optional<std::string> written; // nothing: the key stays out of the file
    std::vector<std::string> errors;
};

std::string Shown(const SettingsValues &values, const std::string &control)
{
    if (const auto text = values.texts.find(control); text != values.texts.end())
        return text->second;
    if (const auto box = values.checked.find(control); box != values.checked.end())
        return box->second ? "checked" : "clear";
    return std::to_string(values.positions.at(control));
}

TEST(SettingsValues, StoredValuesAreShownAndWrittenBack)
{
    const StoredCase cases[] = {
        {"timeout above the range",
         "[Com port]\r\nTimeout=5000\r\n",
         "UD_timeout",
         "1000",
         "Com port",
         "Timeout",
         "1000",
         {}},
        {"negative timeout",
         "[Com port]\r\nTimeout=-7\r\n",
         "UD_timeout",
         "0",
         "Com port",
         "Timeout",
         "0",
         {}},
        {"timeout with leading zeros",
         "[Com port]\r\nTimeout=0010\r\n",
         "UD_timeout",
         "10",
         "Com port",
         "Timeout",
         "10",
         {}},
        {"timeout at the top of the range",
         "[Com port]\r\nTimeout=1000\r\n",
         "UD_timeout",
         "1000",
         "Com port",
         "Timeout",
         "1000",
         {}},
        {"timeout that wraps to -1",
         "[Com port]\r\nTimeout=65535\r\n",
         "UD_timeout",
         "0",
         "Com port",
         "Timeout",
         "0",
         {}},
        {"timeout that is no integer",
         "[Com port]\r\nTimeout=abc\r\n",
         "UD_timeout",
         "0",
         "Com port",
         "Timeout",
         "0",
         {"'abc' is not a valid integer value"}},
        {"empty timeout",
         "[Com port]\r\nTimeout=\r\n",
         "UD_timeout",
         "0",
         "Com port",
         "Timeout",
         "0",
         {"'' is not a valid integer value"}},
        {"amplify above the range",
         "[Calibration]\r\nAmplify=20\r\n",
         "UD_amplify",
         "8",
         "Calibration",
         "Amplify",
         "8",
         {}},
        {"amplify below the range",
         "[Calibration]\r\nAmplify=0\r\n",
         "UD_amplify",
         "1",
         "Calibration",
         "Amplify",
         "1",
         {}},
        {"amplify no integer",
         "[Calibration]\r\nAmplify=abc\r\n",
         "UD_amplify",
         "1",
         "Calibration",
         "Amplify",
         "1",
         {}},
        {"amplify in hexadecimal",
         "[Calibration]\r\nAmplify=0x4\r\n",
         "UD_amplify",
         "4",
         "Calibration",
         "Amplify",
         "4",
         {}},
        {"refresh time has no range",
         "[Calibration]\r\nRefreshTime=1000\r\n",
         "UD_time",
         "1000",
         "Calibration",
         "RefreshTime",
         "1000",
         {}},
        {"refresh time wraps",
         "[Calibration]\r\nRefreshTime=70000\r\n",
         "UD_time",
         "4464",
         "Calibration",
         "RefreshTime",
         "4464",
         {}},
        {"refresh time of eight hexadecimal digits wraps to 32 bits",
         "[Calibration]\r\nRefreshTime=$FFFFFFFF\r\n",
         "UD_time",
         "-1",
         "Calibration",
         "RefreshTime",
         "-1",
         {}},
        {"timeout with the sign bit set in hexadecimal",
         "[Com port]\r\nTimeout=$80000000\r\n",
         "UD_timeout",
         "0",
         "Com port",
         "Timeout",
         "0",
         {}},
        {"a key after a CR alone",
         "[Com port]\r\nRTS=-7\rParity = Odd\n",
         "Combo_com_parity",
         "Odd",
         "Com port",
         "Parity",
         "Odd",
         {}},
        {"RTS 2 checks the box",
         "[Com port]\r\nRTS=2\r\n",
         "rts_control",
         "checked",
         "Com port",
         "RTS",
         "1",
         {}},
        {"RTS true leaves it clear",
         "[Com port]\r\nRTS=true\r\n",
         "rts_control",
         "clear",
         "Com port",
         "RTS",
         "0",
         {}},
        {"Screen checks the hidden box and stays as stored",
         "[Ostrel]\r\nScreen=1\r\n",
         "CheckBox1",
         "checked",
         "Ostrel",
         "Screen",
         "1",
         {}},
        {"Screen is never added", "", "CheckBox1", "clear", "Ostrel", "Screen", std::nullopt, {}},
        {"AutoOpen lives in Com port",
         "[Com port]\r\nAutoOpen=1\r\n[Ostrel]\r\nAutoOpen=0\r\n",
         "CheckBox2",
         "checked",
         "Com port",
         "AutoOpen",
         "1",
         {}},
        {"a port name beyond the list",
         "[Com port]\r\nName=COM12\r\n",
         "Combo_com_name",
         "COM12",
         "Com port",
         "Name",
         "COM12",
         {}},
        {"empty speed is not the default",
         "[Com port]\r\nSpeed=\r\n",
         "Combo_com_speed",
         "",
         "Com port",
         "Speed",
         "",
         {}},
        {"names in another letter case",
         "[COM PORT]\r\ntimeout=7\r\n",
         "UD_timeout",
         "7",
         "Com port",
         "Timeout",
         "7",
         {}},
        {"seven-digit divisions shown whole",
         "[Calibration]\r\nDivisions=1234567\r\n",
         "Edit_divisions",
         "1234567",
         "Calibration",
         "Divisions",
         "1234567",
         {}},
        {"quoted text",
         "[Note]\r\nFirst=\" spaced \"\r\n",
         "Edit_first_row",
         " spaced ",
         "Note",
         "First",
         " spaced ",
         {}},
    };
    for (const StoredCase &c : cases) {
        SCOPED_TRACE(c.what);
        IniFile file = IniFile::Parse(c.file);
        const SettingsLoad load = LoadSettingsValues(file);
        EXPECT_EQ(Shown(load.values, c.control), c.shown);
        EXPECT_EQ(load.errors, c.errors);

        StoreSettingsValues(file, load.values);
        EXPECT_EQ(file.Read(c.section, c.key), c.written);
    }
}

TEST(SettingsValues, ApplyKeepsEverythingItDoesNotWrite)
{
    TestFolder folder;
    const std::string path = folder / "tarvik-setting.ini";
    WriteBytes(path, "; written by hand\r\n"
                     "[com port]\r\n"
                     "name = COM12\r\n"
                     "Speed=9600\r\n"
                     "Timeout=5000\r\n"
                     "Unknown=kept\r\n"
                     "\r\n"
                     "[Ostrel]\r\n"
                     "Screen=1\r\n"
                     "Startup=0\r\n"
                     "\r\n"
                     "[Printer]\r\n"
                     "Port=LPT1\r\n");
    SettingsValues values = LoadSettingsValues(IniFile::Load(path)).values;
    values.texts["Edit_divisions"] = "3000";
    SaveSettingsFile(path, values);
    EXPECT_EQ(ReadBytes(path), "; written by hand\r\n"
                               "[com port]\r\n"
                               "name=COM12\r\n"
                               "Speed=9600\r\n"
                               "Timeout=1000\r\n"
                               "Unknown=kept\r\n"
                               "Parity=None\r\n"
                               "Data bits=8\r\n"
                               "Stop bits=1\r\n"
                               "RTS=0\r\n"
                               "AutoOpen=0\r\n"
                               "\r\n"
                               "[Ostrel]\r\n"
                               "Screen=1\r\n"
                               "Startup=0\r\n"
                               "\r\n"
                               "[Printer]\r\n"
                               "Port=LPT1\r\n"
                               "[Note]\r\n"
                               "First=\r\n"
                               "Second=\r\n"
                               "[Calibration]\r\n"
                               "Divisions=3000\r\n"
                               "ScaleDivision=\r\n"
                               "Weight=\r\n"
                               "Zero=\r\n"
                               "Amplify=1\r\n"
                               "RefreshTime=200\r\n");
}

TEST(SettingsValues, SavedValuesComeBackAtTheNextStart)
{
    TestFolder folder;
    const std::string path = folder / "tarvik-setting.ini";
    SettingsValues values = LoadSettingsValues(IniFile()).values;
    values.texts["Combo_com_name"] = "/dev/ttyUSB0";
    values.texts["Edit_cal0"] = "-1234";
    values.texts["Edit_first_row"] = "line\none";
    values.positions["UD_timeout"] = 1000;
    values.positions["UD_time"] = 25;
    values.checked["CheckBox2"] = true;
    SaveSettingsFile(path, values);

    const SettingsValues again = LoadSettingsValues(IniFile::Load(path)).values;
    EXPECT_EQ(again.texts.at("Combo_com_name"), "/dev/ttyUSB0");
    EXPECT_EQ(again.texts.at("Edit_cal0"), "-1234");
    EXPECT_EQ(again.texts.at("Edit_first_row"), "line one");
    EXPECT_EQ(again.positions.at("UD_timeout"), 1000);
    EXPECT_EQ(again.positions.at("UD_time"), 25);
    EXPECT_TRUE(again.checked.at("CheckBox2"));
    EXPECT_FALSE(again.checked.at("CheckBox3"));
}

TEST(SettingsValues, BoxesTurnCheckedInLoadOrder)
{
    const IniFile file = IniFile::Parse("[Ostrel]\r\nStartup=1\r\nScreen=5\r\n"
                                        "[Com port]\r\nAutoOpen=1\r\nRTS=1\r\n");
    std::vector<std::string> checkedBoxes;
    LoadSettingsValues(file, [&](const std::string &control) { checkedBoxes.push_back(control); });
    EXPECT_EQ(checkedBoxes, (std::vector<std::string>{"rts_control", "CheckBox1", "CheckBox2", "CheckBox3"}));
}

#ifndef _WIN32
// On Windows the start-up list is the registry; its own tests load with a Run key instead.
TEST(SettingsValues, ErrorsAreCollectedAndTheLoadGoesOn)
{
    TestFolder folder;
    WriteBytes(folder / "plain-file", "x");
    // An autostart folder under a regular file: the entry cannot be written, root or not.
    const StartupEntry entry(folder / "plain-file/autostart");
    const IniFile file = IniFile::Parse("[Com port]\r\nTimeout=abc\r\nRTS=1\r\n"
                                        "[Ostrel]\r\nStartup=1\r\n"
                                        "[Note]\r\nFirst=after the failures\r\n"
                                        "[Calibration]\r\nAmplify=3\r\nRefreshTime=100\r\n");
    const SettingsLoad load = LoadSettingsValues(file, [&](const std::string &control) {
        if (control == "CheckBox3")
            entry.Set("Quillon", "/opt/tarvik/tarvik-setting");
    });
    EXPECT_EQ(load.errors, (std::vector<std::string>{"'abc' is not a valid integer value",
                                                     "Failed to set data for 'Quillon'"}));
    EXPECT_EQ(load.values.positions.at("UD_timeout"), 0);
    EXPECT_TRUE(load.values.checked.at("rts_control"));
    EXPECT_TRUE(load.values.checked.at("CheckBox3"));
    EXPECT_EQ(load.values.texts.at("Edit_first_row"), "after the failures");
    EXPECT_EQ(load.values.positions.at("UD_amplify"), 3);
    EXPECT_EQ(load.values.positions.at("UD_time"), 100);
}

TEST(SettingsValues, StartupCheckedWritesTheEntryDuringTheLoad)
{
    TestFolder folder;
    const StartupEntry entry(folder / "autostart");
    const IniFile file = IniFile::Parse("[Ostrel]\r\nStartup=1\r\n");
    const SettingsLoad load = LoadSettingsValues(file, [&](const std::string &control) {
        if (control == "CheckBox3")
            entry.Set("Quillon", "/opt/tarvik/tarvik-setting");
    });
    EXPECT_TRUE(load.errors.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "autostart/Quillon.desktop"));
}
#endif

TEST(SettingsValues, ApplyThatCannotWriteLeavesTheFileAlone)
{
    TestFolder folder;
    WriteBytes(folder / "plain-file", "x");
    const std::string path = folder / "plain-file/tarvik-setting.ini";
    try {
        SaveSettingsFile(path, LoadSettingsValues(IniFile()).values);
        FAIL() << "saved under a regular file";
    } catch (const SettingsWriteError &error) {
        EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
    }

    // A folder standing where the file should be.
    std::filesystem::create_directory(folder / "tool.ini");
    EXPECT_THROW(SaveSettingsFile(folder / "tool.ini", LoadSettingsValues(IniFile()).values),
                 SettingsWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "tool.ini"));
}

#ifndef _WIN32
// Windows has no read permission bit; its own test holds the file open without sharing instead.
TEST(SettingsValues, AnUnreadableFileIsNotOverwritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, "[Printer]\r\nPort=LPT1\r\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_write);
    EXPECT_THROW(SaveSettingsFile(path, LoadSettingsValues(IniFile()).values), SettingsWriteError);
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadBytes(path), "[Printer]\r\nPort=LPT1\r\n");
}
#endif

TEST(SettingsValues, AMissingValueWritesNothing)
{
    SettingsValues values = LoadSettingsValues(IniFile()).values;
    values.texts.erase("Edit_cal0");
    IniFile file = IniFile::Parse("[Com port]\r\nName=COM3\r\n");
    EXPECT_THROW(StoreSettingsValues(file, values), std::out_of_range);
    EXPECT_EQ(file.Serialize(), "[Com port]\r\nName=COM3\r\n");
}

} // namespace
