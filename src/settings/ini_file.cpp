/*
 * Parsing splits the bytes into lines, each stored with its own ending, and joining them again
 * gives the same bytes. There is no index of sections or keys: reads and writes scan the lines
 * from the top and interpret each one when they reach it. A write turns its value into a form the
 * read side undoes, after refusing names that a later scan could not match. Changes stay in memory
 * until a save hands the joined text to the file replacement.
 */
#include "settings/ini_file.h"

#include "settings/file_content.h"

#include <stdexcept>

namespace tarvik::settings {

SettingsWriteError::SettingsWriteError(const std::string &path) : CoreError("Unable to write to " + path)
{
}

namespace {

constexpr const char *kLineBreak = "\r\n";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, so it lasts only as long as that text does.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Bytes outside A to Z pass through unchanged, so the bytes of a UTF-8 name must match exactly and
// the locale plays no part.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// In UTF-8, a byte whose top two bits are 10 continues a character and never starts one.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The section name of a header line.
std::optional<std::string_view> HeaderName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    // The first "]" ends the name, so " [ Main ] x" gives "Main" and "[]" gives an empty name,
    // which still counts as a header.
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view name;
    std::string_view value; // untrimmed, as it follows "="
};

std::optional<KeyLine> ParseKeyLine(std::string_view line)
{
    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == ';' || content.front() == '[')
        return std::nullopt;
    // Only the first "=" separates, so "a=b=c" has the name "a" and the value "b=c". With "=" as
    // the last character the value is empty, not absent.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return KeyLine{Trim(line.substr(0, equals)), line.substr(equals + 1)};
}

// The order matters: blanks outside the quotes go first, so that the quotes are found, while
// blanks inside them survive. A lone quote character is kept, as it encloses nothing.
std::string CleanValue(std::string_view raw)
{
    std::string_view value = Trim(raw);
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() > IniFile::kMaxValueLength) {
        // Back off to the start of a UTF-8 sequence the cut would split; bytes that are no UTF-8
        // are cut where they stand.
        std::size_t cut = IniFile::kMaxValueLength;
        // A UTF-8 character has at most three continuation bytes, hence three steps. If a
        // three-byte character fills bytes 2046 to 2048, value[2047] is a continuation byte, cut
        // moves to 2046 and the whole character is dropped.
        for (int back = 0; back < 3 && cut > 0 && IsContinuationByte(value[cut]); ++back)
            --cut;
        if (IsContinuationByte(value[cut]))
            cut = IniFile::kMaxValueLength;
        value = value.substr(0, cut);
    }
    return std::string(value);
}

// The text to put after "=" so that a read returns value again, as far as one line can hold it.
std::string StoredValue(std::string_view value)
{
    std::string stored(value);
    for (char &c : stored) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    // CleanValue removes one pair of quotes, so one more pair protects the value: "a" with its own
    // quotes is stored as ""a"" and reads back with them.
    const bool losesBlanks = !stored.empty() && (IsBlank(stored.front()) || IsBlank(stored.back()));
    const bool losesQuotes = stored.size() >= 2 && IsQuote(stored.front()) && stored.back() == stored.front();
    if (losesBlanks || losesQuotes)
        return '"' + stored + '"';
    return stored;
}

void CheckName(std::string_view name, bool isSection)
{
    // The length 3 is given because the literal contains a NUL; without it the view would end
    // there and a NUL in a name would go unnoticed.
    const bool breaks = name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    const bool forbidden =
        isSection ? name.find(']') != std::string_view::npos : name.find('=') != std::string_view::npos;
    const std::string_view trimmed = Trim(name);
    const bool badStart = !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '[');
    if (breaks || forbidden || badStart || trimmed.size() != name.size())
        throw std::invalid_argument("not a usable INI name: " + std::string(name));
}

} // namespace

IniFile IniFile::Load(const std::string &path)
{
    const auto content = ReadFileContent(path);
    return content ? Parse(*content) : IniFile();
}

IniFile IniFile::Parse(std::string_view content)
{
    // A line ends at LF, at CR LF, or at a CR alone, as for the Windows profile functions.
    IniFile file;
    // Content that ends in a line break adds no empty last line, so only the last line can have an
    // empty ending.
    while (!content.empty()) {
        const auto end = content.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            file.m_lines.push_back(Line{std::string(content), ""});
            break;
        }
        // compare clips its range to what is left, so a CR as the very last byte is safely taken
        // as a one-byte ending.
        const std::size_t endingSize = content.compare(end, 2, kLineBreak) == 0 ? 2 : 1;
        file.m_lines.push_back(
            Line{std::string(content.substr(0, end)), std::string(content.substr(end, endingSize))});
        content.remove_prefix(end + endingSize);
    }
    return file;
}

std::size_t IniFile::FindSection(std::string_view section) const
{
    section = Trim(section);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = HeaderName(m_lines[i].text);
        if (name && SameName(*name, section))
            return i;
    }
    return std::string::npos;
}

// Any header ends the section, even one that repeats the same name, so keys under the repeat are
// not reached.
std::size_t IniFile::SectionEnd(std::size_t header) const
{
    std::size_t i = header + 1;
    while (i < m_lines.size() && !HeaderName(m_lines[i].text))
        ++i;
    return i;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const
{
    const std::size_t header = FindSection(section);
    if (header == std::string::npos)
        return std::nullopt;
    key = Trim(key);
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto line = ParseKeyLine(m_lines[i].text);
        if (line && SameName(line->name, key))
            return CleanValue(line->value);
    }
    return std::nullopt;
}

void IniFile::InsertLine(std::size_t index, std::string text)
{
    // Without this, the new text would be glued to an unterminated last line: "a=1" followed by
    // "b=2" would become "a=1b=2".
    if (index > 0 && m_lines[index - 1].ending.empty())
        m_lines[index - 1].ending = kLineBreak;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), Line{std::move(text), kLineBreak});
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value)
{
    // Both names are checked before any line changes, so an exception leaves the object as it was.
    CheckName(section, true);
    CheckName(key, false);
    const std::string stored = StoredValue(value);

    const std::size_t header = FindSection(section);
    if (header == std::string::npos) {
        InsertLine(m_lines.size(), "[" + std::string(section) + "]");
        InsertLine(m_lines.size(), std::string(key) + "=" + stored);
        return;
    }

    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto line = ParseKeyLine(m_lines[i].text);
        if (line && SameName(line->name, key)) {
            // The name is a view into the text being replaced; the new string is complete before
            // the assignment, so the view is still valid when read.
            m_lines[i].text = std::string(line->name) + "=" + stored;
            return;
        }
    }

    // After the section's last non-blank line, so blank lines before the next header stay there.
    std::size_t at = end;
    // The bound keeps the new line below the header even if the section holds only blank lines.
    // With the header at 0, a key at 1, a blank at 2 and the next header at 3, the key goes in at
    // 2.
    while (at > header + 1 && Trim(m_lines[at - 1].text).empty())
        --at;
    InsertLine(at, std::string(key) + "=" + stored);
}

std::string IniFile::Serialize() const
{
    std::string out;
    for (const Line &line : m_lines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

void IniFile::Save(const std::string &path) const
{
    if (!ReplaceFileContent(path, Serialize()))
        throw SettingsWriteError(path);
}

} // namespace tarvik::settings
