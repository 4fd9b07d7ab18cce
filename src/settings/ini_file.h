#pragma once
// The settings file in the INI form of the Windows profile-string functions, kept as its lines so
// that a save changes only the lines of the keys written and every other byte survives.
//
// Reading: a section header is "[" name "]" (blanks around the name ignored, text after "]"
// ignored); a key line is name "=" value. Section and key names match regardless of ASCII letter
// case. The first section of a name is the one used, and within it the first key of a name;
// later repeats are kept but never read or written. Blanks (space, tab, CR, VT, FF) around names
// and values are ignored, then one pair of matching single or double quotes around the value is
// removed, then the value is cut to 2047 bytes (never inside a UTF-8 sequence). Lines starting
// with ";" are comments; lines before the first header, lines without "=" and headers without "]"
// are kept but hold nothing.
//
// Writing: an existing key's line becomes name "=" value, keeping the name as the file spells it;
// a missing key goes after the last non-blank line of its section; a missing section goes at the
// end of the file with no blank line before it. A line ends at LF, CR LF or a CR alone, and each
// keeps its own ending (a replaced key line too); added lines end in CRLF, and a last line without
// a line break gets one when a line is added after it.

#include "protocol/core_error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::settings {

// "Unable to write to <path>" for a settings file that could not be saved.
class SettingsWriteError : public protocol::CoreError {
public:
    explicit SettingsWriteError(const std::string &path);
};

class IniFile {
public:
    // Longest value a read returns, in bytes.
    static constexpr std::size_t kMaxValueLength = 2047;

    IniFile() = default;
    // A file that is missing or cannot be read gives an empty one, without an error.
    static IniFile Load(const std::string &path);
    static IniFile Parse(std::string_view content);

    // The value, or nothing when the section or the key is missing. A key present with nothing
    // after "=" reads as the empty text.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Sets the key, adding it or its section when missing. A line break (or NUL) inside the value
    // becomes a blank, so a value can never add lines. A value that would not read back as
    // written (blanks at either end, or enclosed in matching quotes) is written in double quotes.
    // A name with blanks at either end, a leading ";" or "[", a line break or NUL, or a section
    // name with "]" or a key name with "=", could not be found again: std::invalid_argument.
    void Write(std::string_view section, std::string_view key, std::string_view value);

    // The file's bytes as Save writes them.
    std::string Serialize() const;

    // Replaces the file at path atomically (see ReplaceFileContent); throws SettingsWriteError
    // and leaves the old file as it was when that fails.
    void Save(const std::string &path) const;

private:
    struct Line {
        std::string text;   // without its line ending
        std::string ending; // "\r\n", "\n", "\r", or "" for a last line without one
    };

    // Index of the first header line of the section, or npos.
    std::size_t FindSection(std::string_view section) const;
    // Index of the first line after the section's header that belongs to the next section.
    std::size_t SectionEnd(std::size_t header) const;
    void InsertLine(std::size_t index, std::string text);

    std::vector<Line> m_lines;
};

} // namespace tarvik::settings
