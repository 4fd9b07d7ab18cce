/*
 * Derives the settings path from the executable's by text alone, without touching the disk.
 */
#include "settings/settings_path.h"

namespace tarvik::settings {

std::string SettingsPathFor(const std::string &executablePath)
{
#ifdef _WIN32
    const auto separator = executablePath.find_last_of("/\\:");
#else
    const auto separator = executablePath.rfind('/');
#endif
    const auto dot = executablePath.rfind('.');
    // With no separator any dot counts: tool.bin gives tool.ini.
    const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    return (hasExtension ? executablePath.substr(0, dot) : executablePath) + ".ini";
}

} // namespace tarvik::settings
