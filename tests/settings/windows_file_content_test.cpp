// Reading and replacing the settings file with the Windows file functions: paths under a drive
// letter with backslashes, ReplaceFileW and MoveFileExW, read-only files, folders, devices and
// files another program holds.
#include "settings/append_file.h"
#include "settings/file_content.h"
#include "settings/ini_file.h"
#include "settings/settings_path.h"
#include "settings/settings_values.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

using namespace tarvik;
using namespace tarvik::settings;
using tarvik::testing::ReadBytes;
using tarvik::testing::TestFolder;
using tarvik::testing::WriteBytes;

namespace {

// The line ends are CRLF and the files are compared in binary, so a translated line end counts as
// a change.
const std::string kOld = "[Com port]\r\nName=COM7\r\nScreen=1\r\n";

// Turns UTF-8 into the UTF-16 that the wide Windows functions take. A UTF-8 byte never yields more
// than one UTF-16 unit, so the buffer always has room for the text and its terminator.
std::wstring Widen(const std::string &text)
{
    std::wstring wide(text.size() * 2 + 1, L'\0');
    // With a length of -1 the input is read up to its null and the returned count includes the
    // terminator: "COM" gives 4 and is cut to 3 below. A failed conversion returns 0 and ends as
    // an empty string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
    return wide;
}

// The file system's number for the file, which a rename keeps and a new file does not share.
ULONGLONG FileIndex(const std::string &path)
{
    // Asking for no access rights and sharing everything lets the file be queried without getting
    // in the way of other handles. The backup flag is what allows a folder to be opened as well.
    const HANDLE file = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    // The high half is widened before the shift, since moving a 32-bit value by 32 bits is
    // undefined. High 1 and low 5 give 0x100000005.
    return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

DWORD AttributesOf(const std::string &path)
{
    return GetFileAttributesW(Widen(path).c_str());
}

// The given set replaces the old one as a whole, so passing FILE_ATTRIBUTE_NORMAL is how the tests
// clear the read-only mark.
void SetAttributes(const std::string &path, DWORD attributes)
{
    SetFileAttributesW(Widen(path).c_str(), attributes);
}

// Goes through IniFile, as a real save does, and gives back the error text for an exact
// comparison. "<saved>" means that nothing was thrown; exceptions of other types pass through and
// fail the test.
std::string SaveError(const std::string &path, const std::string &content)
{
    try {
        IniFile::Parse(content).Save(path);
    } catch (const SettingsWriteError &error) {
        return error.what();
    }
    return "<saved>";
}

// The folder of a test with a Windows path: drive letter, backslashes.
std::string WindowsPath(const TestFolder &folder, const std::string &name)
{
    return folder.path() + "\\" + name;
}

TEST(WindowsReplaceFile, TheTestFolderIsAWindowsPath)
{
    TestFolder folder;
    ASSERT_GE(folder.path().size(), 3u);
    // In a path such as C:\Temp, characters 1 and 2 are the colon and the backslash. The size
    // check before it stops the test on a path too short to hold a drive.
    EXPECT_EQ(folder.path().substr(1, 2), ":\\") << folder.path();
}

TEST(WindowsReplaceFile, ReplacesTheFileAndLeavesNoTemporaryFile)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    WriteBytes(path, kOld);
    const ULONGLONG before = FileIndex(path);
    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_NE(FileIndex(path), before) << "written in place, not replaced";
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(WindowsReplaceFile, CreatesAMissingFile)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    ASSERT_TRUE(ReplaceFileContent(path, kOld));
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(WindowsReplaceFile, KeepsTheOldFilesAttributes)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    WriteBytes(path, kOld);
    // A newly created file does not start out hidden, so the mark survives a replacement only if
    // it is carried over from the old file.
    SetAttributes(path, FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_TRUE(AttributesOf(path) & FILE_ATTRIBUTE_HIDDEN);
}

// Adds an entry for the machine's users (BUILTIN\Users) with the given rights to the file's list.
bool GrantUsers(const std::string &path, DWORD rights)
{
    const std::wstring wide = Widen(path);
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // old points into the memory of descriptor, so it stays valid until descriptor is freed at the
    // end and must not be freed by itself.
    if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = rights;
    access.grfAccessMode = GRANT_ACCESS;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.ptstrName = const_cast<wchar_t *>(L"BUILTIN\\Users");
    PACL updated = nullptr;
    // Builds a new list from the old entries plus this one, so the rights already on the file are
    // kept. The result is allocated by the call and belongs to this function.
    bool ok = SetEntriesInAclW(1, &access, old, &updated) == ERROR_SUCCESS;
    // The function below takes a pointer to non-const text, hence the writable copy of the path.
    std::wstring target = wide;
    // The check of ok matters: after a failed merge updated is still null, and setting a null list
    // would open the file to everyone instead of adding one entry.
    ok = ok && SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     updated, nullptr) == ERROR_SUCCESS;
    LocalFree(updated);
    LocalFree(descriptor);
    return ok;
}

// The rights the file's list grants BUILTIN\Users in entries of its own (not inherited).
DWORD ExplicitRightsOfUsers(const std::string &path)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A list that cannot be read gives 0, the same answer as a list without rights for the users.
    if (GetNamedSecurityInfoW(Widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return 0;
    PSID users = nullptr;
    // This is the fixed identifier of BUILTIN\Users, the same group that GrantUsers looks up by
    // name.
    ConvertStringSidToSidW(L"S-1-5-32-545", &users);
    DWORD rights = 0;
    // A file may have no access list at all, in which case dacl is null and the loop does not run.
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        // The order counts: the entry is looked at only after GetAce delivered it, and its mask
        // and SID are used only once the type shows that it has the layout of an allowing entry.
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (ace->Header.AceFlags & INHERITED_ACE) != 0)
            continue;
        // The SID lies inside the entry, beginning at SidStart, so the address of that field is
        // the SID. Rights spread over several entries are collected into one mask.
        if (EqualSid(&ace->SidStart, users))
            rights |= ace->Mask;
    }
    LocalFree(users);
    LocalFree(descriptor);
    return rights;
}

TEST(WindowsReplaceFile, KeepsTheRightsGrantedOnTheFileItself)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    WriteBytes(path, kOld);
    // Later comparisons mask with this value, so additional rights on the file do not disturb
    // them.
    const DWORD modify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    ASSERT_TRUE(GrantUsers(path, modify));
    // Wine takes the grant but keeps no access list on a file (only its Unix mode): there, the
    // save is proven to take the rename path with the copy in place, by the tests above.
    if ((ExplicitRightsOfUsers(path) & modify) != modify)
        GTEST_SKIP() << "this file system keeps no access list on a file (wine)";
    const ULONGLONG before = FileIndex(path);

    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    // A new file took the old one's place, and with it the users' right to modify it.
    EXPECT_NE(FileIndex(path), before);
    EXPECT_EQ(ExplicitRightsOfUsers(path) & modify, modify);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(WindowsReplaceFile, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    WriteBytes(path, kOld);
    SetAttributes(path, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(SaveError(path, "[Com port]\r\nName=COM9\r\n"), "Unable to write to " + path);
    SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
    // The refused save carried COM9 while the file holds COM7, so even a partial write would show
    // here.
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(WindowsReplaceFile, AFolderInTheFilesPlaceIsLeftAsItWas)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    std::filesystem::create_directory(path);
    // The inner file shows that the folder was not removed or exchanged for a new one.
    WriteBytes(path + "\\inside", "kept");
    EXPECT_EQ(SaveError(path, kOld), "Unable to write to " + path);
    EXPECT_EQ(ReadBytes(path + "\\inside"), "kept");
}

TEST(WindowsReplaceFile, AFileAnotherProgramHoldsIsNeitherReadNorOverwritten)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    WriteBytes(path, kOld);
    // Opened without sharing, as an editor that locks its file does.
    const HANDLE held =
        CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // ReadFileContent answers nullopt for a locked file just as for a missing one. IsMissingFile
    // tells the two apart, so that a file in use is not taken for one that does not exist yet.
    EXPECT_EQ(ReadFileContent(path), std::nullopt);
    EXPECT_FALSE(IsMissingFile(path));
    EXPECT_THROW(SaveSettingsFile(path, Settings{}), SettingsWriteError);
    // The handle has to be closed before the content is compared, because until then ReadBytes
    // could not open the file either.
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(WindowsReplaceFile, FailureAtTheLastMomentLeavesTheOldFileAndNoTemporaryFile)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    WriteBytes(path, kOld);
    ReplaceFileHooks hooks;
    bool tempSeen = false;
    hooks.beforeRename = [&] {
        // At this moment the folder should hold two names, the old file and the finished temporary
        // one. Returning false then makes the save fail just before the rename.
        tempSeen = folder.Entries().size() == 2;
        return false;
    };
    EXPECT_FALSE(ReplaceFileContent(path, "new", hooks));
    EXPECT_TRUE(tempSeen);
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"tool.ini"});
}

TEST(WindowsReplaceFile, WritesInPlaceWhenTheFolderTakesNoNewFile)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    // The old content is 66 bytes and the new one 7, so writing in place without cutting the file
    // would leave 59 old bytes behind.
    WriteBytes(path, kOld + kOld);
    const ULONGLONG before = FileIndex(path);
    ReplaceFileHooks hooks;
    hooks.refuseTempFile = [] { return true; };
    ASSERT_TRUE(ReplaceFileContent(path, "shorter", hooks));
    EXPECT_EQ(ReadBytes(path), "shorter");
    // The same index proves that the existing file was written to and no new one took its place.
    EXPECT_EQ(FileIndex(path), before);
    // With no file there, nothing can be written in place.
    EXPECT_FALSE(ReplaceFileContent(WindowsPath(folder, "missing.ini"), "new", hooks));
    EXPECT_TRUE(IsMissingFile(WindowsPath(folder, "missing.ini")));
}

TEST(WindowsReplaceFile, ALeftoverTemporaryFileIsNotReused)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    WriteBytes(path, kOld);
    // What a save killed before its rename leaves, under the name this process would try first.
    const std::string leftover = path + "." + std::to_string(GetCurrentProcessId()) + "-1.tmp";
    // Neither the content nor the read-only mark may stop the save: it has to move on to another
    // name and leave this file alone.
    WriteBytes(leftover, "partial");
    SetAttributes(leftover, FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ReadBytes(leftover), "partial");
    SetAttributes(leftover, FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsReplaceFile, KilledAtAnyMomentLeavesOneWholeVersion)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "tool.ini");
    // Each version consists of a single letter and they differ in length, 262144 against 204800
    // bytes, so a cut or mixed file equals neither.
    const std::string first(256 * 1024, 'a');
    const std::string second(200 * 1024, 'b');
    WriteBytes(path, first);
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    // The helper program is looked for beside the test executable, so both have to be built into
    // the same folder.
    const std::wstring saver = (std::filesystem::path(module).parent_path() / "windows_save_loop.exe").wstring();
    for (int round = 0; round < 12; ++round) {
        // The quotes keep paths with blanks together. CreateProcessW may write into the command
        // line, so it gets a modifiable string that is built anew each round.
        std::wstring command = L"\"" + saver + L"\" \"" + Widen(path) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(saver.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process));
        // Wine takes a while to start a program; let it save for a moment first.
        Sleep(static_cast<DWORD>(300 + 37 * round));
        // The waits grow from 300 ms in round 0 to 707 ms in round 11, so that the kill falls at
        // different points of the saver's work.
        TerminateProcess(process.hProcess, 9);
        // TerminateProcess only starts the end of the process. Without this wait the exit code
        // could still say that it is running, and the file could still be held open.
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // 9 is the code handed to TerminateProcess, so another value means the saver ended by
        // itself and the round tested no kill.
        ASSERT_EQ(code, 9u) << "the saver ended before it was killed";
        const auto content = ReadBytes(path);
        // Only the size is printed, not the content. A missing file is reported as 9, the length
        // of the text "<missing>".
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": " << content.value_or("<missing>").size();
    }
}

TEST(WindowsReadFile, OnlyAFileOnADiskIsRead)
{
    TestFolder folder;
    // NUL can be opened like a file, so it has to be turned away for what it is and not because
    // opening fails.
    EXPECT_EQ(ReadFileContent("NUL"), std::nullopt);
    EXPECT_EQ(ReadFileContent(folder.path()), std::nullopt);
    EXPECT_EQ(ReadFileContent(WindowsPath(folder, "missing.ini")), std::nullopt);
    EXPECT_TRUE(IsMissingFile(WindowsPath(folder, "missing.ini")));
    // Here the parent folder is missing too, which Windows reports with a different error than a
    // missing file; both must count as missing.
    EXPECT_TRUE(IsMissingFile(WindowsPath(folder, "missing\\tool.ini")));
}

TEST(WindowsReadFile, AFileLargerThanTheLimitIsRefusedUnreadAndOneAtTheLimitIsRead)
{
    TestFolder folder;
    WriteBytes(WindowsPath(folder, "at-limit.ini"), std::string(kMaxReadFileSize, 'x'));
    // One byte above the limit, next to a file exactly at it, so a limit check that is off by one
    // fails in one of the two cases.
    WriteBytes(WindowsPath(folder, "huge.ini"), std::string(kMaxReadFileSize + 1, 'x'));
    const FileRead atLimit = ReadBoundedFile(WindowsPath(folder, "at-limit.ini"));
    ASSERT_TRUE(atLimit.content);
    EXPECT_EQ(atLimit.content->size(), kMaxReadFileSize);
    const FileRead huge = ReadBoundedFile(WindowsPath(folder, "huge.ini"));
    EXPECT_FALSE(huge.content);
    EXPECT_EQ(huge.problem, ReadProblem::TooLarge);
    EXPECT_EQ(ReadBoundedFile("NUL").problem, ReadProblem::NotRegular);
    EXPECT_EQ(ReadBoundedFile(WindowsPath(folder, "missing.ini")).problem, ReadProblem::Missing);
}

TEST(WindowsCreateNewFile, TakesOnlyANameWhereNothingStands)
{
    TestFolder folder;
    const std::string taken = WindowsPath(folder, "taken.json");
    WriteBytes(taken, kOld);
    EXPECT_EQ(CreateNewFile(taken, "new"), CreateOutcome::Exists);
    EXPECT_EQ(ReadBytes(taken), kOld);
    EXPECT_EQ(CreateNewFile(WindowsPath(folder, "new.json"), "new"), CreateOutcome::Created);
    EXPECT_EQ(ReadBytes(WindowsPath(folder, "new.json")), "new");
    // A missing parent folder must be told apart from a name that is taken, so that a caller does
    // not go on trying other names in vain.
    EXPECT_EQ(CreateNewFile(WindowsPath(folder, "missing\\new.json"), "new"), CreateOutcome::Failed);
}

TEST(WindowsAppendFile, AppendsToAFileOnADiskAndRefusesADevice)
{
    TestFolder folder;
    const std::string path = WindowsPath(folder, "run.log");
    WriteBytes(path, "first\n");
    {
        AppendFile log;
        // open returns the text of a problem, so an empty result means success. The block around
        // log ends its life before the file is read back.
        ASSERT_FALSE(log.open(path));
        EXPECT_TRUE(log.append("line\n"));
    }
    EXPECT_EQ(ReadBytes(path), "first\nline\n");
    AppendFile device;
    EXPECT_EQ(device.open("NUL"), std::optional<std::string>("is not a regular file"));
}

TEST(WindowsSettingsPath, TheFileOfAnExecutableUnderADriveLetterLandsBesideIt)
{
    TestFolder folder;
    // A folder name with a dot and a blank, and a name beyond ASCII, as UTF-8.
    const std::string place = WindowsPath(folder, "Tarvik v1.3\\W\xc3\xa4gen");
    // The char8_t string tells the path that its bytes are UTF-8; a plain char string would be
    // read in the system's code page and could name a different folder.
    std::filesystem::create_directories(std::filesystem::path(std::u8string(place.begin(), place.end())));
    const std::string path = SettingsPathFor(place + "\\tarvik-setting.exe");
    // Only the ending of the last part may change: the dot in "v1.3" belongs to a folder and must
    // not be taken for the start of an extension.
    EXPECT_EQ(path, place + "\\tarvik-setting.ini");

    Settings settings;
    settings.name = "COM12";
    SaveSettingsFile(path, settings);
    const std::wstring wide = Widen(path);
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES) << "not under its UTF-16 name";
    wchar_t name[64] = {};
    // Windows' own INI reader serves as an independent check of the file. It returns the given
    // default, "<missing>", if it cannot find the section or the key.
    GetPrivateProfileStringW(L"Com port", L"Name", L"<missing>", name, 64, wide.c_str());
    EXPECT_STREQ(name, L"COM12");
    EXPECT_EQ(ReadSettings(IniFile::Load(path)).settings.name, "COM12");
}

TEST(WindowsSettingsPath, OfTheRunningExecutable)
{
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // A length of 0 means the call failed and the buffer holds no usable path.
    ASSERT_GT(length, 0u);
    const std::string executable = std::filesystem::path(module).string();
    ASSERT_EQ(executable.substr(1, 2), ":\\") << executable;
    const std::string path = SettingsPathFor(executable);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(module).parent_path());
    // The expected name follows from the running program, so this holds only while the test
    // executable is called settings_tests.
    EXPECT_EQ(std::filesystem::path(path).filename().string(), "settings_tests.ini");
}

} // namespace
