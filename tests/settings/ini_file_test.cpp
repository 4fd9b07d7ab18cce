/*
 * Pins down how IniFile finds a value, which bytes a change touches, and what happens on disk.
 * Most tests give text to Parse, call Read or Write, and compare the value or the whole text from
 * Serialize. They build on one another: because unchanged text comes back byte for byte, a
 * difference after Write can be blamed on Write. The last tests go through Load and Save, where a
 * file that cannot be read counts as empty but one that cannot be written throws
 * SettingsWriteError.
 */
#include "settings/ini_file.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

using namespace tarvik;
using namespace tarvik::settings;
using tarvik::testing::ReadBytes;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

using namespace std::string_literals;

// The file is a std::string so that it can hold NUL bytes. In expected, nullopt means that the key
// was not found, while an empty string means that it is there without a value; Read must keep the
// two apart.
struct ReadCase {
    const char *what;
    std::string file;
    const char *section;
    const char *key;
    std::optional<std::string> expected;
};

TEST(IniFileRead, FollowsTheProfileRules)
{
    const std::string longValue(3000, 'a');
    // The quotes come off before the cut: 3002 bytes become 3000 and then 2047. Cutting first
    // would lose the closing quote, and the opening one would stay in the value.
    const std::string cutValue(2047, 'a');
    // With the two bytes of \xc3\xa9 after it this makes 2048, one too many, so the whole
    // character goes and 2046 bytes remain. One letter fewer gives 2045 + 2 = 2047, which just
    // fits.
    const std::string beforeE(2046, 'a');
    // Two rules explain many of the rows. CRLF, LF and a CR alone each end a line, so "\r\r\n" is
    // two line ends and the value before it stays clean. Only the first section with a matching
    // name is searched, even when the key stands in a later one of the same name. A line such as
    // "[B" is no header, so the keys after it still belong to the section before.
    const ReadCase cases[] = {
        {"plain", "[Com port]\r\nName=COM3\r\n", "Com port", "Name", "COM3"},
        {"LF only", "[Com port]\nName=COM3\n", "Com port", "Name", "COM3"},
        {"no final line break", "[Com port]\r\nName=COM3", "Com port", "Name", "COM3"},
        {"names in another case", "[COM PORT]\r\ntimeout=5\r\n", "Com port", "Timeout", "5"},
        {"blanks around names and value", "  [  Com port  ]  \r\n \t Name \t=  COM3 \t\r\n", "Com port",
         "Name", "COM3"},
        {"name with an inner blank", "[Com port]\r\nData bits=7\r\n", "Com port", "Data bits", "7"},
        {"inner blanks must match", "[Com port]\r\nData  bits=7\r\n", "Com port", "Data bits", std::nullopt},
        {"double quotes removed", "[A]\r\nk=\"COM3\"\r\n", "A", "k", "COM3"},
        {"single quotes removed", "[A]\r\nk='COM3'\r\n", "A", "k", "COM3"},
        {"quotes after trimming, blanks inside kept", "[A]\r\nk=  \" a b \"  \r\n", "A", "k", " a b "},
        {"one pair only", "[A]\r\nk=\"\"x\"\"\r\n", "A", "k", "\"x\""},
        {"quotes that differ stay", "[A]\r\nk=\"COM3'\r\n", "A", "k", "\"COM3'"},
        {"one quote alone stays", "[A]\r\nk=\"\r\n", "A", "k", "\""},
        {"empty quotes give empty", "[A]\r\nk=''\r\n", "A", "k", ""},
        {"present but empty", "[A]\r\nk=\r\n", "A", "k", ""},
        {"present, only blanks", "[A]\r\nk=  \t \r\n", "A", "k", ""},
        {"equals sign inside the value", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
        {"missing key", "[A]\r\nj=1\r\n", "A", "k", std::nullopt},
        {"missing section", "[B]\r\nk=1\r\n", "A", "k", std::nullopt},
        {"key of another section", "[A]\r\nj=1\r\n[B]\r\nk=1\r\n", "A", "k", std::nullopt},
        {"empty file", "", "A", "k", std::nullopt},
        {"first key wins", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "1"},
        {"first section wins", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n", "A", "k", "1"},
        {"a repeated section is never searched", "[A]\r\nj=1\r\n[B]\r\n[A]\r\nk=2\r\n", "A", "k",
         std::nullopt},
        {"comment is no key", "[A]\r\n;k=1\r\n  ; k=2\r\nk=3\r\n", "A", "k", "3"},
        {"line without = is no key", "[A]\r\nk\r\nk=3\r\n", "A", "k", "3"},
        {"lines before the first header hold nothing", "k=1\r\n[A]\r\n", "A", "k", std::nullopt},
        {"text after ] ignored", "[A] ; note\r\nk=1\r\n", "A", "k", "1"},
        {"header without ] starts no section", "[A]\r\nj=1\r\n[B\r\nk=2\r\n", "A", "k", "2"},
        {"extra CR before the line end", "[A]\r\nk=COM3\r\r\n", "A", "k", "COM3"},
        {"a CR alone ends the line", "[A]\r\nk=a\rb\r\n", "A", "k", "a"},
        {"the key after a CR alone is found", "[Com port]\r\nRTS=-7\rParity = Odd\n", "Com port", "Parity",
         "Odd"},
        {"the key before a CR alone keeps its value", "[Com port]\r\nRTS=-7\rParity = Odd\n", "Com port",
         "RTS", "-7"},
        {"a header ended by a CR alone", "[A]\rk=1\r", "A", "k", "1"},
        {"LF CR is two line ends", "[A]\n\rk=1\n\r", "A", "k", "1"},
        {"NUL bytes kept", "[A]\r\nk=a\0b\r\n"s, "A", "k", "a\0b"s},
        {"long value cut to 2047", "[A]\r\nk=" + longValue + "\r\n", "A", "k", cutValue},
        {"quoted long value cut after unquoting", "[A]\r\nk=\"" + longValue + "\"\r\n", "A", "k", cutValue},
        {"cut never splits a UTF-8 character", "[A]\r\nk=" + beforeE + "\xc3\xa9zz\r\n", "A", "k", beforeE},
        {"2047 bytes ending in a whole character", "[A]\r\nk=" + beforeE.substr(1) + "\xc3\xa9zz\r\n", "A",
         "k", beforeE.substr(1) + "\xc3\xa9"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IniFile::Parse(c.file).Read(c.section, c.key), c.expected);
    }
}

// The field after holds the whole file and not just the written line, so a byte changed anywhere
// else fails the case.
struct WriteCase {
    const char *what;
    std::string before;
    const char *section;
    const char *key;
    std::string value;
    std::string after;
};

TEST(IniFileWrite, ChangesOnlyWhatItWrites)
{
    // A replaced line is built again from the file's own spelling of the key, "=", the value and
    // the line's old ending; an added line ends in CRLF whatever the rest of the file uses. CR, LF
    // and NUL in a value each become one blank, so "a\r\n[Evil]\nx=1" turns into "a  [Evil] x=1"
    // with two blanks first. Quotes are added only where Read would otherwise trim blanks or take
    // off a matching pair.
    const WriteCase cases[] = {
        {"replaced on its own line", "[Com port]\r\nName=COM1\r\nSpeed=4800\r\n", "Com port", "Name", "COM3",
         "[Com port]\r\nName=COM3\r\nSpeed=4800\r\n"},
        {"file's spelling of the key kept, blanks dropped", "[com port]\r\n  NAME = COM1 \r\n", "Com port",
         "Name", "COM3", "[com port]\r\nNAME=COM3\r\n"},
        {"missing key after the section's last line, blank lines stay before the next section",
         "[A]\r\nj=1\r\n\r\n[B]\r\nk=2\r\n", "A", "k", "9", "[A]\r\nj=1\r\nk=9\r\n\r\n[B]\r\nk=2\r\n"},
        {"missing key in a section with only its header", "[A]\r\n[B]\r\n", "A", "k", "9",
         "[A]\r\nk=9\r\n[B]\r\n"},
        {"missing section at the end without a blank line", "[A]\r\nj=1\r\n", "B", "k", "9",
         "[A]\r\nj=1\r\n[B]\r\nk=9\r\n"},
        {"missing file", "", "Com port", "Name", "COM1", "[Com port]\r\nName=COM1\r\n"},
        {"last line without break gets one before an added line", "[A]\r\nj=1", "A", "k", "9",
         "[A]\r\nj=1\r\nk=9\r\n"},
        {"last line without break before an added section", "[A]\r\nj=1", "B", "k", "9",
         "[A]\r\nj=1\r\n[B]\r\nk=9\r\n"},
        {"replaced last line keeps having no break", "[A]\r\nk=1", "A", "k", "2", "[A]\r\nk=2"},
        {"replaced LF line keeps its LF", "[A]\nk=1\nj=2\n", "A", "k", "5", "[A]\nk=5\nj=2\n"},
        {"added line in an LF file ends in CRLF", "[A]\nk=1\n", "A", "j", "5", "[A]\nk=1\nj=5\r\n"},
        {"only the first of two keys", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "9", "[A]\r\nk=9\r\nk=2\r\n"},
        {"only the first of two sections", "[A]\r\nj=1\r\n[B]\r\n[a]\r\nk=2\r\n", "A", "k", "9",
         "[A]\r\nj=1\r\nk=9\r\n[B]\r\n[a]\r\nk=2\r\n"},
        {"empty value written as key and =", "[A]\r\nk=old\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
        {"comments, unknown keys and sections kept",
         "; settings\r\n[A]\r\n; about k\r\nScreen=1\r\nk=1\r\nno equals here\r\n[Other]\r\nx = y \r\n", "A",
         "k", "2",
         "; settings\r\n[A]\r\n; about k\r\nScreen=1\r\nk=2\r\nno equals here\r\n[Other]\r\nx = y \r\n"},
        {"a commented key is not replaced", "[A]\r\n;k=1\r\n", "A", "k", "2", "[A]\r\n;k=1\r\nk=2\r\n"},
        {"line breaks in a value become blanks", "[A]\r\nk=1\r\n", "A", "k", "a\r\n[Evil]\nx=1",
         "[A]\r\nk=a  [Evil] x=1\r\n"},
        {"NUL in a value becomes a blank", "[A]\r\n", "A", "k", "a\0b"s, "[A]\r\nk=a b\r\n"},
        {"blanks at the ends are kept by quoting", "[A]\r\n", "A", "k", " COM1 ", "[A]\r\nk=\" COM1 \"\r\n"},
        {"matching quotes are kept by quoting", "[A]\r\n", "A", "k", "'x'", "[A]\r\nk=\"'x'\"\r\n"},
        {"a key ended by a CR alone is replaced, the CR kept", "[Com port]\r\nRTS=-7\rParity = Odd\n",
         "Com port", "Parity", "Even", "[Com port]\r\nRTS=-7\rParity=Even\n"},
        {"the line before a CR keeps every byte", "[Com port]\r\nRTS=-7\rParity = Odd\n", "Com port", "RTS",
         "1", "[Com port]\r\nRTS=1\rParity = Odd\n"},
        {"added after lines ended by CR alone", "[A]\rk=1\r[B]\rj=2\r", "A", "m", "3",
         "[A]\rk=1\rm=3\r\n[B]\rj=2\r"},
        {"a quote at one end only needs none", "[A]\r\n", "A", "k", "\"x", "[A]\r\nk=\"x\r\n"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        IniFile file = IniFile::Parse(c.before);
        file.Write(c.section, c.key, c.value);
        EXPECT_EQ(file.Serialize(), c.after);
    }
}

TEST(IniFileWrite, EveryValueReadsBackAsWritten)
{
    // No value here holds CR, LF or NUL, because those become blanks and would not read back the
    // same, and none comes near the length at which Read cuts. The single quote marks matter: one
    // alone is not a pair, so it must survive without being wrapped.
    const std::string values[] = {
        "",
        "plain",
        "COM12",
        " leading",
        "trailing ",
        "\t",
        " ",
        "'single'",
        "\"double\"",
        "\"",
        "'",
        "\"mixed'",
        "a=b",
        ";not a comment",
        "[not a section]",
        "1234567",
        "\xc3\xbcml\xc3\xa4ut",
    };
    for (const std::string &value : values) {
        SCOPED_TRACE(value);
        IniFile file = IniFile::Parse("[A]\r\nk=old\r\n");
        file.Write("A", "k", value);
        // Parsing the serialized text again makes the value pass through the bytes a later run
        // would load, and not just through what this object holds in memory.
        EXPECT_EQ(IniFile::Parse(file.Serialize()).Read("A", "k"), value);
    }
}

TEST(IniFileWrite, AValueCannotAddLinesOrKeys)
{
    IniFile file = IniFile::Parse("[A]\r\nk=1\r\n");
    file.Write("A", "k", "x\r\nj=2\n[B]\nm=3\r");
    const IniFile reread = IniFile::Parse(file.Serialize());
    EXPECT_EQ(reread.Read("A", "j"), std::nullopt);
    EXPECT_EQ(reread.Read("B", "m"), std::nullopt);
    const std::string bytes = file.Serialize();
    // The two line feeds are those ending the header and the key. Had the three in the value been
    // kept, there would be five.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
}

TEST(IniFileWrite, RefusesNamesThatWouldBreakTheFile)
{
    // Each name would be read back as something else: "]" ends the header early, "=" ends the key
    // early, a line break splits the line, ";" starts a comment, "[" looks like a header, and
    // blanks at the ends are trimmed away.
    const std::pair<const char *, const char *> bad[] = {
        {"A]", "k"}, {"A\r\n", "k"}, {"A", "k=v"}, {"A", "k\n"},
        {"A", ";k"}, {"A", "[k"},    {" A", "k"},  {"A", "k "},
    };
    for (const auto &[section, key] : bad) {
        SCOPED_TRACE(std::string(section) + "/" + key);
        IniFile file = IniFile::Parse("[A]\r\nk=1\r\n");
        EXPECT_THROW(file.Write(section, key, "v"), std::invalid_argument);
        // The names must be checked before anything is changed, so a caller that catches the
        // exception still has the file as it was.
        EXPECT_EQ(file.Serialize(), "[A]\r\nk=1\r\n");
    }
}

TEST(IniFileBytes, AreKeptExactlyThroughParseAndSerialize)
{
    // The rows mix line ends, broken headers, a byte order mark and bytes that are not UTF-8.
    // Those with \0 need the s suffix, since a plain literal turned into a string would stop at
    // the first NUL.
    const std::string files[] = {
        "",
        "\r\n",
        "\n\n\n",
        "no line break",
        "[A]\r\nk=1\r\n\r\n; c\r\n[B]\nj=2\rstill j\r\r\n\n",
        "\xef\xbb\xbf[A]\r\nk=\xff\xfe\0\x01\r\n"s,
        "[A\0]\r\n=\r\n[]\r\n]\r\n[\r\n=\r\n\0"s,
    };
    for (const std::string &content : files) {
        EXPECT_EQ(IniFile::Parse(content).Serialize(), content);
    }
}

TEST(IniFileBytes, RandomBytesNeverBreakReadingOrWriting)
{
    // The fixed seed gives the same sequence on every run, so a round that fails can be repeated.
    std::mt19937 random(20240611);
    // The array has 15 elements, the last being the literal's own terminator. The sizeof - 1 below
    // leaves that one out, while the \0 written inside the literal stays among the 14 that are
    // drawn.
    const char alphabet[] = "[]=;\"' \t\r\nAk\0\xff"; // the characters that matter to the parser
    for (int round = 0; round < 500; ++round) {
        std::string content;
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i)
            content += alphabet[random() % (sizeof alphabet - 1)];
        IniFile file = IniFile::Parse(content);
        ASSERT_EQ(file.Serialize(), content);
        const auto before = file.Read("A", "k");
        if (before) {
            EXPECT_LE(before->size(), IniFile::kMaxValueLength);
        }
        // Most random texts hold no usable [A] or k, so this covers both replacing a line and
        // adding a section or key after broken text. In either case the value must be found again
        // after a new parse.
        file.Write("A", "k", "written");
        EXPECT_EQ(IniFile::Parse(file.Serialize()).Read("A", "k"), "written");
    }
}

// Load throws for none of the three: a missing file, a folder, and a path that runs through a
// regular file. The caller gets an empty IniFile, the same as for a file with no bytes.
TEST(IniFileDisk, MissingOrUnreadableFileLoadsEmpty)
{
    TestFolder folder;
    WriteBytes(folder / "file", "x");
    EXPECT_EQ(IniFile::Load(folder / "missing.ini").Serialize(), "");
    EXPECT_EQ(IniFile::Load(folder.path()).Serialize(), "");
    EXPECT_EQ(IniFile::Load(folder / "file/under-a-file.ini").Serialize(), "");
}

TEST(IniFileDisk, SaveWritesTheBytesAndLoadReadsThemBack)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    // Has a comment, both kinds of line end, a last line without a break and a byte that is not
    // UTF-8. After the save only the 1 may have become 2, and the line of k still ends in LF.
    const std::string content = "; kept\r\n[A]\nk=1\r\n[B]\r\nj=\xff";
    WriteBytes(path, content);
    IniFile file = IniFile::Load(path);
    EXPECT_EQ(file.Serialize(), content);
    file.Write("A", "k", "2");
    file.Save(path);
    EXPECT_EQ(ReadBytes(path), "; kept\r\n[A]\nk=2\r\n[B]\r\nj=\xff");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(IniFileDisk, SaveThatCannotWriteNamesTheFullPath)
{
    TestFolder folder;
    WriteBytes(folder / "plain-file", "not a folder");
    // No one, root included, can create a file under a regular file.
    const std::string path = folder / "plain-file/tool.ini";
    // Starts without any text, so the Write below has to add both the section and the key, and
    // there is something to save.
    IniFile file;
    file.Write("A", "k", "1");
    try {
        file.Save(path);
        FAIL() << "saved under a regular file";
    } catch (const SettingsWriteError &error) {
        EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
    }
    EXPECT_EQ(ReadBytes(folder / "plain-file"), "not a folder");
}

TEST(IniFileDisk, SaveOverAFolderFailsAndLeavesIt)
{
    TestFolder folder;
    // A rename cannot put a regular file in the place of a folder, so the save gets as far as the
    // disk and fails there. The listing at the end shows that no temporary file is left over from
    // the attempt.
    std::filesystem::create_directory(folder / "tool.ini");
    WriteBytes(folder / "tool.ini/inside", "kept");
    EXPECT_THROW(IniFile::Parse("[A]\r\nk=1\r\n").Save(folder / "tool.ini"), SettingsWriteError);
    EXPECT_EQ(ReadBytes(folder / "tool.ini/inside"), "kept");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

} // namespace
