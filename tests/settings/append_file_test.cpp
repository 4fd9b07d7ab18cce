/*
 * Checks that a log is appended to or newly made as a regular file, that anything else at its path
 * is refused with a reason, and that a failed write is reported. open() returns the reason for a
 * refusal, or nothing on success; append() returns whether it worked, and lastError() holds the
 * cause. Cases that might hang or that change process limits run in a child, whose exit code
 * brings the verdict back: 0 for the expected outcome.
 */
#include "settings/append_file.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvik;
using namespace tarvik::settings;
using tarvik::testing::ReadBytes;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

// The child's exit code, or -1 when it did not end by itself within its alarm.
int ExitCodeInChild(const std::function<int()> &body)
{
    // The alarm's signal kills a child still waiting in open(). Such a child did not exit by
    // itself, so WIFEXITED is false and the caller gets -1.
    const int status = tarvik::testing::InChild([&] {
        ::alarm(5);
        return body();
    });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(AppendFile, AppendsToARegularFileAndMakesAMissingOne)
{
    TestFolder folder;
    WriteBytes(folder / "old.log", "first\n");
    for (const char *name : {"old.log", "new.log"}) {
        AppendFile log;
        ASSERT_FALSE(log.open(folder / name)) << name;
        EXPECT_TRUE(log.append("line\n"));
    }
    EXPECT_EQ(ReadBytes(folder / "old.log"), "first\nline\n");
    EXPECT_EQ(ReadBytes(folder / "new.log"), "line\n");
}

// What someone could put where a log goes: each is refused at once, and nothing it leads to is
// written. A named pipe without a reader would hold an ordinary open for ever.
TEST(AppendFile, RefusesALinkAPipeAndADeviceWithoutWaiting)
{
    TestFolder folder;
    WriteBytes(folder / "victim", "kept\n");
    std::filesystem::create_symlink(folder / "victim", folder / "link.log");
    // The target does not exist: an open that followed this link while allowed to create files
    // would make it, which the last check of the test would notice.
    std::filesystem::create_symlink(folder / "made-through-a-link", folder / "dangling.log");
    ASSERT_EQ(::mkfifo((folder / "pipe.log").c_str(), 0600), 0);
    // A hard link is a regular file in its own right, so its type cannot give it away; writing to
    // it would change the victim.
    std::filesystem::create_hard_link(folder / "victim", folder / "second-name.log");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder / "link.log", "is a symbolic link"},
        {folder / "dangling.log", "is a symbolic link"},
        {folder / "pipe.log", "is not a regular file"},
        {folder / "second-name.log", "has another name elsewhere (a hard link)"},
        {"/dev/full", "is not a regular file"},
        {folder.path(), "cannot be opened: Is a directory"},
    };
    for (const auto &c : cases) {
        const int code = ExitCodeInChild([&] {
            AppendFile log;
            const auto refusal = log.open(c.path);
            return refusal && *refusal == c.reason ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.path << (code < 0 ? ": the open did not return" : "");
    }
    EXPECT_EQ(ReadBytes(folder / "victim"), "kept\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "made-through-a-link"));
}

TEST(AppendFile, AFullDiskIsAFailureWithItsCause)
{
    TestFolder folder;
    const std::string path = folder / "run.log";
    const int code = ExitCodeInChild([&] {
        // By default the signal for exceeding the file size limit kills the process; ignored, it
        // lets the write fail with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit of 4096 bytes takes half of the 8192 appended below. A first write may thus
        // succeed in part, and append() must still report failure. The lowered limit ends with the
        // child.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        AppendFile log;
        if (log.open(path))
            return 2;
        return !log.append(std::string(8192, 'x')) && !log.lastError().empty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}
