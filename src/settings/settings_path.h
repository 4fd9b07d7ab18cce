#pragma once
// Where the settings file of an executable lives.

#include <string>

namespace tarvik::settings {

// The executable's path with its extension replaced by ".ini", or ".ini" appended when it has
// none. The extension starts at the last "." after the last separator: "/" on Linux, and "/",
// "\" or ":" on Windows. So /opt/x/tool and /opt/x/tool.old both give /opt/x/tool.ini, and
// /opt/x.y/tool gives /opt/x.y/tool.ini.
std::string SettingsPathFor(const std::string &executablePath);

} // namespace tarvik::settings
