/*
 * Checks that the settings path is the executable's path with the extension of its file name
 * replaced by .ini, or with .ini added when it has none.
 */
#include "settings/settings_path.h"

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::settings;

namespace {

TEST(SettingsPath, ReplacesOrAddsTheExtension)
{
    // Only the last dot after the last separator counts: tool.old.exe becomes tool.old.ini, while
    // the dot in x.y/tool belongs to a folder and stays. A dot at the end is replaced, not
    // doubled.
    const std::pair<const char *, const char *> cases[] = {
        {"/opt/x/tool", "/opt/x/tool.ini"},
        {"/opt/x/tool.old", "/opt/x/tool.ini"},
        {"/opt/x/tool.old.exe", "/opt/x/tool.old.ini"},
        {"/opt/x.y/tool", "/opt/x.y/tool.ini"},
        {"/opt/x.y/tool.bin", "/opt/x.y/tool.ini"},
        {"/opt/build/tarvik-setting", "/opt/build/tarvik-setting.ini"},
        {"/opt/a b/tool.", "/opt/a b/tool.ini"},
        {"tool", "tool.ini"},
#ifndef _WIN32
        // Only "/" separates on Linux: "\" and ":" are ordinary characters of a name.
        {"/opt/x.y\\tool", "/opt/x.ini"},
        {"/opt/x.y:tool", "/opt/x.ini"},
#else
        {"D:\\Setup\\tool.exe", "D:\\Setup\\tool.ini"},
        {"D:\\Set.up\\tool", "D:\\Set.up\\tool.ini"},
        {"D:/Set.up/tool", "D:/Set.up/tool.ini"},
        {"D:tool", "D:tool.ini"},
#endif
    };
    for (const auto &[executable, expected] : cases) {
        EXPECT_EQ(SettingsPathFor(executable), expected) << executable;
    }
}

} // namespace
