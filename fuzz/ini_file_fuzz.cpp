// The INI reader and writer on any file: parse it, write one key, serialize, parse again.
//
// Input: three choice bytes (section, key, value), three texts of the input's own (each a length
// byte and its bytes: a section name, a key name, a value), then the file's bytes. A choice byte
// takes its name or value from the file, from a short list of the tool's own and awkward ones,
// from the input's text, or from the file with its letters' case turned round.
//
// Checked, by the rules ini_file.h documents:
// - Parse then Serialize gives back every byte of the file;
// - Write refuses (std::invalid_argument, file untouched) exactly the names that could not be
//   found again, and takes every other one;
// - the written key reads back as written, line breaks and NUL turned into blanks, cut to 2047
//   bytes and never inside a UTF-8 sequence;
// - every other section and key reads the same after as before, no read is longer than 2047 bytes;
// - the bytes differ only by the key's one line (replaced, or added, with the section header
//   before it when the section is new, and a line break given to a last line that had none).

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "settings/ini_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using tarvik::fuzz::FuzzInput;
using tarvik::settings::IniFile;

namespace {

using namespace std::string_literals;

constexpr std::string_view kBlanks(" \t\r\v\f");
constexpr std::size_t kMaxPairs = 200;

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Names as a read compares them: blanks around ignored, ASCII letters in either case.
bool SameName(std::string_view a, std::string_view b)
{
    a = Trim(a);
    b = Trim(b);
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string SwapCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

// The file's lines, each with its own line ending: LF, CR LF, or a CR alone.
std::vector<std::string_view> Lines(std::string_view content)
{
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const auto end = content.find_first_of("\r\n");
        std::size_t length = content.size();
        if (end != std::string_view::npos)
            length = end + (content.substr(end, 2) == "\r\n" ? 2 : 1);
        lines.push_back(content.substr(0, length));
        content.remove_prefix(length);
    }
    return lines;
}

// The line without its ending.
std::string_view WithoutEnding(std::string_view line)
{
    if (line.ends_with("\r\n"))
        line.remove_suffix(2);
    else if (line.ends_with('\n') || line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// A reader's view of the names in a file, loose on purpose: it only decides which sections and
// keys are compared before and after the write.
struct FileNames {
    struct Section {
        std::string name;
        std::vector<std::string> keys;
    };
    std::vector<Section> sections;
    std::vector<std::string> keys; // of every section
};

std::optional<std::string> HeaderName(std::string_view line)
{
    line = Trim(WithoutEnding(line));
    const auto close = line.find(']');
    if (line.empty() || line[0] != '[' || close == std::string_view::npos)
        return std::nullopt;
    return std::string(Trim(line.substr(1, close - 1)));
}

std::optional<std::string> KeyName(std::string_view line)
{
    line = WithoutEnding(line);
    const auto equals = line.find('=');
    const std::string_view content = Trim(line);
    if (equals == std::string_view::npos || content.empty() || content[0] == ';' || content[0] == '[')
        return std::nullopt;
    return std::string(Trim(line.substr(0, equals)));
}

FileNames NamesIn(std::string_view content)
{
    FileNames names;
    for (const std::string_view line : Lines(content)) {
        if (auto header = HeaderName(line)) {
            names.sections.push_back({std::move(*header), {}});
        } else if (auto key = KeyName(line)) {
            if (!names.sections.empty())
                names.sections.back().keys.push_back(*key);
            names.keys.push_back(std::move(*key));
        }
    }
    return names;
}

// The tool's own names and some that stretch the rules.
const std::string kSections[] = {"Com port", "Calibration", "Note", "Ostrel",  "A",  "",  "new section",
                                 "a b",      "x]",          " A",   "A\r\n[B", ";c", "[d"};
const std::string kKeys[] = {"Name", "Timeout", "Data bits", "Screen", "k",   "",     "a=b",
                             "k ",   "\tk",     ";k",        "[k",     "k\n", "k\0"s, "x]"};
const std::string kValues[] = {"",
                               "COM3",
                               "4800",
                               "0",
                               " padded ",
                               "\t",
                               "'quoted'",
                               "\"quoted\"",
                               "\"",
                               "\"\"",
                               "'mixed\"",
                               "a\r\nb",
                               "line\n[Evil]\nk=1",
                               "x\0y"s,
                               "[Other]",
                               "k=v",
                               "; not a comment",
                               "\xc3\xbc\xc3\xa4",
                               std::string(3000, 'v'),
                               std::string(2046, 'a') + "\xc3\xa9z",
                               std::string(2045, 'a') + "\xe2\x82\xac",
                               std::string(2044, 'a') + "\x80\x80\x80\x80z",
                               "\"" + std::string(2100, ' ') + "\""};

template <typename List> const std::string &Pick(const List &list, std::size_t index)
{
    return list[index % std::size(list)];
}

std::string ChooseSection(std::uint8_t choice, const FileNames &names, const std::string &own)
{
    const std::size_t index = choice / 4;
    switch (choice % 4) {
    case 0:
        if (!names.sections.empty())
            return names.sections[index % names.sections.size()].name;
        break;
    case 2: return own;
    case 3:
        if (!names.sections.empty())
            return SwapCase(names.sections[index % names.sections.size()].name);
        break;
    default: break;
    }
    return Pick(kSections, index);
}

std::string ChooseKey(std::uint8_t choice, const FileNames &names, const std::string &own)
{
    const std::size_t index = choice / 4;
    switch (choice % 4) {
    case 0:
        if (!names.keys.empty())
            return names.keys[index % names.keys.size()];
        break;
    case 2: return own;
    case 3:
        if (!names.keys.empty())
            return SwapCase(names.keys[index % names.keys.size()]);
        break;
    default: break;
    }
    return Pick(kKeys, index);
}

std::string ChooseValue(std::uint8_t choice, const std::string &own)
{
    switch (choice % 4) {
    case 1: return own;
    case 2: {
        // The input's text repeated past the longest value a read returns.
        std::string longer = own.empty() ? "w" : own;
        while (longer.size() <= IniFile::kMaxValueLength)
            longer += longer;
        return longer;
    }
    default: return Pick(kValues, choice / 4);
    }
}

// The refusals Write documents: names that could not be found again once written.
bool IsUnusableName(std::string_view name, bool isSection)
{
    const bool breaks = name.find_first_of("\r\n"s + '\0') != std::string_view::npos;
    const bool forbidden = name.find(isSection ? ']' : '=') != std::string_view::npos;
    const std::string_view trimmed = Trim(name);
    const bool badStart = !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '[');
    return breaks || forbidden || badStart || trimmed.size() != name.size();
}

// What a read of the written value returns: breaks and NUL as blanks, cut to the longest value a
// read returns, backing off over at most three UTF-8 continuation bytes.
void CheckReadBack(const std::optional<std::string> &read, std::string_view value)
{
    std::string expected(value);
    std::replace_if(
        expected.begin(), expected.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    FUZZ_CHECK(read.has_value());
    if (expected.size() <= IniFile::kMaxValueLength) {
        FUZZ_CHECK(*read == expected);
        return;
    }
    const std::size_t n = read->size();
    FUZZ_CHECK(n <= IniFile::kMaxValueLength && n + 3 >= IniFile::kMaxValueLength);
    FUZZ_CHECK(expected.compare(0, n, *read) == 0);
    if (n < IniFile::kMaxValueLength) {
        // Cut short only to keep a character whole: the bytes up to the limit continue it.
        for (std::size_t i = n + 1; i <= IniFile::kMaxValueLength; ++i)
            FUZZ_CHECK((static_cast<unsigned char>(expected[i]) & 0xC0) == 0x80);
    }
}

bool IsLineOf(std::string_view line, std::string_view key)
{
    const auto name = KeyName(line);
    return name && SameName(*name, key);
}

// The bytes after the write differ from those before only by the written key's line.
void CheckOnlyTheKeyLineChanged(std::string_view before, std::string_view after, std::string_view section,
                                std::string_view key)
{
    const auto b = Lines(before);
    const auto a = Lines(after);
    std::size_t prefix = 0;
    while (prefix < b.size() && prefix < a.size() && b[prefix] == a[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix + prefix < b.size() && suffix + prefix < a.size() &&
           b[b.size() - 1 - suffix] == a[a.size() - 1 - suffix])
        ++suffix;
    std::vector<std::string_view> gone(b.begin() + static_cast<std::ptrdiff_t>(prefix),
                                       b.end() - static_cast<std::ptrdiff_t>(suffix));
    std::vector<std::string_view> added(a.begin() + static_cast<std::ptrdiff_t>(prefix),
                                        a.end() - static_cast<std::ptrdiff_t>(suffix));

    // A last line without a line break gets one when a line goes after it.
    if (gone.size() == 1 && added.size() >= 2 && WithoutEnding(gone[0]).size() == gone[0].size() &&
        added[0] == std::string(gone[0]) + "\r\n") {
        FUZZ_CHECK(suffix == 0);
        gone.clear();
        added.erase(added.begin());
    }

    if (gone.empty() && added.empty())
        return; // the key's line was already written that way
    if (gone.size() == 1 && added.size() == 1) {
        // Replaced on its own line, which keeps its line ending.
        FUZZ_CHECK(IsLineOf(gone[0], key) && IsLineOf(added[0], key));
        FUZZ_CHECK(gone[0].substr(WithoutEnding(gone[0]).size()) ==
                   added[0].substr(WithoutEnding(added[0]).size()));
        return;
    }
    FUZZ_CHECK(gone.empty());
    if (added.size() == 1) {
        // A new key in its section.
        FUZZ_CHECK(added[0].substr(0, key.size() + 1) == std::string(key) + "=");
        FUZZ_CHECK(added[0].ends_with("\r\n"));
        return;
    }
    // A new section at the end, its header, then the key.
    FUZZ_CHECK(added.size() == 2 && suffix == 0);
    FUZZ_CHECK(added[0] == "[" + std::string(section) + "]\r\n");
    FUZZ_CHECK(added[1].substr(0, key.size() + 1) == std::string(key) + "=");
    FUZZ_CHECK(added[1].ends_with("\r\n"));
}

struct Pair {
    std::string section;
    std::string key;
};

// A name as a read compares it: without blanks around, letters in lower case.
std::string Normalized(std::string_view name)
{
    std::string out(Trim(name));
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// The sections and keys compared before and after, each once: each key of the file under its own
// section, the written key under every section, and every key under the written section.
std::vector<Pair> PairsToCompare(const FileNames &names, const std::string &section, const std::string &key)
{
    std::vector<Pair> pairs;
    std::set<std::pair<std::string, std::string>> seen;
    auto add = [&](const std::string &s, const std::string &k) {
        if (pairs.size() < kMaxPairs && seen.insert({Normalized(s), Normalized(k)}).second)
            pairs.push_back({s, k});
    };
    for (const auto &s : names.sections) {
        for (const auto &k : s.keys)
            add(s.name, k);
        add(s.name, key);
    }
    for (const auto &k : names.keys)
        add(section, k);
    for (const auto &s : kSections)
        add(s, key);
    for (const auto &k : kKeys)
        add(section, k);
    return pairs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t sectionChoice = input.TakeByte();
    const std::uint8_t keyChoice = input.TakeByte();
    const std::uint8_t valueChoice = input.TakeByte();
    const std::string ownSection = input.TakeText();
    const std::string ownKey = input.TakeText();
    const std::string ownValue = input.TakeText();
    const auto rest = input.Rest();
    const std::string content(rest.begin(), rest.end());

    IniFile file = IniFile::Parse(content);
    FUZZ_CHECK(file.Serialize() == content);

    const FileNames names = NamesIn(content);
    const std::string section = ChooseSection(sectionChoice, names, ownSection);
    const std::string key = ChooseKey(keyChoice, names, ownKey);
    const std::string value = ChooseValue(valueChoice, ownValue);

    const std::vector<Pair> pairs = PairsToCompare(names, section, key);
    std::vector<std::optional<std::string>> before;
    for (const Pair &pair : pairs) {
        before.push_back(file.Read(pair.section, pair.key));
        if (before.back())
            FUZZ_CHECK(before.back()->size() <= IniFile::kMaxValueLength);
    }

    const bool refused = IsUnusableName(section, true) || IsUnusableName(key, false);
    try {
        file.Write(section, key, value);
        FUZZ_CHECK(!refused);
    } catch (const std::invalid_argument &) {
        FUZZ_CHECK(refused);
        FUZZ_CHECK(file.Serialize() == content);
        return 0;
    }

    const std::string written = file.Serialize();
    const IniFile reread = IniFile::Parse(written);
    FUZZ_CHECK(reread.Serialize() == written);
    CheckReadBack(reread.Read(section, key), value);
    CheckOnlyTheKeyLineChanged(content, written, section, key);

    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto after = reread.Read(pairs[i].section, pairs[i].key);
        if (SameName(pairs[i].section, section) && SameName(pairs[i].key, key)) {
            FUZZ_CHECK(after == reread.Read(section, key));
            continue;
        }
        FUZZ_CHECK(after == before[i]);
    }
    return 0;
}
