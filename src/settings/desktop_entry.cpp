/*
 * Builds desktop entry text whose values read back as the characters given. Input is checked
 * first, and text the format cannot hold throws. The program's path then goes through two layers,
 * the quoting of the Exec key and the escaping of string values, in that order because a reader
 * undoes them in reverse. The name needs only the second.
 */
#include "settings/desktop_entry.h"

#include <stdexcept>

namespace tarvik::settings {

namespace {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates.
bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            // Here end continuation bytes without a lead, C0 and C1, which could only begin
            // overlong forms, and F5 and up, which lie beyond U+10FFFF.
            return false;
        }
        // Must come before the loop, which reads up to text[i + length - 1].
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // The least code that needs this length: E0 80 AF decodes to 0x2F, below 0x800, and is
        // refused as overlong.
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool IsControl(char c, bool allowEscapable)
{
    // Without the cast, bytes of multi-byte characters would be negative where char is signed and
    // count as controls.
    const auto byte = static_cast<unsigned char>(c);
    if (allowEscapable && (c == '\t' || c == '\n' || c == '\r'))
        return false;
    return byte < 0x20 || byte == 0x7F;
}

void CheckText(std::string_view text, bool allowEscapable, const char *what)
{
    bool control = false;
    for (char c : text)
        control = control || IsControl(c, allowEscapable);
    if (control || !IsUtf8(text))
        throw std::invalid_argument(std::string(what) + " cannot be put into a desktop entry");
}

// The escapes every string value of the format takes.
std::string EscapeString(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    // Readers skip blanks after the equals sign, so a leading space must be written as \s. An Exec
    // value starts with a quote and never needs it.
    if (!out.empty() && out.front() == ' ')
        out.replace(0, 1, "\\s");
    return out;
}

} // namespace

std::string DesktopExecValue(std::string_view program)
{
    CheckText(program, true, "the program's path");
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // A backslash in the path becomes two in the quoting and four here; a$b becomes a\$b and then
    // a\\$b.
    return EscapeString(quoted);
}

std::string AutostartEntryText(std::string_view name, std::string_view program)
{
    if (name.empty())
        throw std::invalid_argument("a desktop entry needs a name");
    CheckText(name, false, "the entry's name");
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + EscapeString(name) + "\n";
    // This value comes back checked and escaped, so it must not go through EscapeString again.
    text += "Exec=" + DesktopExecValue(program) + "\n";
    text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

} // namespace tarvik::settings
