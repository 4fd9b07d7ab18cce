/*
 * Checks replacing, reading and creating of files against a real file system, with each test
 * working in a TestFolder of its own. A test plants some state, makes the call, then looks at what
 * is on disk: the bytes, the inode, the mode and the folder's listing, since a true or false alone
 * would not show which way a save went. ReplaceFileHooks steer a save, either by refusing the
 * temporary file, which forces the write in place, or by stepping in just before the rename. Steps
 * that lower a process limit, drop root, may hang or end in a kill run in a child process, and its
 * wait status brings the result back.
 */
#include "settings/file_content.h"
#include "settings/ini_file.h"

#include "owner_rights_only.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tarvik;
using namespace tarvik::settings;
using tarvik::testing::InChild;
using tarvik::testing::ReadBytes;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

// Files larger than limit cannot be written by this process, as on a full disk; writing past it
// fails with EFBIG instead of raising SIGXFSZ.
void LimitFileSize(rlim_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit go down, and a process without privileges cannot raise the
    // hard one again. Callers therefore run this inside InChild, so that the test process keeps
    // its own limit.
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
}

// Tells a rename from a write in place: the new file exists beside the old one before the rename,
// so the two cannot share an inode number, while a write in place keeps the number. The struct
// starts zeroed, so a failed stat gives 0.
ino_t InodeOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: a regular file's
// 0100640 becomes 0640, and a set-id bit left on by mistake would still show.
mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// True when this thread may not write the file: the mode binds it.
bool ModeBinds(const std::string &path)
{
    // Opened without O_TRUNC or O_CREAT, so asking the question changes neither the content nor
    // the folder.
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
    // O_EXCL makes the open succeed only if this call made the file, so the unlink below cannot
    // remove something that stood there before.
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
    // A temporary file left behind would show up as a second entry.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

// 0640 is chosen because it is neither the 0600 of a private file nor the 0644 a new file gets
// under the common umask 022, so it can only have come from the old file.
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
    // The umask belongs to the whole process. It is fixed here so that 0666 & ~022 gives 0644 on
    // every machine, and it is put back before the first ASSERT, which could leave the test early.
    const mode_t old = ::umask(022);
    const bool written = ReplaceFileContent(folder / "tool.ini", "new");
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(folder / "tool.ini"), 0644u);
}

// A link someone planted where the file goes must not aim the write at another file: the new file
// takes the link's place, and what the link pointed to (or would have made) stays as it was.
TEST(ReplaceFile, ALinkAtThePathIsReplacedAndWhatItPointsToIsUntouched)
{
    TestFolder folder;
    std::filesystem::create_directory(folder / "victim");
    WriteBytes(folder / "victim/.bashrc", kOld);
    ::chmod((folder / "victim/.bashrc").c_str(), 0600);
    std::filesystem::create_symlink(folder / "victim/.bashrc", folder / "tool.ini");
    // The target of this link does not exist, so a write that followed the link would create it.
    // The first link covers the other case, a target that would be overwritten.
    std::filesystem::create_symlink(folder / "victim/made-by-the-write", folder / "dangling.ini");

    ASSERT_TRUE(ReplaceFileContent(folder / "tool.ini", "new"));
    ASSERT_TRUE(ReplaceFileContent(folder / "dangling.ini", "new"));
    for (const char *name : {"tool.ini", "dangling.ini"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(folder / name)) << name;
        EXPECT_EQ(ReadBytes(folder / name), "new") << name;
    }
    EXPECT_EQ(ReadBytes(folder / "victim/.bashrc"), kOld);
    EXPECT_EQ(ModeOf(folder / "victim/.bashrc"), 0600u);
    EXPECT_FALSE(std::filesystem::exists(folder / "victim/made-by-the-write"));
}

// Where no temporary file can be made, the file is written in place: never through a link, a
// second name of another file, or a named pipe (which would hold the open).
TEST(ReplaceFile, InPlaceWriteGoesThroughNoLinkNoSecondNameAndNoPipe)
{
    // One thing to put at the path before the save. The victim is the file that must keep its
    // bytes; the pipe has no use for it and ignores the argument.
    struct Plant {
        const char *name;
        std::function<void(const std::string &path, const std::string &victim)> make;
    };
    const std::vector<Plant> plants = {
        {"symbolic link", [](const std::string &path, const std::string &victim) {
             std::filesystem::create_symlink(victim, path);
         }},
        {"hard link", [](const std::string &path, const std::string &victim) {
             std::filesystem::create_hard_link(victim, path);
         }},
        {"named pipe", [](const std::string &path, const std::string &) { ::mkfifo(path.c_str(), 0666); }},
    };
    for (const Plant &plant : plants) {
        TestFolder folder;
        const std::string victim = folder / "victim";
        WriteBytes(victim, kOld);
        const std::string path = folder / "tool.ini";
        plant.make(path, victim);
        // If the save hangs on the pipe, SIGALRM ends the child after five seconds. WIFEXITED is
        // then false, and the message names the plant instead of the whole run standing still.
        const int status = InChild([&] {
            ::alarm(5);
            ReplaceFileHooks hooks;
            // Without this hook a rename would simply take the place of whatever is at the path.
            // Refusing the temporary file makes the write in place meet the plant itself.
            hooks.refuseTempFile = [] { return true; };
            return ReplaceFileContent(path, "new", hooks) ? 1 : 0;
        });
        ASSERT_TRUE(WIFEXITED(status)) << plant.name << ": the write did not return";
        EXPECT_EQ(WEXITSTATUS(status), 0) << plant.name;
        EXPECT_EQ(ReadBytes(victim), kOld) << plant.name;
    }
}

// In a sticky folder such as /tmp, someone else's file at the name cannot be renamed over. The
// save must then fail, not write its content into that file, whose owner would hold it; and a
// file someone else owns never lends its owner or mode to the new one.
TEST(ReplaceFile, AFileSomeoneElseOwnsNeitherTakesTheContentNorLendsItsOwner)
{
    // Giving a file to another user with chown, and later becoming a second user, both need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make files of two other users";
    constexpr uid_t kMallory = 1001;
    constexpr uid_t kBob = 1002;
    TestFolder folder;
    const std::string sticky = folder / "tmp";
    // Mode 01777 lets every user add files, but the sticky bit lets only a file's owner, the
    // folder's owner or root rename over it. Bob is none of these for the planted file.
    std::filesystem::create_directory(sticky);
    ::chmod(sticky.c_str(), 01777);
    const std::string planted = sticky + "/scale.json";
    WriteBytes(planted, kOld);
    // The file belongs to Mallory, yet the 0666 set next lets Bob write to it. The mode alone
    // would not stop a write in place, so the save has to refuse for the sake of the owner.
    ASSERT_EQ(::chown(planted.c_str(), kMallory, kMallory), 0);
    ::chmod(planted.c_str(), 0666);
    const int status = InChild([&] {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 2 keeps a failed switch of user apart from a save that was refused, which
        // gives 0.
        if (::setgid(kBob) != 0 || ::setuid(kBob) != 0)
            return 2;
        return ReplaceFileContent(planted, "Bob's backup") ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_EQ(ReadBytes(planted), kOld);

    // Root saving over a file someone slipped in keeps the new file its own, set-id bits and all
    // other rights left behind.
    const std::string slipped = folder / "backup.json";
    WriteBytes(slipped, kOld);
    ASSERT_EQ(::chown(slipped.c_str(), kMallory, kMallory), 0);
    ::chmod(slipped.c_str(), 04666);
    // With this umask a new file gets 0644. Had the planted file lent its mode, the check below
    // would see 04666, and a set-id bit kept alone would give 04644.
    const mode_t mask = ::umask(022);
    const bool saved = ReplaceFileContent(slipped, "root's backup");
    ::umask(mask);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::stat(slipped.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(ReplaceFile, FailureAtTheLastMomentLeavesTheOldFileAndNoTemporaryFile)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    ReplaceFileHooks hooks;
    bool tempSeen = false;
    // Two entries at this moment are tool.ini and the temporary file, so tempSeen proves that the
    // hook ran while there was something to clean up. Returning false makes the save give up
    // before the rename.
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
    // 65536 bytes against a limit of 4096 makes the write fail partway, after some of the new
    // content has already gone to disk.
    const std::string big(64 * 1024, 'x');
    const int status = InChild([&] {
        LimitFileSize(4096);
        try {
            IniFile::Parse("[A]\r\nk=" + big + "\r\n").Save(path);
        } catch (const SettingsWriteError &error) {
            // The message is compared in full, path included, because it is what the caller of
            // Save gets to show. The exit codes tell the wrong message (2) from no exception at
            // all (1).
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
    // The old content is 66 bytes and the new one 7. A write in place that did not also shorten
    // the file would leave 59 old bytes after "shorter".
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
    // 250 letters and ".ini" make 254 bytes, one below the limit, so a temporary name that adds
    // two or more bytes is too long. No hook is needed here: the file system itself refuses.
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
    // Root passes over mode bits, so a save could succeed here without the fallback being used.
    // The probe asks the system whether the 0555 really holds and skips the test if it does not.
    if (!FolderModeBinds(folder.path()))
        GTEST_SKIP() << "file modes do not bind this process";
    EXPECT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
}

// A rename needs rights on the folder and none on the file it replaces, so the system alone would
// let this save through. The refusal is a rule of ReplaceFileContent, checked here by the normal
// way, with the temporary file refused, and through IniFile::Save.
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
        // ADD_FAILURE records the error and goes on, so the checks of content, inode and mode
        // below still run.
        ADD_FAILURE() << "saved over a read-only file";
    } catch (const SettingsWriteError &error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(InodeOf(path), before);
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(ReplaceFile, FailedWriteInPlacePutsTheOldContentBack)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    const std::string big(64 * 1024, 'x');
    // The write in place has already touched the file when it fails at 4096 of 65536 bytes, so the
    // old content must be written again. Its 33 bytes fit under the limit, which is why putting
    // them back can succeed.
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
    // A regular file stands where the path needs a folder, so neither a temporary file nor the
    // file itself can be opened there.
    EXPECT_FALSE(ReplaceFileContent(folder / "plain-file/tool.ini", "new"));
    ReplaceFileHooks hooks;
    hooks.refuseTempFile = [] { return true; };
    // The folder would take a new file, but the write in place only works on one that exists. With
    // the temporary file refused the save must fail and create nothing.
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
    // /dev/null can be opened and read at once, giving no bytes. Getting no content back, rather
    // than an empty one, therefore depends on the type of the file.
    EXPECT_FALSE(ReadFileContent("/dev/null"));
    EXPECT_FALSE(ReadFileContent(folder.path()));
}

// A file truncated to a huge size (sparse, so it costs no disk) is refused unread, as are a
// device and a pipe; a file of exactly the limit is read.
TEST(ReadFile, OnlyARegularFileWithinTheLimitIsReadAndTheReasonIsGiven)
{
    TestFolder folder;
    const std::string huge = folder / "huge.ini";
    WriteBytes(huge, kOld);
    // The shift is done in off_t because 64 << 30, which is 64 GiB, does not fit in an int.
    ASSERT_EQ(::truncate(huge.c_str(), off_t{64} << 30), 0);
    const std::string atLimit = folder / "at-limit.ini";
    WriteBytes(atLimit, std::string(kMaxReadFileSize, 'x'));
    const std::string pipe = folder / "pipe.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    // An empty problem means that the file must be read in full. /dev/zero is in the list because
    // it reports no useful size and never ends, so a check of the size alone would not stop the
    // read.
    const struct {
        std::string path;
        std::optional<ReadProblem> problem;
    } cases[] = {
        {huge, ReadProblem::TooLarge},   {atLimit, std::nullopt},
        {pipe, ReadProblem::NotRegular}, {"/dev/zero", ReadProblem::NotRegular},
        {folder.path(), ReadProblem::NotRegular}, {folder / "missing.ini", ReadProblem::Missing},
    };
    for (const auto &c : cases) {
        const FileRead read = ReadBoundedFile(c.path);
        if (!c.problem) {
            ASSERT_TRUE(read.content) << c.path;
            EXPECT_EQ(read.content->size(), kMaxReadFileSize);
            continue;
        }
        EXPECT_FALSE(read.content) << c.path;
        EXPECT_EQ(read.problem, *c.problem) << c.path;
    }
    EXPECT_EQ(ReadProblemText(ReadProblem::TooLarge), "is larger than 4 MiB");
}

// A name that stands already, whatever stands there, is never taken over or written through.
TEST(CreateNewFile, TakesOnlyANameWhereNothingStands)
{
    TestFolder folder;
    WriteBytes(folder / "victim", kOld);
    WriteBytes(folder / "file.json", kOld);
    std::filesystem::create_symlink(folder / "victim", folder / "link.json");
    // To a check that follows links this name looks free, since the target does not exist. It must
    // still count as taken, or the new file would be made at the other end of the link.
    std::filesystem::create_symlink(folder / "made-through-a-link", folder / "dangling.json");
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);

    for (const char *taken : {"file.json", "link.json", "dangling.json", "pipe.json"})
        EXPECT_EQ(CreateNewFile(folder / taken, "new"), CreateOutcome::Exists) << taken;
    EXPECT_EQ(ReadBytes(folder / "victim"), kOld);
    EXPECT_EQ(ReadBytes(folder / "file.json"), kOld);
    EXPECT_FALSE(std::filesystem::exists(folder / "made-through-a-link"));

    EXPECT_EQ(CreateNewFile(folder / "new.json", "new"), CreateOutcome::Created);
    EXPECT_EQ(ReadBytes(folder / "new.json"), "new");
    std::string why;
    // A missing folder is Failed and not Exists, so a caller that tries other names after Exists
    // would not go on trying here. The reason comes back through the last argument.
    EXPECT_EQ(CreateNewFile(folder / "no-folder/new.json", "new", &why), CreateOutcome::Failed);
    EXPECT_FALSE(why.empty());
}

TEST(CreateNewFile, AFullDiskFailsAndLeavesNoHalfFile)
{
    TestFolder folder;
    const std::string path = folder / "record.json";
    const int status = InChild([&] {
        LimitFileSize(4096);
        // Only Failed gives 0; Created and Exists both give 1. A half-written file must be removed
        // as well, because the next attempt at the same name would otherwise find it and report
        // Exists.
        return CreateNewFile(path, std::string(64 * 1024, 'x')) == CreateOutcome::Failed ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ReplaceFile, KilledBeforeTheRenameLeavesTheOldFileWhole)
{
    TestFolder folder;
    const std::string path = folder / "tool.ini";
    WriteBytes(path, kOld);
    const int status = InChild([&] {
        ReplaceFileHooks hooks;
        // SIGKILL cannot be caught, so no cleanup runs in the child and the temporary file may
        // stay behind. That is why this test checks the old content but not the folder's listing.
        hooks.beforeRename = [] {
            ::raise(SIGKILL);
            return true;
        };
        ReplaceFileContent(path, "[Com port]\r\nName=COM9\r\n", hooks);
        return 0;
    });
    // Death by the signal also proves that the save got as far as the hook; a save that failed
    // earlier would have let the child exit with 0.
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
    // The lengths differ too, so a file cut short or left with an old tail matches neither
    // version. The child begins with second because i starts at 0, so its first save already
    // changes the file.
    const std::string second(200 * 1024, 'b');
    WriteBytes(path, first);
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The loop has no end, so the child never returns into the test framework and only the
            // kill below stops it.
            for (int i = 0;; ++i)
                ReplaceFileContent(path, i % 2 ? first : second);
        }
        // The wait grows from 5 ms in the first round to 5 + 7 * 11 = 82 ms in the last, so that
        // the kill lands at different points of a save.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Read only after waitpid, when the child is gone and nothing can change the file any
        // more. Either version is right, since the kill may come before or after a rename.
        const auto content = ReadBytes(path);
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": " << content.value_or("<missing>").size();
    }
}

} // namespace
