// The settings file as the tool reads it, against what the Windows profile functions read from
// the same bytes: GetPrivateProfileStringA is the judge of every rule the INI reader keeps.
#include "settings/ini_file.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace tarvik;
using namespace tarvik::settings;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

// A text no file holds, so a missing key shows as this default.
const char kMissing[] = "\x01missing\x01";

std::optional<std::string> ProfileRead(const std::string &path, const std::string &section, const std::string &key)
{
    std::vector<char> buffer(IniFile::kMaxValueLength + 1 + 16, '\0');
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing, buffer.data(),
                                                  static_cast<DWORD>(IniFile::kMaxValueLength + 1), path.c_str());
    const std::string value(buffer.data(), length);
    if (value == kMissing)
        return std::nullopt;
    return value;
}

struct ReadCase {
    const char *what;
    std::string content;
    const char *section;
    const char *key;
    // Wine's profile functions read the default here while the tool reads a value; which of the
    // two Windows reads is not proven on this machine, so the case pins both as they are.
    bool wineReadsTheDefault = false;
};

void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.what;
}

std::vector<ReadCase> ReadCases()
{
    const std::string longValue(3000, 'v');
    return {
        {"plain", "[Com port]\r\nName=COM3\r\n", "Com port", "Name"},
        {"names in another case", "[COM PORT]\r\ntimeout=5\r\n", "Com port", "Timeout"},
        {"blanks around names and value", "  [ Com port ]  \r\n  Name  =  COM4  \r\n", "Com port", "Name"},
        {"tabs around the value", "[A]\r\nk=\tx y\t\r\n", "A", "k"},
        {"double quotes", "[A]\r\nk=\" spaced \"\r\n", "A", "k"},
        {"single quotes", "[A]\r\nk=' spaced '\r\n", "A", "k"},
        {"unmatched quotes", "[A]\r\nk=\"open\r\n", "A", "k"},
        {"mixed quotes", "[A]\r\nk=\"mixed'\r\n", "A", "k"},
        {"quotes inside", "[A]\r\nk=a \"b\" c\r\n", "A", "k"},
        {"one quote alone", "[A]\r\nk=\"\r\n", "A", "k"},
        {"empty value", "[Com port]\r\nSpeed=\r\n", "Com port", "Speed"},
        {"blank value", "[Com port]\r\nSpeed=   \r\n", "Com port", "Speed"},
        {"missing key", "[Com port]\r\nName=COM3\r\n", "Com port", "Speed"},
        {"missing section", "[Com port]\r\nName=COM3\r\n", "Note", "First"},
        {"key before any section", "Name=COM3\r\n[Com port]\r\n", "Com port", "Name"},
        {"first of two sections", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n[a]\r\nk=3\r\n", "A", "k"},
        {"first of two keys", "[A]\r\nk=1\r\nK=2\r\n", "A", "k"},
        {"key only in the repeated section", "[A]\r\nx=1\r\n[B]\r\n[A]\r\nk=2\r\n", "A", "k"},
        {"comment line", "[A]\r\n;k=1\r\nk=2\r\n", "A", "k"},
        // Wine takes a line without "=" for the key with no value, hiding the later "k=2".
        {"line without equals", "[A]\r\nk\r\nk=2\r\n", "A", "k", true},
        {"second equals is value", "[A]\r\nk=a=b\r\n", "A", "k"},
        {"text after the closing bracket", "[A] trailing\r\nk=1\r\n", "A", "k"},
        {"LF line ends", "[A]\nk=1\nj=2\n", "A", "j"},
        {"no line break at the end", "[A]\r\nk=last", "A", "k"},
        {"CR alone ends a line", "[A]\rk=1\rj=2\r", "A", "j"},
        {"value of 2047 bytes", "[A]\r\nk=" + longValue.substr(0, 2047) + "\r\n", "A", "k"},
        {"value beyond 2047 bytes", "[A]\r\nk=" + longValue + "\r\n", "A", "k"},
        {"quoted value beyond 2047 bytes", "[A]\r\nk=\"" + longValue + "\"\r\n", "A", "k"},
        {"Screen kept among others", "[Ostrel]\r\nScreen=1\r\nStartup=0\r\n", "Ostrel", "Screen"},
    };
}

class ProfileOracle : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileOracle, TheToolReadsWhatTheProfileFunctionsRead)
{
    const ReadCase &c = GetParam();
    TestFolder folder;
    const std::string path = folder.path() + "\\tool.ini";
    WriteBytes(path, c.content);
    if (c.wineReadsTheDefault) {
        EXPECT_EQ(ProfileRead(path, c.section, c.key), std::nullopt) << c.what;
        EXPECT_NE(IniFile::Load(path).Read(c.section, c.key), std::nullopt) << c.what;
        return;
    }
    EXPECT_EQ(IniFile::Load(path).Read(c.section, c.key), ProfileRead(path, c.section, c.key)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileOracle, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<ReadCase> &info) {
                             std::string name = info.param.what;
                             for (char &c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// Every value the tool writes, the profile functions read back as written.
TEST(ProfileOracleWrite, WhatTheToolWritesTheProfileFunctionsReadBack)
{
    const std::vector<std::string> values = {
        "COM3",     "",          "  leading blanks", "trailing blanks  ", "\"quoted\"", "'single'",
        "\"half",   "a=b",       "; not a comment",  "[not a section]",   "\tTab",      "x\"y'z",
        "-32768",   "/dev/ttyUSB0",
    };
    TestFolder folder;
    const std::string path = folder.path() + "\\tool.ini";
    WriteBytes(path, "[Printer]\r\nPort=LPT1\r\n\r\n[Com port]\r\nName=COM1\r\n");
    IniFile file = IniFile::Load(path);
    for (std::size_t i = 0; i < values.size(); ++i)
        file.Write("Com port", "Key" + std::to_string(i), values[i]);
    file.Write("Calibration", "Zero", "1234");
    file.Save(path);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(ProfileRead(path, "Com port", "Key" + std::to_string(i)), values[i]) << "value " << i;
    EXPECT_EQ(ProfileRead(path, "Calibration", "Zero"), "1234");
    EXPECT_EQ(ProfileRead(path, "Printer", "Port"), "LPT1");
    EXPECT_EQ(ProfileRead(path, "Com port", "Name"), "COM1");
}

} // namespace
