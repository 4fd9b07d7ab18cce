/*
 * Chooses the settings file by whether the marker file lies beside the executable. Without the
 * marker the executable's own path decides; with it the per-user folder is sought through the
 * environment function the caller passes, and a file of machine defaults is named as well. No
 * settings file is opened or created here.
 */
#include "settings/settings_location.h"

#include "settings/settings_path.h"

#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace tarvik::settings {

namespace {

std::filesystem::path Utf8Path(const std::string &path)
{
    // The char8_t string makes the library take the bytes as UTF-8; from a plain string, Windows
    // would read them in its narrow code page.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

#ifdef _WIN32
std::string Utf8Text(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
#endif

bool IsMarkedInstalled(const std::string &executablePath)
{
    // With an error_code the test does not throw, so a marker that cannot be examined counts as
    // absent and the copy as portable.
    std::error_code ignored;
    const std::filesystem::path marker = Utf8Path(executablePath).parent_path() / kInstalledMarker;
    return std::filesystem::is_regular_file(marker, ignored);
}

#ifndef _WIN32
std::string HomeFolder(const EnvironmentLookup &environment)
{
    // A relative HOME is passed over like an empty one, since the settings path would otherwise
    // depend on the current folder.
    if (const auto home = environment("HOME"); home && !home->empty() && home->front() == '/')
        return *home;
    // As the shell does when HOME is unset: the home folder the user database gives.
    if (const passwd *entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}
#endif

} // namespace

std::optional<std::string> SystemEnvironment(const char *name)
{
#ifdef _WIN32
    const std::filesystem::path wideName(name);
    // This size includes the terminator, so a variable set to nothing gives 1 and only a failed
    // lookup gives 0.
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    // On success the second call returns the length without the terminator, so the resize drops
    // the extra character.
    value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
    return Utf8Text(std::filesystem::path(value));
#else
    const char *value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
#endif
}

SettingsLocation LocateSettings(const std::string &executablePath, const EnvironmentLookup &environment,
                                const std::string &linuxDefaults)
{
    if (!IsMarkedInstalled(executablePath))
        return {SettingsPathFor(executablePath), {}, false};
#ifdef _WIN32
    (void)linuxDefaults;
    std::string file;
    if (const auto appData = environment("APPDATA"); appData && !appData->empty())
        file = Utf8Text(Utf8Path(*appData) / "Tarvik setting" / "tarvik-setting.ini");
    return {file, SettingsPathFor(executablePath), true};
#else
    std::string base;
    // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
    if (const auto config = environment("XDG_CONFIG_HOME"); config && !config->empty() && config->front() == '/')
        base = *config;
    else if (const std::string home = HomeFolder(environment); !home.empty())
        base = (std::filesystem::path(home) / ".config").string();
    // An empty base must give an empty file; joined anyway, it would name /tarvik-setting at the
    // root of the disk.
    const std::string file = base.empty() ? std::string() : base + "/tarvik-setting/tarvik-setting.ini";
    return {file, linuxDefaults, true};
#endif
}

} // namespace tarvik::settings
