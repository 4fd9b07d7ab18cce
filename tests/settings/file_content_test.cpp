#include "settings/file_content.h"
#include "settings/ini_file.h"

#include "owner_rights_only.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tarvik;
using tarvik::testing::ReadBytes;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

// Runs body in a child process and returns its wait status; the child ends with body's result
// as its exit code, so that a limit or a kill there never touches the test runner.
int InChild(const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Files larger than limit cannot be written by this process, as on a full disk; writing past it
// fails with EFBIG instead of raising SIGXFSZ.
void LimitFileSize(rlim_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
}

ino_t InodeOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// True when this thread may not write the file: the mode binds it.
bool ModeBinds(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    ::close(fd);
    return false;
}

// True when this thread may not add a file to the folder.
bool FolderModeBinds(const std::string &folder)
{
    const std::string probe = folder + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
}

const std::string kOld = "[Com port]\r\nName=COM7\r\nScreen=1\r\n";

TEST(ReplaceFile, ReplacesTheFileByRenameAndLeavesNoTemporaryFile)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    const ino_t before = InodeOf(path);
    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_NE(InodeOf(path), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(ReplaceFile, KeepsTheOldFilesPermissions)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(ReplaceFile, NewFileGetsTheUsualModeNotAPrivateOne)
{
    TestFolder folder;
    const mode_t old = ::umask(022);
    const bool written = ReplaceFileContent(folder / "tool.ini", "new");
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(folder / "tool.ini"), 0644u);
}

TEST(ReplaceFile, FollowsASymbolicLinkAndKeepsIt)
{
    TestFolder folder;
    std::filesystem::create_directory(folder / "real");
    WriteBytes(folder / "real/tool.ini", kOld);
    std::filesystem::create_symlink(folder / "real/tool.ini", folder / "tool.ini");
    ASSERT_TRUE(ReplaceFileContent(folder / "tool.ini", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "tool.ini"));
    EXPECT_EQ(ReadBytes(folder / "real/tool.ini"), "new");
}

TEST(ReplaceFile, FailureAtTheLastMomentLeavesTheOldFileAndNoTemporaryFile)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    ReplaceFileHooks hooks;
    bool tempSeen = false;
    hooks.beforeRename = [&] {
        tempSeen = folder.Entries().size() == 2;
        return false;
    };
    EXPECT_FALSE(ReplaceFileContent(path, "new", hooks));
    EXPECT_TRUE(tempSeen);
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(ReplaceFile, FullDiskLeavesTheOldFile)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    const std::string big(64 * 1024, 'x');
    const int status = InChild([&] {
        LimitFileSize(4096);
        try {
            IniFile::Parse("[A]\r\nk=" + big + "\r\n").Save(path);
        } catch (const SettingsWriteError &error) {
            return std::string(error.what()) == "Unable to write to " + path ? 0 : 2;
        }
        return 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved, 2: another message";
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(ReplaceFile, WritesInPlaceWhenTheFolderTakesNoNewFile)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld + kOld);
    const ino_t before = InodeOf(path);
    ReplaceFileHooks hooks;
    hooks.refuseTempFile = [] { return true; };
    ASSERT_TRUE(ReplaceFileContent(path, "shorter", hooks));
    EXPECT_EQ(ReadBytes(path), "shorter");
    EXPECT_EQ(InodeOf(path), before);
}

TEST(ReplaceFile, WritesInPlaceWhenNoTemporaryNameFitsBesideTheFile)
{
    // The name fits the file system's limit of 255 bytes, a longer name beside it does not.
    TestFolder folder;
    const std::string path = folder / (std::string(250, 'n') + ".ini");
    WriteBytes(path, kOld);
    const ino_t before = InodeOf(path);
    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(InodeOf(path), before);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(ReplaceFile, WritesInPlaceInAReadOnlyFolder)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    ::chmod(folder.path().c_str(), 0555);
    const tarvik::test::OwnerRightsOnly ownerRights;
    if (!FolderModeBinds(folder.path()))
        GTEST_SKIP() << "file modes do not bind this process";
    EXPECT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
}

TEST(ReplaceFile, AReadOnlyFileInAWritableFolderIsRefusedAndKept)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    ::chmod(path.c_str(), 0444);
    const ino_t before = InodeOf(path);
    const tarvik::test::OwnerRightsOnly ownerRights;
    if (!ModeBinds(path))
        GTEST_SKIP() << "file modes do not bind this process";

    EXPECT_FALSE(ReplaceFileContent(path, "new"));
    ReplaceFileHooks hooks;
    hooks.refuseTempFile = [] { return true; };
    EXPECT_FALSE(ReplaceFileContent(path, "new", hooks));
    try {
        IniFile::Parse("[A]\r\nk=1\r\n").Save(path);
        ADD_FAILURE() << "saved over a read-only file";
    } catch (const SettingsWriteError &error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(InodeOf(path), before);
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(ReplaceFile, AReadOnlyFileBehindALinkIsRefusedAndTheLinkKept)
{
    TestFolder folder;
    std::filesystem::create_directory(folder / "real");
    WriteBytes(folder / "real/tool.ini", kOld);
    ::chmod((folder / "real/tool.ini").c_str(), 0444);
    std::filesystem::create_symlink(folder / "real/tool.ini", folder / "tool.ini");
    const tarvik::test::OwnerRightsOnly ownerRights;
    if (!ModeBinds(folder / "real/tool.ini"))
        GTEST_SKIP() << "file modes do not bind this process";

    EXPECT_FALSE(ReplaceFileContent(folder / "tool.ini", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "tool.ini"));
    EXPECT_EQ(ReadBytes(folder / "real/tool.ini"), kOld);
}

TEST(ReplaceFile, FailedWriteInPlacePutsTheOldContentBack)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    const std::string big(64 * 1024, 'x');
    const int status = InChild([&] {
        LimitFileSize(4096);
        ReplaceFileHooks hooks;
        hooks.refuseTempFile = [] { return true; };
        return ReplaceFileContent(path, big, hooks) ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), kOld);
}

TEST(ReplaceFile, NoFileAndNoFolderToTakeOneFails)
{
    TestFolder folder;
    WriteBytes(folder / "plain-file", "x");
    EXPECT_FALSE(ReplaceFileContent(folder / "plain-file/tool.ini", "new"));
    ReplaceFileHooks hooks;
    hooks.refuseTempFile = [] { return true; };
    EXPECT_FALSE(ReplaceFileContent(folder / "missing.ini", "new", hooks));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.ini"));
}

TEST(ReadFile, OnlyARegularFileIsRead)
{
    TestFolder folder;
    const std::string pipe = folder / "tool.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // In a child with an alarm, so that an open waiting for a writer fails the test instead of
    // stopping it.
    const int status = InChild([&] {
        ::alarm(5);
        return ReadFileContent(pipe) ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "reading a named pipe did not return";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(ReadFileContent("/dev/null"));
    EXPECT_FALSE(ReadFileContent(folder.path()));
}

TEST(ReplaceFile, KilledBeforeTheRenameLeavesTheOldFileWhole)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    const int status = InChild([&] {
        ReplaceFileHooks hooks;
        hooks.beforeRename = [] {
            ::raise(SIGKILL);
            return true;
        };
        ReplaceFileContent(path, "[Com port]\r\nName=COM9\r\n", hooks);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(ReadBytes(path), kOld);
}

TEST(ReplaceFile, KilledAtAnyMomentLeavesOneWholeVersion)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    // Large enough that a save takes a while, different in every byte so a mixture would show.
    const std::string first(256 * 1024, 'a');
    const std::string second(200 * 1024, 'b');
    WriteBytes(path, first);
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0;; ++i)
                ReplaceFileContent(path, i % 2 ? first : second);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const auto content = ReadBytes(path);
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": " << content.value_or("<missing>").size();
    }
}

} // namespace
