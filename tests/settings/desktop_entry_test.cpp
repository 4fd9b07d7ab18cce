/*
 * Checks that a program's path, written as the Exec value of a desktop entry, reads back as
 * exactly one argument equal to that path. Hand-written pairs pin the exact text; further paths
 * make the round trip through DesktopExecValue and then ParseExec, which undoes the string escapes
 * with UnescapeString before it looks at quotes. Paths and names that an entry cannot hold must
 * throw std::invalid_argument.
 */
#include "settings/desktop_entry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace tarvik;
using namespace tarvik::settings;

namespace {

// A reader of the Exec key as the Desktop Entry format defines it, independent of the writer:
// first the escapes of string values, then quoting and field codes. Anything the format calls
// invalid throws, so a value that merely happens to work in one launcher fails here.
std::string UnescapeString(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // Moves on to the letter after the backslash; a value that ends here has an escape with
        // nothing to escape.
        if (++i == value.size())
            throw std::runtime_error("backslash at the end");
        switch (value[i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: throw std::runtime_error("unknown string escape");
        }
    }
    return out;
}

std::vector<std::string> ParseExec(std::string_view value)
{
    // The order matters, because a backslash meant for the quoting is itself escaped in the file:
    // \\$HOME becomes \$HOME here and $HOME in the quoted branch below.
    const std::string exec = UnescapeString(value);
    const std::string_view reserved = "\t\n\"'\\><~|&;$*?#()`";
    std::vector<std::string> args;
    std::string current;
    // Tells an empty argument from none: a pair of quotes with nothing between them yields one
    // empty string, while several spaces in a row yield nothing.
    bool inArg = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ') {
            if (inArg)
                args.push_back(current);
            current.clear();
            inArg = false;
        } else if (c == '"') {
            inArg = true;
            // Ends only at the closing quote or by throwing. The outer loop then steps past that
            // quote, and text directly after it would join the same argument.
            for (++i;; ++i) {
                if (i == exec.size())
                    throw std::runtime_error("quote not closed");
                if (exec[i] == '"')
                    break;
                if (exec[i] == '\\') {
                    // Only a double quote, a backtick, a dollar sign or a backslash may follow a
                    // backslash here. The index now stands on that character, which is added below
                    // without its backslash.
                    if (++i == exec.size() ||
                        std::string_view("\"`$\\").find(exec[i]) == std::string_view::npos)
                        throw std::runtime_error("invalid escape inside quotes");
                } else if (exec[i] == '%') {
                    // A doubled percent sign leaves the index on the second one, so 100%% yields
                    // 100%. A single one would start a field code, which a launcher replaces.
                    if (++i == exec.size() || exec[i] != '%')
                        throw std::runtime_error("field code inside quotes");
                }
                current += exec[i];
            }
        } else if (c == '%') {
            if (++i == exec.size() || exec[i] != '%')
                throw std::runtime_error("field code");
            current += '%';
            inArg = true;
        } else if (reserved.find(c) != std::string_view::npos) {
            throw std::runtime_error("reserved character outside quotes");
        } else {
            current += c;
            inArg = true;
        }
    }
    // The last argument has no space after it to finish it.
    if (inArg)
        args.push_back(current);
    return args;
}

// Backslashes show both levels at work: the single one in /opt/a\b is doubled for the quoting and
// each of the two again for the string value, which makes four.
TEST(DesktopExec, HandDerivedValues)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/opt/tarvik/tarvik-setting", R"("/opt/tarvik/tarvik-setting")"},
        {"/opt/a b/tool", R"("/opt/a b/tool")"},
        {"/opt/$HOME/tool", R"("/opt/\\$HOME/tool")"},
        {"/opt/a\\b/tool", R"("/opt/a\\\\b/tool")"},
        {"/opt/a\"b/tool", R"("/opt/a\\"b/tool")"},
        {"/opt/a`b/tool", R"("/opt/a\\`b/tool")"},
        {"/opt/100%/tool", R"("/opt/100%%/tool")"},
        {"/opt/%f/tool", R"("/opt/%%f/tool")"},
        {"/opt/a\nb\tc\rd", R"("/opt/a\nb\tc\rd")"},
        {"/opt/it's;(x)|y&z<>~*?#", R"("/opt/it's;(x)|y&z<>~*?#")"},
    };
    for (const auto &[path, expected] : cases) {
        EXPECT_EQ(DesktopExecValue(path), expected) << path;
    }
}

TEST(DesktopExec, AnyPathStartsExactlyThatProgram)
{
    const std::string paths[] = {
        "/opt/tarvik/tarvik-setting",
        "/opt/a b/tool",
        " /leading space",
        "/trailing space ",
        "/opt/\"quoted\"/tool",
        "/opt/'single'/tool",
        "/opt/$HOME/$(reboot)/${x}",
        "/opt/`reboot`/tool",
        "/opt/back\\slash\\\\double\\",
        "/opt/\\$ \\\" \\` \\%",
        "/opt/%f %u %% %/tool%",
        "/opt/new\nline/tab\tcr\r/tool",
        "/opt/; rm -rf / #/tool",
        "/opt/a&b|c<d>e~f*g?h#i(j)k/tool",
        "/opt/\xc3\xbcml\xc3\xa4ut/\xe2\x82\xac/\xf0\x9f\x94\xa7",
        "relative/tool",
    };
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        const std::string value = DesktopExecValue(path);
        // A raw line break would end the Exec line, and the rest of the path would be read as a
        // line of its own.
        EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
        // Comparing with a list of one also catches a path split at its spaces, which would come
        // back as several arguments.
        EXPECT_EQ(ParseExec(value), std::vector<std::string>{path});
    }
}

TEST(DesktopExec, RefusesWhatNoEntryCanHold)
{
    // The first path needs its length, or the zero byte would cut it short. Next come control
    // characters without an escape of their own, then bytes that are not valid UTF-8: one that
    // never occurs, a sequence cut off, an overlong slash and a surrogate.
    const std::string refused[] = {
        std::string("/opt/a\0b", 8),
        "/opt/\x01",
        "/opt/\x1b[31m",
        "/opt/\x7f",
        "/opt/\xff",
        "/opt/\xc3",
        "/opt/\xc0\xaf",
        "/opt/\xed\xa0\x80",
    };
    for (const std::string &path : refused) {
        EXPECT_THROW(DesktopExecValue(path), std::invalid_argument) << path;
    }
}

TEST(DesktopExec, WholeEntry)
{
    EXPECT_EQ(AutostartEntryText("Quillon", "/opt/a b/tool"), "[Desktop Entry]\n"
                                                              "Type=Application\n"
                                                              "Name=Quillon\n"
                                                              "Exec=\"/opt/a b/tool\"\n"
                                                              "Terminal=false\n"
                                                              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_THROW(AutostartEntryText("", "/opt/tool"), std::invalid_argument);
    // A line break in the name is refused, not escaped as in a path.
    EXPECT_THROW(AutostartEntryText("Quil\nlon", "/opt/tool"), std::invalid_argument);
}

} // namespace
