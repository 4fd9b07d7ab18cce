/*
 * Runs StartupEntry against real files: entries are set and removed inside a fresh TestFolder, and
 * the bytes, mode and folder listing that result are compared with literal expectations. Failures
 * go through MessageOf, which turns a thrown StartupEntryError into its text so that the exact
 * wording is checked. Tests that need the system to refuse access take rights away with chmod or
 * mount a read-only file system in a forked child, and they skip or stop early where that has no
 * effect. The last test also hands each written entry to desktop-file-validate when it is
 * installed.
 */
#include "settings/startup_entry.h"

#include "owner_rights_only.h"
#include "settings/desktop_entry.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvik;
using namespace tarvik::settings;
using tarvik::testing::ReadBytes;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

// exec goes in exactly as given, so the caller passes the value already quoted. Because the whole
// file is spelled out, an extra line or a changed order fails the comparison too.
std::string ExpectedEntry(const std::string &exec)
{
    return "[Desktop Entry]\nType=Application\nName=Quillon\nExec=" + exec +
           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

// Error cannot be deduced from the argument, so each call names it. An exception of another type
// is not caught here and fails the test, while an action that throws nothing gives a marker text
// that matches no expected message.
template <typename Error> std::string MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.what();
    }
    return "<nothing thrown>";
}

TEST(StartupEntry, TheMachineWideAutostartFolderByDefault)
{
    EXPECT_EQ(StartupEntry().Location(), "/etc/xdg/autostart");
}

TEST(StartupEntry, SetWritesOrReplacesTheEntry)
{
    TestFolder folder;
    const StartupEntry entry(folder.path());
    // This path is three characters longer than the next one, so a second write that failed to cut
    // the old content would leave a visible tail.
    entry.Set("Quillon", "/opt/old place/tarvik-setting");
    entry.Set("Quillon", "/opt/tarvik/tarvik-setting");
    EXPECT_EQ(ReadBytes(folder / "Quillon.desktop"), ExpectedEntry("\"/opt/tarvik/tarvik-setting\""));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Quillon.desktop"});
    // Starting from zero makes a failed stat show up as mode 0 instead of a random value. The mask
    // below drops the file type bits that st_mode also carries.
    struct stat st {};
    ::stat((folder / "Quillon.desktop").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(StartupEntry, SetCreatesAMissingFolder)
{
    TestFolder folder;
    // Three levels are missing here, etc, xdg and autostart, so creating just the last one would
    // not be enough.
    StartupEntry(folder / "etc/xdg/autostart").Set("Quillon", "/opt/tool");
    EXPECT_TRUE(std::filesystem::exists(folder / "etc/xdg/autostart/Quillon.desktop"));
}

TEST(StartupEntry, SetThatCannotWriteRaisesTheRegistryError)
{
    TestFolder folder;
    WriteBytes(folder / "plain-file", "x");
    // The first two cases fail because of the location. The third has a usable folder and fails
    // because of the program path: the escape ends before the 't', which is no hex digit, so the
    // path holds the single byte 0x01.
    const std::pair<std::string, std::string> cases[] = {
        {folder / "plain-file/autostart", "/opt/tool"}, // no folder can stand under a regular file
        {folder / "plain-file", "/opt/tool"},           // the list is a regular file
        {folder.path(), "/opt/\x01tool"},               // a path no entry can hold
    };
    for (const auto &[location, program] : cases) {
        SCOPED_TRACE(location);
        EXPECT_EQ(MessageOf<StartupEntryError>([&] { StartupEntry(location).Set("Quillon", program); }),
                  "Failed to set data for 'Quillon'");
    }
    EXPECT_EQ(ReadBytes(folder / "plain-file"), "x");
    // The third case used this very folder, so the listing also shows that its refusal left no
    // partial entry behind.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"plain-file"});
}

TEST(StartupEntry, NamesThatWouldLeaveTheFolderAreRefused)
{
    TestFolder folder;
    std::filesystem::create_directory(folder / "autostart");
    // Joined to the autostart folder, "../victim" plus ".desktop" would lead to exactly this file,
    // so its content tells whether Set or Remove stepped outside.
    WriteBytes(folder / "victim.desktop", "kept");
    const StartupEntry entry(folder / "autostart");
    EXPECT_EQ(MessageOf<StartupEntryError>([&] { entry.Set("../victim", "/opt/tool"); }),
              "Failed to set data for '../victim'");
    EXPECT_NO_THROW(entry.Remove("../victim"));
    EXPECT_EQ(ReadBytes(folder / "victim.desktop"), "kept");
}

TEST(StartupEntry, RemoveDeletesOnlyTheEntry)
{
    TestFolder folder;
    const StartupEntry entry(folder.path());
    entry.Set("Quillon", "/opt/tool");
    WriteBytes(folder / "other.desktop", "kept");
    entry.Remove("Quillon");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"other.desktop"});
}

TEST(StartupEntry, RemoveIsSilentWithNothingToRemove)
{
    TestFolder folder;
    WriteBytes(folder / "plain-file", "x");
    // An empty folder, a missing one, a regular file, and a path that leads through a regular
    // file: in each of them there is no entry to delete.
    const std::string locations[] = {folder.path(), folder / "missing", folder / "plain-file",
                                     folder / "plain-file/autostart"};
    for (const std::string &location : locations) {
        EXPECT_NO_THROW(StartupEntry(location).Remove("Quillon")) << location;
    }
}

TEST(StartupEntry, RemoveIsSilentWithoutAnEntryWhateverTheRemovalSays)
{
    TestFolder folder;
    std::filesystem::create_directory(folder / "closed");
    std::filesystem::create_directory(folder / "read-only");
    ::chmod((folder / "closed").c_str(), 0);
    ::chmod((folder / "read-only").c_str(), 0555);
    // Declared after folder and so destroyed before it: the cleanup of the test folder runs once
    // this object is gone.
    const tarvik::test::OwnerRightsOnly ownerRights;
    struct stat st {};
    // Looking up "." inside the folder needs search permission on it. If that works despite mode
    // 0, the process bypasses file modes and the checks below would prove nothing.
    if (::stat((folder / "closed/.").c_str(), &st) == 0)
        GTEST_SKIP() << "file modes do not bind this process";
    // A folder that may not be searched (EACCES), one that may not be written, and a name too
    // long for the file system (ENAMETOOLONG).
    EXPECT_NO_THROW(StartupEntry(folder / "closed").Remove("Quillon"));
    EXPECT_NO_THROW(StartupEntry(folder / "read-only").Remove("Quillon"));
    EXPECT_NO_THROW(StartupEntry(folder.path()).Remove(std::string(300, 'q')));
}

TEST(StartupEntry, RemoveIsSilentWithoutAnEntryOnAReadOnlyFileSystem)
{
    TestFolder folder;
    std::filesystem::create_directory(folder / "autostart");
    // In a child with a mount namespace of its own, so that the read-only mount stays there.
    const pid_t pid = ::fork();
    // The child leaves through _exit, which runs no destructors, so it does not delete the folder
    // that the parent still uses.
    if (pid == 0) {
        // A mount namespace alone needs privileges. Without them, a new user namespace created
        // along with it can supply the rights to mount, where the system allows that.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        // The whole mount tree is made private first; on a shared tree the new mount could spread
        // back to the parent's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", (folder / "autostart").c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        // The mount really answers EROFS, before it looks for the entry.
        if (::unlink((folder / "autostart/Quillon.desktop").c_str()) == 0 || errno != EROFS)
            ::_exit(3);
        try {
            StartupEntry(folder / "autostart").Remove("Quillon");
        } catch (const StartupEntryError &) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 77 is the child's code for a setup that was not possible, kept apart from 1 and 3, which are
    // real failures.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported, 3: the mount did not refuse";
}

TEST(StartupEntry, RemoveThatCannotDeleteAnExistingEntryIsReported)
{
    TestFolder folder;
    // A non-empty folder under the entry's name exists and cannot be unlinked, even by root.
    std::filesystem::create_directories(folder / "Quillon.desktop/inside");
    EXPECT_EQ(MessageOf<StartupEntryError>([&] { StartupEntry(folder.path()).Remove("Quillon"); }),
              "Failed to delete data for 'Quillon'");
    EXPECT_TRUE(std::filesystem::exists(folder / "Quillon.desktop/inside"));

    // An entry in a folder the user may not write, as /etc/xdg/autostart for anyone but root.
    std::filesystem::create_directory(folder / "read-only");
    // The entry has to be written before the chmod below closes the folder to new files.
    StartupEntry(folder / "read-only").Set("Quillon", "/opt/tool");
    ::chmod((folder / "read-only").c_str(), 0555);
    const tarvik::test::OwnerRightsOnly ownerRights;
    // Without the restricted rights the removal could succeed, so the test ends here and counts on
    // its first half alone.
    if (!ownerRights.active())
        return;
    EXPECT_EQ(MessageOf<StartupEntryError>([&] { StartupEntry(folder / "read-only").Remove("Quillon"); }),
              "Failed to delete data for 'Quillon'");
    EXPECT_TRUE(std::filesystem::exists(folder / "read-only/Quillon.desktop"));
}

bool HaveValidator()
{
    return std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0;
}

// The validator's exit status and everything it printed.
std::pair<int, std::string> Validate(const std::string &file)
{
    std::string output;
    FILE *pipe = ::popen(("desktop-file-validate '" + file + "' 2>&1").c_str(), "r");
    std::array<char, 512> buffer{};
    // fgets takes at most 511 characters at a time, so a longer line arrives in pieces that are
    // joined again here.
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        output += buffer.data();
    const int status = ::pclose(pipe);
    // -1 stands for a validator that did not exit by itself, for example one ended by a signal,
    // and cannot be mistaken for an exit status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(StartupEntry, WrittenEntryPassesDesktopFileValidate)
{
    if (!HaveValidator())
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    // Each path holds something that a shell or the Exec key could treat specially: blanks,
    // quotes, $ and backquotes, backslashes, % codes, control characters, shell operators, bytes
    // beyond ASCII and a leading blank.
    const std::string paths[] = {
        "/opt/tarvik/tarvik-setting",
        "/opt/a b/tool",
        "/opt/\"quoted\" 'single'/tool",
        "/opt/$HOME/`id`/tool",
        "/opt/back\\slash/tool\\",
        "/opt/%f 100%/tool",
        "/opt/new\nline/tab\tcr\r",
        "/opt/; rm -rf / #&|<>~*?()",
        "/opt/\xc3\xbcml\xc3\xa4ut/\xe2\x82\xac",
        " /leading space",
    };
    TestFolder folder;
    const StartupEntry entry(folder.path());
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        entry.Set("Quillon", path);
        const auto [status, output] = Validate(folder / "Quillon.desktop");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, "");
        // The expectation uses DesktopExecValue itself, so this checks that Set writes that value
        // unchanged; whether the quoting is valid is judged by the validator above.
        EXPECT_EQ(ReadBytes(folder / "Quillon.desktop"), ExpectedEntry(DesktopExecValue(path)));
    }
}

} // namespace
