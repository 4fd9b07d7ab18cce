/*
 * Takes the settings from stored text to form values and back to the file. An IniFile holds the
 * text, ReadSettings turns it into a Settings and a list of errors, and WriteSettings or
 * SaveSettingsFile puts the values back among the lines already there. LoadStoredSettings comes
 * first where a location chooses between the user's own file and the machine's defaults.
 * ReadSettings also calls back for flags that are set, which the tests use to record their order
 * or to write a start-up entry. Several tests compare whole files byte for byte, so key order and
 * line ends matter.
 */
#include "settings/settings_values.h"

#include "settings/startup_entry.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tarvik;
using namespace tarvik::settings;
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

// With nothing stored, every value is a default, no error is collected and the callback stays
// silent because no flag is set.
TEST(SettingsValues, NoFileShowsTheDefaults)
{
    std::vector<std::string> setFlags;
    const SettingsLoad load =
        ReadSettings(IniFile(), [&](const SettingsKey &key) { setFlags.emplace_back(key.key); });
    const Settings &v = load.settings;
    EXPECT_TRUE(load.errors.empty());
    EXPECT_TRUE(setFlags.empty());
    const std::vector<std::string> texts = {v.name,          v.speed,  v.parity, v.dataBits,
                                            v.stopBits,      v.first,  v.second, v.divisions,
                                            v.scaleDivision, v.weight, v.zero};
    EXPECT_EQ(texts, (std::vector<std::string>{"COM1", "4800", "None", "8", "1", "", "", "", "", "", ""}));
    const std::vector<bool> checked = {v.rts, v.screen, v.autoOpen, v.startup};
    EXPECT_EQ(checked, (std::vector<bool>{false, false, false, false}));
    const std::vector<int> positions = {v.timeout, v.amplify, v.refreshTime};
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 200}));
    // A default-constructed Settings must equal what an empty file gives, so a default changed in
    // one place has to be changed in the other.
    EXPECT_EQ(v, Settings{});
}

TEST(SettingsValues, ApplyWithoutAFileCreatesAllKeysInSaveOrder)
{
    TestFolder folder;
    const std::string path = folder / "tarvik-setting.ini";
    // Nothing exists at the path yet, and loading it still gives a usable file, so the save writes
    // the defaults alone. The expected text has no Screen line, because that key is read but not
    // added.
    SaveSettingsFile(path, ReadSettings(IniFile::Load(path)).settings);
    EXPECT_EQ(ReadBytes(path), kDefaultFile);
}

// One stored key: what the window shows after the load and what "Apply" writes back.
struct StoredCase {
    const char *what;
    std::string file;
    // The member the key fills; its type decides how Shown turns it into text.
    SettingsField field;
    std::string shown; // text, "checked"/"clear", or the position in decimal
    const char *section;
    const char *key;
    std::optional<std::string> written; // nothing: the key stays out of the file
    // The exact messages the load must collect. It is empty where a value is corrected without an
    // error, such as one outside its range.
    std::vector<std::string> errors;
};

// Turns a field of any kind into text so that one table can hold them all. VisitField calls the
// lambda that fits the member's type: a string is returned as it is, a bool becomes checked or
// clear, and an int its decimal digits.
std::string Shown(const Settings &settings, const SettingsField &field)
{
    return VisitField(
        field, [&](std::string Settings::*text) { return settings.*text; },
        [&](bool Settings::*flag) { return std::string(settings.*flag ? "checked" : "clear"); },
        [&](int Settings::*position) { return std::to_string(settings.*position); });
}

// Each row is read, shown and written back in memory. The value shown is the one written, so a
// stored Timeout of 5000 becomes 1000 by a load and a save even if the user changes nothing.
TEST(SettingsValues, StoredValuesAreShownAndWrittenBack)
{
    // The numbers pass through 32 bits, then 16, then the range if there is one. RefreshTime has
    // none: 70000 gives 4464 and $FFFFFFFF gives -1. Timeout 65535 becomes -1 and then 0, and
    // $80000000 gives 0 because its low 16 bits are zero. Text that is no integer is an error for
    // Timeout, but makes Amplify 1 without one.
    const StoredCase cases[] = {
        {"timeout above the range",
         "[Com port]\r\nTimeout=5000\r\n",
         &Settings::timeout,
         "1000",
         "Com port",
         "Timeout",
         "1000",
         {}},
        {"negative timeout",
         "[Com port]\r\nTimeout=-7\r\n",
         &Settings::timeout,
         "0",
         "Com port",
         "Timeout",
         "0",
         {}},
        {"timeout with leading zeros",
         "[Com port]\r\nTimeout=0010\r\n",
         &Settings::timeout,
         "10",
         "Com port",
         "Timeout",
         "10",
         {}},
        {"timeout at the top of the range",
         "[Com port]\r\nTimeout=1000\r\n",
         &Settings::timeout,
         "1000",
         "Com port",
         "Timeout",
         "1000",
         {}},
        {"timeout that wraps to -1",
         "[Com port]\r\nTimeout=65535\r\n",
         &Settings::timeout,
         "0",
         "Com port",
         "Timeout",
         "0",
         {}},
        {"timeout that is no integer",
         "[Com port]\r\nTimeout=abc\r\n",
         &Settings::timeout,
         "0",
         "Com port",
         "Timeout",
         "0",
         {"'abc' is not a valid integer value"}},
        {"empty timeout",
         "[Com port]\r\nTimeout=\r\n",
         &Settings::timeout,
         "0",
         "Com port",
         "Timeout",
         "0",
         {"'' is not a valid integer value"}},
        {"amplify above the range",
         "[Calibration]\r\nAmplify=20\r\n",
         &Settings::amplify,
         "8",
         "Calibration",
         "Amplify",
         "8",
         {}},
        {"amplify below the range",
         "[Calibration]\r\nAmplify=0\r\n",
         &Settings::amplify,
         "1",
         "Calibration",
         "Amplify",
         "1",
         {}},
        {"amplify no integer",
         "[Calibration]\r\nAmplify=abc\r\n",
         &Settings::amplify,
         "1",
         "Calibration",
         "Amplify",
         "1",
         {}},
        {"amplify in hexadecimal",
         "[Calibration]\r\nAmplify=0x4\r\n",
         &Settings::amplify,
         "4",
         "Calibration",
         "Amplify",
         "4",
         {}},
        {"refresh time has no range",
         "[Calibration]\r\nRefreshTime=1000\r\n",
         &Settings::refreshTime,
         "1000",
         "Calibration",
         "RefreshTime",
         "1000",
         {}},
        {"refresh time wraps",
         "[Calibration]\r\nRefreshTime=70000\r\n",
         &Settings::refreshTime,
         "4464",
         "Calibration",
         "RefreshTime",
         "4464",
         {}},
        {"refresh time of eight hexadecimal digits wraps to 32 bits",
         "[Calibration]\r\nRefreshTime=$FFFFFFFF\r\n",
         &Settings::refreshTime,
         "-1",
         "Calibration",
         "RefreshTime",
         "-1",
         {}},
        {"timeout with the sign bit set in hexadecimal",
         "[Com port]\r\nTimeout=$80000000\r\n",
         &Settings::timeout,
         "0",
         "Com port",
         "Timeout",
         "0",
         {}},
        {"a key after a CR alone",
         "[Com port]\r\nRTS=-7\rParity = Odd\n",
         &Settings::parity,
         "Odd",
         "Com port",
         "Parity",
         "Odd",
         {}},
        {"RTS 2 checks the box",
         "[Com port]\r\nRTS=2\r\n",
         &Settings::rts,
         "checked",
         "Com port",
         "RTS",
         "1",
         {}},
        {"RTS true leaves it clear",
         "[Com port]\r\nRTS=true\r\n",
         &Settings::rts,
         "clear",
         "Com port",
         "RTS",
         "0",
         {}},
        {"Screen checks the hidden box and stays as stored",
         "[Ostrel]\r\nScreen=1\r\n",
         &Settings::screen,
         "checked",
         "Ostrel",
         "Screen",
         "1",
         {}},
        {"Screen is never added", "", &Settings::screen, "clear", "Ostrel", "Screen", std::nullopt, {}},
        {"AutoOpen lives in Com port",
         "[Com port]\r\nAutoOpen=1\r\n[Ostrel]\r\nAutoOpen=0\r\n",
         &Settings::autoOpen,
         "checked",
         "Com port",
         "AutoOpen",
         "1",
         {}},
        {"a port name beyond the list",
         "[Com port]\r\nName=COM12\r\n",
         &Settings::name,
         "COM12",
         "Com port",
         "Name",
         "COM12",
         {}},
        {"empty speed is not the default",
         "[Com port]\r\nSpeed=\r\n",
         &Settings::speed,
         "",
         "Com port",
         "Speed",
         "",
         {}},
        {"names in another letter case",
         "[COM PORT]\r\ntimeout=7\r\n",
         &Settings::timeout,
         "7",
         "Com port",
         "Timeout",
         "7",
         {}},
        {"seven-digit divisions shown whole",
         "[Calibration]\r\nDivisions=1234567\r\n",
         &Settings::divisions,
         "1234567",
         "Calibration",
         "Divisions",
         "1234567",
         {}},
        {"quoted text",
         "[Note]\r\nFirst=\" spaced \"\r\n",
         &Settings::first,
         " spaced ",
         "Note",
         "First",
         " spaced ",
         {}},
    };
    // Some rows test the layout of the file. A lone CR ends a line, blanks around the equals sign
    // are dropped, quotes keep the blanks inside them, and section and key names match in any
    // letter case.
    for (const StoredCase &c : cases) {
        SCOPED_TRACE(c.what);
        IniFile file = IniFile::Parse(c.file);
        const SettingsLoad load = ReadSettings(file);
        EXPECT_EQ(Shown(load.settings, c.field), c.shown);
        EXPECT_EQ(load.errors, c.errors);

        // The values go back into the same IniFile they came from. Screen is not written, so a
        // stored 1 is still there afterwards, and a missing one stays missing.
        WriteSettings(file, load.settings);
        // Read gives nothing for an absent key, so the row without a Screen line compares two
        // empty optionals.
        EXPECT_EQ(file.Read(c.section, c.key), c.written);
    }
}

// A save merges into the existing file. Comments, unknown keys and unknown sections must survive
// it, and known keys are replaced where they stand.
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
    Settings settings = ReadSettings(IniFile::Load(path)).settings;
    // Only this member is edited. Timeout still changes in the file, from 5000 to 1000, because
    // the load had already brought it into range.
    settings.divisions = "3000";
    SaveSettingsFile(path, settings);
    // Keys missing from an existing section go after its last entry and before the blank line, so
    // Parity to AutoOpen follow Unknown. Missing sections go to the end, after Printer. A
    // rewritten line keeps the spelling of its name but loses the blanks around the equals sign,
    // as the line for COM12 shows.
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
    Settings settings = ReadSettings(IniFile()).settings;
    settings.name = "/dev/ttyUSB0";
    settings.zero = "-1234";
    // A line break inside a value would end its line in the file and turn the rest into a line of
    // its own. It comes back as a blank, so the note remains one value.
    settings.first = "line\none";
    settings.timeout = 1000;
    settings.refreshTime = 25;
    settings.autoOpen = true;
    SaveSettingsFile(path, settings);

    const Settings again = ReadSettings(IniFile::Load(path)).settings;
    EXPECT_EQ(again.name, "/dev/ttyUSB0");
    EXPECT_EQ(again.zero, "-1234");
    EXPECT_EQ(again.first, "line one");
    EXPECT_EQ(again.timeout, 1000);
    EXPECT_EQ(again.refreshTime, 25);
    EXPECT_TRUE(again.autoOpen);
    // This flag was not touched, so it must come back clear although autoOpen beside it was set.
    EXPECT_FALSE(again.startup);
}

TEST(SettingsValues, BoxesTurnCheckedInLoadOrder)
{
    // The file deliberately lists Startup before Screen and puts the Com port section last. The
    // order of the callbacks must come from the load, not from the file.
    const IniFile file = IniFile::Parse("[Ostrel]\r\nStartup=1\r\nScreen=5\r\n"
                                        "[Com port]\r\nAutoOpen=1\r\nRTS=1\r\n");
    std::vector<std::string> setFlags;
    ReadSettings(file, [&](const SettingsKey &key) { setFlags.emplace_back(key.key); });
    EXPECT_EQ(setFlags, (std::vector<std::string>{"RTS", "Screen", "AutoOpen", "Startup"}));
}

#ifndef _WIN32
// On Windows the start-up list is the registry; its own tests load with a Run key instead.
TEST(SettingsValues, ErrorsAreCollectedAndTheLoadGoesOn)
{
    TestFolder folder;
    WriteBytes(folder / "plain-file", "x");
    // An autostart folder under a regular file: the entry cannot be written, root or not.
    const StartupEntry entry(folder / "plain-file/autostart");
    // Two failures are planted, a Timeout that is no integer and a start-up entry that cannot be
    // written, with valid keys after them to show that the load does not stop.
    const IniFile file = IniFile::Parse("[Com port]\r\nTimeout=abc\r\nRTS=1\r\n"
                                        "[Ostrel]\r\nStartup=1\r\n"
                                        "[Note]\r\nFirst=after the failures\r\n"
                                        "[Calibration]\r\nAmplify=3\r\nRefreshTime=100\r\n");
    const SettingsLoad load = ReadSettings(file, [&](const SettingsKey &key) {
        // The callback is called for RTS as well, since that flag is also set. Without this
        // comparison it would try to write the entry twice and the second error would appear two
        // times.
        if (key.field == SettingsField(&Settings::startup))
            entry.Set("Quillon", "/opt/tarvik/tarvik-setting");
    });
    // An exception from the callback is collected like a conversion error, and the messages stand
    // in load order: Timeout comes before Startup.
    EXPECT_EQ(load.errors, (std::vector<std::string>{"'abc' is not a valid integer value",
                                                     "Failed to set data for 'Quillon'"}));
    EXPECT_EQ(load.settings.timeout, 0);
    EXPECT_TRUE(load.settings.rts);
    // The flag stays set although its entry could not be written; the failure is reported but does
    // not undo the value read.
    EXPECT_TRUE(load.settings.startup);
    EXPECT_EQ(load.settings.first, "after the failures");
    EXPECT_EQ(load.settings.amplify, 3);
    EXPECT_EQ(load.settings.refreshTime, 100);
}

TEST(SettingsValues, StartupCheckedWritesTheEntryDuringTheLoad)
{
    TestFolder folder;
    // The autostart folder does not exist yet, so writing the entry has to create it.
    const StartupEntry entry(folder / "autostart");
    const IniFile file = IniFile::Parse("[Ostrel]\r\nStartup=1\r\n");
    // Loading alone has this effect on the disk: no save follows, and the entry must exist once
    // ReadSettings has returned.
    const SettingsLoad load = ReadSettings(file, [&](const SettingsKey &key) {
        if (key.field == SettingsField(&Settings::startup))
            entry.Set("Quillon", "/opt/tarvik/tarvik-setting");
    });
    EXPECT_TRUE(load.errors.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "autostart/Quillon.desktop"));
}
#endif

// Two targets that cannot be written are tried, one below a regular file and one where a folder
// already stands. Neither depends on permissions, so the test also holds for root.
TEST(SettingsValues, ApplyThatCannotWriteLeavesTheFileAlone)
{
    TestFolder folder;
    WriteBytes(folder / "plain-file", "x");
    const std::string path = folder / "plain-file/tarvik-setting.ini";
    try {
        SaveSettingsFile(path, Settings{});
        FAIL() << "saved under a regular file";
    } catch (const SettingsWriteError &error) {
        EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
    }

    // A folder standing where the file should be.
    std::filesystem::create_directory(folder / "tool.ini");
    EXPECT_THROW(SaveSettingsFile(folder / "tool.ini", Settings{}), SettingsWriteError);
    // The folder is empty and could be removed, so this makes sure that the save does not clear it
    // away to make room for the file.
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
    // The file can now be written but not read. A save that went on without the old content would
    // lose the Printer section, so it must refuse.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write);
    EXPECT_THROW(SaveSettingsFile(path, Settings{}), SettingsWriteError);
    // The read permission has to return before the comparison, which reads the file itself.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadBytes(path), "[Printer]\r\nPort=LPT1\r\n");
}
#endif

// Every member reaches the file under its own key, in the file's order, and comes back as it was;
// "Screen" is only read. Each key fills a member of its own, so none can be left out of a save.
TEST(SettingsValues, EveryMemberRoundTripsThroughTheFile)
{
    // Every value differs from its default, so a member forgotten by the save or the load would
    // show up as a default. The numbers lie inside their ranges, 250 within 0 to 1000 and 4 within
    // 1 to 8, so no correction alters them. The initialisers must follow the order in which
    // Settings declares its members.
    const Settings changed{.name = "/dev/ttyUSB1",
                           .speed = "9600",
                           .parity = "Even",
                           .dataBits = "7",
                           .stopBits = "2",
                           .timeout = 250,
                           .rts = true,
                           .autoOpen = true,
                           .screen = true,
                           .startup = true,
                           .first = "first row",
                           .second = "second row",
                           .divisions = "3000",
                           .scaleDivision = "5",
                           .weight = "2000",
                           .zero = "-12",
                           .amplify = 4,
                           .refreshTime = 500};

    IniFile file;
    WriteSettings(file, changed);
    // Screen is set in the values but absent from this text, because it is not written to a file
    // that lacks it.
    EXPECT_EQ(file.Serialize(),
              "[Com port]\r\nName=/dev/ttyUSB1\r\nSpeed=9600\r\nParity=Even\r\nData bits=7\r\n"
              "Stop bits=2\r\nTimeout=250\r\nRTS=1\r\nAutoOpen=1\r\n[Ostrel]\r\nStartup=1\r\n"
              "[Note]\r\nFirst=first row\r\nSecond=second row\r\n[Calibration]\r\n"
              "Divisions=3000\r\nScaleDivision=5\r\nWeight=2000\r\nZero=-12\r\nAmplify=4\r\n"
              "RefreshTime=500\r\n");
    // The expected result of the first reading differs in this one member, since the file has no
    // line for it.
    Settings unscreened = changed;
    unscreened.screen = false;
    EXPECT_EQ(ReadSettings(file).settings, unscreened);
    // With the line added by hand, the reading must equal the original values in full.
    file.Write("Ostrel", "Screen", "1");
    EXPECT_EQ(ReadSettings(file).settings, changed);

    for (std::size_t i = 0; i < kSettingsKeys.size(); ++i) {
        // Two keys that filled the same member could hide a member without a key. Starting at i +
        // 1 compares each pair once and no key with itself.
        for (std::size_t j = i + 1; j < kSettingsKeys.size(); ++j)
            EXPECT_FALSE(kSettingsKeys[i].field == kSettingsKeys[j].field) << kSettingsKeys[j].key;
    }
}

} // namespace

// An installed copy: a user without a file of her own starts from the machine's defaults, and her
// first "Apply" makes her folder and a file that keeps the defaults' other lines, leaving the
// machine's file as it was.
TEST(SettingsValues, AUsersFirstApplyStartsFromTheMachineDefaults)
{
    TestFolder folder;
    const std::string defaults = folder / "etc/tarvik-setting.ini";
    std::filesystem::create_directory(folder / "etc");
    // Only two keys are given, so the other values come from the built-in defaults. The comment
    // line shows later whether the new file was based on this text.
    const std::string machine = "; the bench's controller\r\n[Com port]\r\nName=ttyUSB0\r\nSpeed=9600\r\n";
    WriteBytes(defaults, machine);
    // The location is put together by hand, so no marker and no environment are involved. None of
    // the folders below home exists, nor home itself, and the save must create them.
    const SettingsLocation location{folder / "home/.config/tarvik-setting/tarvik-setting.ini", defaults, true};

    StoredSettings stored = LoadStoredSettings(location);
    EXPECT_TRUE(stored.errors.empty());
    Settings settings = ReadSettings(stored.file).settings;
    EXPECT_EQ(settings.name, "ttyUSB0");
    settings.speed = "2400";
    // The defaults path is passed along so that a save without a file of the user's own can start
    // from the machine's lines, the comment included.
    SaveSettingsFile(location.file, settings, location.defaults);

    EXPECT_EQ(ReadBytes(defaults), machine);
    const std::string own = ReadBytes(location.file).value_or("");
    // rfind with position 0 matches only at the start of the text, so this checks how the file
    // begins and leaves the keys added after it open.
    EXPECT_EQ(own.rfind("; the bench's controller\r\n[Com port]\r\nName=ttyUSB0\r\nSpeed=2400\r\n", 0), 0u) << own;
    // From now on her own file is read, whatever the machine's says.
    WriteBytes(defaults, "[Com port]\r\nName=COM3\r\n");
    stored = LoadStoredSettings(location);
    // The machine's file now holds COM3 and no speed, which would give 4800. The values 2400 and
    // ttyUSB0 can therefore come only from the user's own file.
    EXPECT_EQ(ReadSettings(stored.file).settings.speed, "2400");
    EXPECT_EQ(ReadSettings(stored.file).settings.name, "ttyUSB0");
}

TEST(SettingsValues, AFileThatCannotBeUsedIsNamedAndNothingIsLoadedFromIt)
{
    TestFolder folder;
    const std::string huge = folder / "huge.ini";
    // The file begins with a valid name that is not the default, so a load that used even its
    // first lines would show COM2 instead of COM1.
    WriteBytes(huge, "[Com port]\r\nName=COM2\r\n");
    // Far beyond the read limit, yet small enough for any disk: wine grows a file for real, and a
    // size the disk cannot hold would fail the test, not the code.
    constexpr std::uintmax_t kHugeSize = std::uintmax_t{64} << 20;
    // This is 64 MiB, sixteen times the 4 MiB that the message names. The added part reads as
    // zeros.
    std::filesystem::resize_file(huge, kHugeSize);
    std::filesystem::create_directory(folder / "folder.ini");
    // In the third row the user has no file, so the machine's file is the one that is too large
    // and the one named. The last two rows show that a missing file is no error, whether it is the
    // user's own or the defaults.
    const struct {
        SettingsLocation location;
        std::vector<std::string> errors;
    } cases[] = {
        {{huge, {}, false}, {"The settings file " + huge + " is larger than 4 MiB"}},
        {{folder / "folder.ini", {}, false}, {"The settings file " + (folder / "folder.ini") + " is not a regular file"}},
        {{folder / "mine.ini", huge, true}, {"The settings file " + huge + " is larger than 4 MiB"}},
        {{folder / "missing.ini", {}, false}, {}},
        {{folder / "mine.ini", folder / "no-defaults.ini", true}, {}},
    };
    for (const auto &c : cases) {
        const StoredSettings stored = LoadStoredSettings(c.location);
        EXPECT_EQ(stored.errors, c.errors) << c.location.file;
        // With or without an error, the result must still be readable and give the built-in
        // default name.
        EXPECT_EQ(ReadSettings(stored.file).settings.name, "COM1") << c.location.file;
    }
    // Apply refuses a file it could not read, and the file stays as it was.
    EXPECT_THROW(SaveSettingsFile(huge, Settings{}), SettingsWriteError);
    // A save that went through would have replaced the content with a few short lines, so the
    // unchanged size shows that the file was left alone.
    EXPECT_EQ(std::filesystem::file_size(huge), kHugeSize);
}

#ifndef _WIN32
// Root reads and writes nothing at a path others could steer, and says which path and why.
TEST(SettingsValues, RootNeitherLoadsNorSavesWhereOthersCouldPlant)
{
    TestFolder folder;
    std::filesystem::create_directory(folder / "shared");
    ::chmod((folder / "shared").c_str(), 02775);
    const std::string path = folder / "shared/tarvik-setting.ini";
    WriteBytes(path, "[Com port]\r\nName=/dev/pts/9\r\n");
    const std::string planted = ReadBytes(path).value_or("");
    // The last argument is the user id the path is judged for, so the refusal can be tested
    // without being root. The text checked below stops before the reason, which depends on who
    // owns the test folder.
    const StoredSettings stored = LoadStoredSettings({path, {}, false}, 0);
    // This has to stop the test when it fails, because the next line reads the first error.
    ASSERT_EQ(stored.errors.size(), 1u);
    EXPECT_NE(stored.errors[0].find("Not using " + path + " while running as root"), std::string::npos);
    // The name in the refused file must not get through; the load goes on with the defaults.
    EXPECT_EQ(ReadSettings(stored.file).settings.name, "COM1");
    // The save is refused with an error type of its own, and the bytes compared next show that
    // nothing was written before the refusal.
    EXPECT_THROW(SaveSettingsFile(path, Settings{}, {}, 0), UntrustedPathError);
    EXPECT_EQ(ReadBytes(path), planted);
    // Any other user's own files are hers to use.
    EXPECT_EQ(ReadSettings(LoadStoredSettings({path, {}, false}, 1000).file).settings.name, "/dev/pts/9");
}
#endif
