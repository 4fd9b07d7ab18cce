#pragma once
// Text of a desktop entry file (freedesktop.org Desktop Entry format) that starts one program.

#include <string>
#include <string_view>

namespace tarvik::settings {

// The Exec value that starts exactly program, with no arguments, whatever its path holds: the
// path in double quotes with "\"", "`", "$" and "\" escaped by a backslash and "%" doubled, then
// every backslash doubled again and tab, LF and CR written as \t, \n and \r, as the format's
// string values require. Throws std::invalid_argument for a path that no entry can hold (not
// UTF-8, or holding another control character).
std::string DesktopExecValue(std::string_view program);

// A whole "[Desktop Entry]" of type Application named name that starts program at logon, with
// LF line ends. Throws std::invalid_argument as DesktopExecValue does, and for a name that is
// empty or holds a control character.
std::string AutostartEntryText(std::string_view name, std::string_view program);

} // namespace tarvik::settings
