/*
 * Checks where a copy of the program keeps its settings file. A marker file beside the executable
 * decides: without it the settings stay beside the program and no defaults file is named, with it
 * they move to a folder of the user's and a machine-wide defaults file is named as well. The tests
 * place the marker in a test folder and pass a made-up environment as a lookup function, so the
 * real variables play no part.
 */
#include "settings/settings_location.h"

#include "settings/settings_path.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace tarvik;
using namespace tarvik::settings;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

// The returned function owns its map, so it stays usable after the argument is gone. A name that
// is not in the map gives nothing, while a name set to an empty text gives that text; the case
// with an empty XDG_CONFIG_HOME needs this difference.
EnvironmentLookup Environment(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](const char *name) -> std::optional<std::string> {
        const auto found = values.find(name);
        // The found text is wrapped in an optional because nullopt and a plain string have no
        // common type for the conditional.
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

} // namespace

TEST(SettingsLocation, APortableCopyKeepsItsFileBesideTheExecutable)
{
    TestFolder folder;
    const std::string executable = folder / "tarvik-setting";
    // The folder holds no marker, so HOME is set but must not be used.
    const SettingsLocation location = LocateSettings(executable, Environment({{"HOME", "/home/tech"}}));
    EXPECT_FALSE(location.installed);
    EXPECT_EQ(location.file, SettingsPathFor(executable));
    EXPECT_EQ(location.defaults, "");
}

#ifndef _WIN32
TEST(SettingsLocation, AnInstalledCopyKeepsEachUsersFileInTheirConfigFolder)
{
    TestFolder folder;
    const std::string executable = folder / "tarvik-setting";
    WriteBytes(folder / kInstalledMarker, "installed\n");
    const struct {
        const char *name;
        std::map<std::string, std::string> environment;
        std::string file;
    } cases[] = {
        {"XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/srv/conf"}, {"HOME", "/home/tech"}},
         "/srv/conf/tarvik-setting/tarvik-setting.ini"},
        {"HOME alone", {{"HOME", "/home/tech"}}, "/home/tech/.config/tarvik-setting/tarvik-setting.ini"},
        // A relative or empty XDG_CONFIG_HOME is invalid and ignored.
        {"relative XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/tech"}},
         "/home/tech/.config/tarvik-setting/tarvik-setting.ini"},
        {"empty XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/tech"}},
         "/home/tech/.config/tarvik-setting/tarvik-setting.ini"},
    };
    // The defaults path is passed in here and must come back unchanged; the lookup after the loop
    // leaves it out and gets the built-in one.
    for (const auto &c : cases) {
        const SettingsLocation location = LocateSettings(executable, Environment(c.environment), "/etc/defaults.ini");
        EXPECT_TRUE(location.installed) << c.name;
        EXPECT_EQ(location.file, c.file) << c.name;
        EXPECT_EQ(location.defaults, "/etc/defaults.ini") << c.name;
    }
    // Without HOME, the user database still knows a home folder.
    const SettingsLocation noHome = LocateSettings(executable, Environment({}));
    // The home folder depends on the account that runs the test, so only the end of the path is
    // compared.
    EXPECT_NE(noHome.file.find("/.config/tarvik-setting/tarvik-setting.ini"), std::string::npos) << noHome.file;
    EXPECT_EQ(noHome.defaults, kLinuxMachineDefaults);
}

TEST(SettingsLocation, OnlyARegularMarkerFileMarksAnInstalledCopy)
{
    TestFolder folder;
    // A folder has the marker's name here, so a check for mere existence would take this copy for
    // an installed one.
    std::filesystem::create_directory(folder / kInstalledMarker);
    EXPECT_FALSE(LocateSettings(folder / "tarvik-setting", Environment({{"HOME", "/h"}})).installed);
}
#endif

#ifdef _WIN32
TEST(SettingsLocation, AnInstalledCopyKeepsEachUsersFileUnderAppData)
{
    TestFolder folder;
    const std::string executable = folder / "tarvik-setting.exe";
    WriteBytes(folder / kInstalledMarker, "installed\n");
    const SettingsLocation location =
        LocateSettings(executable, Environment({{"APPDATA", "C:\\Users\\tech\\AppData\\Roaming"}}));
    EXPECT_TRUE(location.installed);
    EXPECT_EQ(location.file, "C:\\Users\\tech\\AppData\\Roaming\\Tarvik setting\\tarvik-setting.ini");
    // The file an earlier version kept beside the program is the machine's defaults now.
    EXPECT_EQ(location.defaults, SettingsPathFor(executable));
}
#endif
