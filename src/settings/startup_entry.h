#pragma once
// The entry that starts the program when a user logs on, for every user of the machine.
// Linux: the autostart file "<folder>/<name>.desktop" (folder /etc/xdg/autostart), whose Exec
// starts the executable at the path given. Windows: the string value <name> under
// HKEY_LOCAL_MACHINE\<key> (key Software\Microsoft\Windows\CurrentVersion\Run) holding the path
// in double quotes, opened with KEY_SET_VALUE only.

#include "protocol/core_error.h"

#include <string>

namespace tarvik::settings {

// "Failed to set data for '<name>'" or "Failed to delete data for '<name>'".
class StartupEntryError : public protocol::CoreError {
public:
    using protocol::CoreError::CoreError;
};

class StartupEntry {
public:
#ifdef _WIN32
    static constexpr const char *kDefaultLocation = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
#else
    static constexpr const char *kDefaultLocation = "/etc/xdg/autostart";
#endif

    // The folder (Linux) or registry key (Windows) of the list; tests pass their own.
    explicit StartupEntry(std::string location = kDefaultLocation);

    // Writes or replaces the entry name so that it starts executablePath; the folder or key is
    // created when missing. Throws StartupEntryError "Failed to set data for '<name>'".
    void Set(const std::string &name, const std::string &executablePath) const;

    // Deletes the entry name. Nothing is reported when there is no such entry or no list,
    // whatever the reason the removal gives; an entry that exists and cannot be deleted throws
    // "Failed to delete data for '<name>'".
    void Remove(const std::string &name) const;

    const std::string &Location() const
    {
        return m_location;
    }

private:
    std::string m_location;
};

} // namespace tarvik::settings
