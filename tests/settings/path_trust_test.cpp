/*
 * Checks which paths a process running as root accepts and which it refuses. Each table case
 * builds a small tree of files, folders and links in a new test folder and returns the path to
 * judge. The loop passes that path to UntrustedPathReason for user id 0 and looks for a fragment
 * of the expected reason in the answer. Separate tests cover another user id, the full text of the
 * thrown error and a path relative to the current folder. Whatever depends on root's ownership, or
 * on giving files away, is skipped for other users.
 */
#include "settings/path_trust.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tarvik;
using namespace tarvik::settings;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

// Another user's id, for files and links made to belong to someone else.
constexpr uid_t kOtherUser = 1001;

// The tree is built by a function instead of being described by data, because the cases mix modes,
// owners, hard links and symbolic links.
struct TrustCase {
    const char *name;
    // Makes what the case needs in the folder and returns the path judged.
    std::function<std::string(const TestFolder &)> prepare;
    // A part of the reason, or nothing when the path is safe.
    std::optional<std::string> reason;
};

// Each case gets a folder of its own, so names such as shared and tool.ini can be used again
// without meeting what an earlier case left there.
std::vector<TrustCase> TrustCases()
{
    return {
        {"a file in a folder only root may write",
         [](const TestFolder &folder) {
             WriteBytes(folder / "tool.ini", "x");
             return folder / "tool.ini";
         },
         std::nullopt},
        {"a file not made yet", [](const TestFolder &folder) { return folder / "new.ini"; }, std::nullopt},
        {"a file in a group-writable folder",
         [](const TestFolder &folder) {
             // The umask cuts the mode of a newly created folder, so the mode is set afterwards
             // with chmod. The setgid digit is part of it, and the reason is expected to show all
             // four digits, 2775.
             std::filesystem::create_directory(folder / "shared");
             ::chmod((folder / "shared").c_str(), 02775);
             WriteBytes(folder / "shared/tool.ini", "x");
             return folder / "shared/tool.ini";
         },
         "a folder that others may write (mode 2775)"},
        {"a new file in a world-writable folder",
         [](const TestFolder &folder) {
             // new.ini is never created: the folder alone must cause the refusal, as anyone could
             // put a file of that name there first.
             std::filesystem::create_directory(folder / "open");
             ::chmod((folder / "open").c_str(), 0777);
             return folder / "open/new.ini";
         },
         "a folder that others may write (mode 0777)"},
        {"a file deeper under a group-writable folder",
         [](const TestFolder &folder) {
             // The group may write the grandparent, not necessarily the parent. With a umask of
             // 022 the inner folder is 0755, so a check of the direct parent alone would accept
             // the path. The reason must name shared itself.
             std::filesystem::create_directories(folder / "shared/inner");
             ::chmod((folder / "shared").c_str(), 0775);
             return folder / "shared/inner/tool.ini";
         },
         "shared, a folder that others may write"},
        {"a sticky folder such as /tmp",
         [](const TestFolder &folder) {
             // In a sticky folder users cannot rename or remove each other's entries, so 01777 is
             // accepted where 0777 is refused.
             std::filesystem::create_directory(folder / "sticky");
             ::chmod((folder / "sticky").c_str(), 01777);
             return folder / "sticky/new.ini";
         },
         std::nullopt},
        {"a folder owned by another user",
         [](const TestFolder &folder) {
             std::filesystem::create_directory(folder / "theirs");
             // A chown that failed quietly would leave root's folder in place and the case would
             // test something else, so it throws and fails the test.
             if (::chown((folder / "theirs").c_str(), kOtherUser, kOtherUser) != 0)
                 throw std::runtime_error("chown");
             return folder / "theirs/tool.ini";
         },
         "a folder owned by user 1001"},
        {"a file owned by another user",
         [](const TestFolder &folder) {
             // The folder stays root's and only the file changes hands; its owner could rewrite
             // the content at any time.
             WriteBytes(folder / "tool.ini", "x");
             if (::chown((folder / "tool.ini").c_str(), kOtherUser, kOtherUser) != 0)
                 throw std::runtime_error("chown");
             return folder / "tool.ini";
         },
         "is owned by user 1001"},
        {"root's file that everyone may write",
         [](const TestFolder &folder) {
             WriteBytes(folder / "tool.ini", "x");
             ::chmod((folder / "tool.ini").c_str(), 0666);
             return folder / "tool.ini";
         },
         "may be written by others (mode 0666)"},
        {"root's file with a second name",
         [](const TestFolder &folder) {
             // Both names lead to the same file, so writing to tool.log would change shadow too.
             WriteBytes(folder / "shadow", "x");
             std::filesystem::create_hard_link(folder / "shadow", folder / "tool.log");
             return folder / "tool.log";
         },
         "has another name elsewhere (a hard link)"},
        {"a link another user owns",
         [](const TestFolder &folder) {
             WriteBytes(folder / "real.ini", "x");
             std::filesystem::create_symlink(folder / "real.ini", folder / "tool.ini");
             // lchown changes the link itself. Plain chown would follow it and give away real.ini,
             // leaving the link with root.
             if (::lchown((folder / "tool.ini").c_str(), kOtherUser, kOtherUser) != 0)
                 throw std::runtime_error("lchown");
             return folder / "tool.ini";
         },
         "a symbolic link owned by user 1001"},
        {"root's link into a group-writable folder",
         [](const TestFolder &folder) {
             std::filesystem::create_directory(folder / "shared");
             ::chmod((folder / "shared").c_str(), 02775);
             // The target is relative, so it counts from the folder that holds the link. Nothing
             // exists at shared/tool.ini, so the refusal has to come from the folders on the way
             // to the target.
             std::filesystem::create_symlink("shared/tool.ini", folder / "tool.ini");
             return folder / "tool.ini";
         },
         "a folder that others may write"},
        {"root's relative link to a safe file",
         [](const TestFolder &folder) {
             std::filesystem::create_directory(folder / "real");
             WriteBytes(folder / "real/tool.ini", "x");
             // The single dot in the target must be passed over while the rest is followed, which
             // leads to real/tool.ini.
             std::filesystem::create_symlink("real/./tool.ini", folder / "tool.ini");
             return folder / "tool.ini";
         },
         std::nullopt},
        {"a link loop",
         [](const TestFolder &folder) {
             // A link may be made before its target exists. Here a leads to b and b back to a, so
             // following them ends only by a limit on the number of links.
             std::filesystem::create_symlink("b", folder / "a");
             std::filesystem::create_symlink("a", folder / "b");
             return folder / "a";
         },
         "too many symbolic links"},
    };
}

} // namespace

// The folders and links are judged as root would: the process must be root to give files away,
// and the test folder must belong to root (it does under /tmp when root made it).
TEST(PathTrust, RootRefusesWhatOthersCouldSteerAndNamesWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make files that belong to another user";
    for (const TrustCase &c : TrustCases()) {
        TestFolder folder;
        const std::string path = c.prepare(folder);
        const std::optional<std::string> reason = UntrustedPathReason(path, 0);
        // No expected reason means the path must be accepted. The continue keeps an empty c.reason
        // away from the last check, which dereferences it.
        if (!c.reason) {
            EXPECT_FALSE(reason) << c.name << ": " << reason.value_or("");
            continue;
        }
        ASSERT_TRUE(reason) << c.name;
        EXPECT_NE(reason->find(*c.reason), std::string::npos) << c.name << ": " << *reason;
    }
}

// The same group-writable folder gives no reason for user 1000 and a refusal for user 0. The table
// compares fragments; here the whole message is compared, including both paths and the mode.
TEST(PathTrust, OtherUsersAreNotJudgedAndTheErrorNamesThePath)
{
    TestFolder folder;
    std::filesystem::create_directory(folder / "shared");
    ::chmod((folder / "shared").c_str(), 02775);
    EXPECT_FALSE(UntrustedPathReason(folder / "shared/tool.ini", 1000));
    if (::geteuid() != 0)
        GTEST_SKIP() << "the rest judges a root-owned folder";
    try {
        RequireTrustedPath(folder / "shared/tool.ini", 0);
        FAIL() << "a group-writable folder was trusted";
    } catch (const UntrustedPathError &error) {
        EXPECT_EQ(std::string(error.what()), "Not using " + (folder / "shared/tool.ini") +
                                                 " while running as root: it is under " + (folder / "shared") +
                                                 ", a folder that others may write (mode 2775)");
    }
}

TEST(PathTrust, ARelativePathIsJudgedFromTheCurrentFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "judges a root-owned folder";
    TestFolder folder;
    std::filesystem::create_directory(folder / "shared");
    ::chmod((folder / "shared").c_str(), 02775);
    // The current folder belongs to the whole process, so both answers are taken first and the old
    // folder is restored before any expectation. The file directly in the test folder passes, and
    // the one under shared does not.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const auto here = UntrustedPathReason("tool.ini", 0);
    const auto below = UntrustedPathReason("shared/tool.ini", 0);
    std::filesystem::current_path(before);
    EXPECT_FALSE(here) << here.value_or("");
    EXPECT_TRUE(below);
}
