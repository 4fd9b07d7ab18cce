#pragma once
// Where a copy of the window keeps its settings. A portable copy (a build folder, the unzipped
// Windows program) keeps them beside its executable. An installed copy, which the packages mark
// with a file named kInstalledMarker beside the executable, keeps each user's settings in the
// platform's per-user place, and starts from read-only machine defaults until that user's first
// "Apply": a folder shared by the machine's users is one where any of them could plant a file.

#include <functional>
#include <optional>
#include <string>

namespace tarvik::settings {

inline constexpr const char *kInstalledMarker = "tarvik-setting.installed";
// The machine defaults of the Debian package, which only root may change.
inline constexpr const char *kLinuxMachineDefaults = "/etc/tarvik-setting/tarvik-setting.ini";

struct SettingsLocation {
    std::string file;     // read at start-up and written by "Apply"; empty: no per-user place known
    std::string defaults; // read while file does not exist yet; empty for a portable copy
    bool installed = false;
};

// The value of an environment variable, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char *name)>;
std::optional<std::string> SystemEnvironment(const char *name);

// The rule above for the executable at executablePath (UTF-8 on Windows). Installed on Linux:
// $XDG_CONFIG_HOME/tarvik-setting/tarvik-setting.ini, or ~/.config/... when that is unset or not
// absolute, with linuxDefaults as the machine's file. Installed on Windows:
// %APPDATA%\Tarvik setting\tarvik-setting.ini, with the file beside the executable (which an
// earlier version wrote there, and the installer keeps read-only) as the machine's.
SettingsLocation LocateSettings(const std::string &executablePath, const EnvironmentLookup &environment = SystemEnvironment,
                                const std::string &linuxDefaults = kLinuxMachineDefaults);

} // namespace tarvik::settings
