#include "settings/file_content.h"

#ifdef _WIN32

#include <windows.h>

#include <aclapi.h>

#include <filesystem>

namespace tarvik::settings {

namespace {

std::filesystem::path Utf8Path(const std::string &path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Closes the handle it holds when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    FileHandle(FileHandle &&other) noexcept : m_handle(other.m_handle) { other.m_handle = INVALID_HANDLE_VALUE; }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    FileHandle &operator=(FileHandle &&) = delete;
    ~FileHandle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Closes now and reports whether the close succeeded.
    bool close()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE m_handle;
};

bool WriteAll(HANDLE file, std::string_view content)
{
    while (!content.empty()) {
        DWORD written = 0;
        const DWORD chunk = content.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(content.size());
        if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0)
            return false;
        content.remove_prefix(written);
    }
    return true;
}

bool ReadAll(HANDLE file, std::string &out)
{
    char buffer[65536];
    DWORD got = 0;
    BOOL ok = FALSE;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        out.append(buffer, got);
    return ok != 0;
}

// From the start, cut to its length and flushed to the disk.
bool WriteWhole(HANDLE file, std::string_view content)
{
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && WriteAll(file, content) &&
           SetEndOfFile(file) && FlushFileBuffers(file);
}

// A new file beside target, created exclusively so that two saves at once never share one.
FileHandle CreateTempFile(const std::filesystem::path &target, std::filesystem::path &tempPath)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target;
        tempPath += L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".tmp";
        FileHandle file(CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
        if (file.valid() || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return FileHandle(INVALID_HANDLE_VALUE);
}

enum class TempOutcome { Replaced, NotPossible, Abandoned };

// Gives the new file the old one's access list, so a grant made on the settings file alone (the
// installer lets the machine's users modify it) survives a save that renames over it. A file
// that takes the folder's rights instead would lock out those users after one elevated save.
bool CopyAccessList(const std::filesystem::path &from, const std::filesystem::path &to)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // An unprotected list takes its inherited entries from the folder again, as the old file did.
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                                                       ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    std::wstring target = to.wstring();
    const DWORD result =
        SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}

// The attributes a user may have given the settings file, which the new file takes over.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

TempOutcome WriteThroughTempFile(const std::filesystem::path &target, DWORD oldAttributes, std::string_view content,
                                 const ReplaceFileHooks &hooks)
{
    if (hooks.refuseTempFile && hooks.refuseTempFile())
        return TempOutcome::NotPossible;
    std::filesystem::path temp;
    FileHandle file = CreateTempFile(target, temp);
    if (!file.valid())
        return TempOutcome::NotPossible;
    bool written = WriteAll(file.get(), content) && FlushFileBuffers(file.get());
    written = file.close() && written;
    // A folder that took the file but not its content is full or failing: writing in place
    // there would risk the old file.
    if (!written || (hooks.beforeRename && !hooks.beforeRename())) {
        DeleteFileW(temp.c_str());
        return TempOutcome::Abandoned;
    }
    // Rights that cannot be carried over are kept by rewriting the old file where it stands.
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && !CopyAccessList(target, temp)) {
        DeleteFileW(temp.c_str());
        return TempOutcome::NotPossible;
    }
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & kKeptAttributes) != 0)
        SetFileAttributesW(temp.c_str(), oldAttributes & kKeptAttributes);
    // A rename over the old file, not ReplaceFileW: that one is no single step (under wine a
    // kill in the middle of it leaves no file at all), while a rename within one folder is.
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return TempOutcome::Replaced;
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp.c_str());
    return TempOutcome::NotPossible;
}

// The file is rewritten where it stands; its old content is kept in memory and written back if
// the new content cannot be written whole.
bool WriteInPlace(const std::filesystem::path &target, std::string_view content)
{
    // A link (reparse point) is opened itself and refused, not followed; so is a file with a
    // second name, and one too large to keep in memory.
    FileHandle file(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        info.nNumberOfLinks != 1 || info.nFileSizeHigh != 0 || info.nFileSizeLow > kMaxReadFileSize)
        return false;
    std::string old;
    if (!ReadAll(file.get(), old))
        return false;
    if (WriteWhole(file.get(), content))
        return file.close();
    WriteWhole(file.get(), old);
    return false;
}

} // namespace

FileRead ReadBoundedFile(const std::string &path, std::size_t limit)
{
    FileHandle file(CreateFileW(Utf8Path(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {std::nullopt, ReadProblem::Missing};
        // A folder does not open as a file at all.
        const DWORD attributes = GetFileAttributesW(Utf8Path(path).c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return {std::nullopt, folder ? ReadProblem::NotRegular : ReadProblem::Unreadable};
    }
    // Only a file on a disk: a device such as NUL or a serial port is no settings file.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return {std::nullopt, ReadProblem::NotRegular};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return {std::nullopt, ReadProblem::Unreadable};
    if (static_cast<unsigned long long>(size.QuadPart) > limit)
        return {std::nullopt, ReadProblem::TooLarge};
    std::string content;
    if (!ReadAll(file.get(), content))
        return {std::nullopt, ReadProblem::Unreadable};
    if (content.size() > limit)
        return {std::nullopt, ReadProblem::TooLarge};
    return {std::move(content), ReadProblem::Unreadable};
}

bool IsMissingFile(const std::string &path)
{
    if (GetFileAttributesW(Utf8Path(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool ReplaceFileContent(const std::string &path, std::string_view content, const ReplaceFileHooks &hooks)
{
    const std::filesystem::path target = Utf8Path(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // A folder never gives way to a file (ReplaceFileW, once used here, put the file in its
    // place under wine), and a file its owner made read-only stays as it is.
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return false;
    switch (WriteThroughTempFile(target, attributes, content, hooks)) {
    case TempOutcome::Replaced: return true;
    case TempOutcome::Abandoned: return false;
    case TempOutcome::NotPossible: break;
    }
    return exists && WriteInPlace(target, content);
}

CreateOutcome CreateNewFile(const std::string &path, std::string_view content, std::string *error)
{
    // CREATE_NEW fails on any name that exists, a link included, so nothing is followed.
    const std::filesystem::path target = Utf8Path(path);
    FileHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD cause = GetLastError();
        if (error != nullptr)
            *error = "Windows error " + std::to_string(cause);
        return cause == ERROR_FILE_EXISTS || cause == ERROR_ALREADY_EXISTS ? CreateOutcome::Exists
                                                                           : CreateOutcome::Failed;
    }
    bool written = WriteAll(file.get(), content) && FlushFileBuffers(file.get());
    const DWORD cause = GetLastError();
    written = file.close() && written;
    if (!written) {
        if (error != nullptr)
            *error = "Windows error " + std::to_string(cause);
        DeleteFileW(target.c_str());
        return CreateOutcome::Failed;
    }
    return CreateOutcome::Created;
}

} // namespace tarvik::settings

#else

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::settings {

namespace {

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor &operator=(FileDescriptor &&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports whether the close succeeded (a late write error shows up here).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAt(int fd, std::string_view data, off_t offset)
{
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

// Reads to the end, or stops once more than limit bytes are in.
bool ReadAll(int fd, std::string &out, std::size_t limit = static_cast<std::size_t>(-1))
{
    char buffer[65536];
    off_t offset = 0;
    while (out.size() <= limit) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

bool WriteWhole(int fd, std::string_view content)
{
    return WriteAt(fd, content, 0) && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 &&
           ::fsync(fd) == 0;
}

std::string FolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string &folder)
{
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

// A new file beside target, created exclusively so that two copies of the program saving at once
// never share one. The name is random, so that no one can take the names of a save beforehand.
FileDescriptor CreateTempFile(const std::string &target, std::string &tempPath)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x%08x.tmp", random(), random());
        tempPath = target + suffix;
        FileDescriptor fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valid() || errno != EEXIST)
            return fd;
    }
    return FileDescriptor(-1);
}

enum class TempOutcome { Replaced, NotPossible, Abandoned };

TempOutcome WriteThroughTempFile(const std::string &target, std::string_view content,
                                 const ReplaceFileHooks &hooks)
{
    if (hooks.refuseTempFile && hooks.refuseTempFile())
        return TempOutcome::NotPossible;
    std::string tempPath;
    FileDescriptor fd = CreateTempFile(target, tempPath);
    if (!fd.valid())
        return TempOutcome::NotPossible;

    // Only a regular file of our own hands on its group and mode. A file someone else put there
    // (in a sticky folder such as /tmp) must neither receive our content as its owner's nor widen
    // our file's mode, and set-id bits never carry over.
    struct stat old;
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_uid == ::geteuid()) {
        if (::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a member of the old group: the new file keeps ours.
        }
        ::fchmod(fd.get(), old.st_mode & 0777);
    }

    bool written = WriteAt(fd.get(), content, 0) && ::fsync(fd.get()) == 0;
    written = fd.close() && written;
    // A folder that took the file but not its content is full or failing: writing in place
    // there would risk the old file.
    if (!written || (hooks.beforeRename && !hooks.beforeRename())) {
        ::unlink(tempPath.c_str());
        return TempOutcome::Abandoned;
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return TempOutcome::NotPossible;
    }
    SyncFolder(FolderOf(target));
    return TempOutcome::Replaced;
}

// The file is rewritten where it stands; its old content is kept in memory and written back if
// the new content cannot be written whole.
bool WriteInPlace(const std::string &target, std::string_view content)
{
    // Neither a link nor a pipe is opened, and a file with a second name (a hard link into
    // someone else's folder) is not written through; nor is a file of someone else's, which a
    // sticky folder would not let us rename over, but whose owner would then hold our content.
    FileDescriptor fd(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid() ||
        static_cast<std::uintmax_t>(st.st_size) > kMaxReadFileSize)
        return false;
    std::string old;
    if (!ReadAll(fd.get(), old, kMaxReadFileSize) || old.size() > kMaxReadFileSize)
        return false;
    if (WriteWhole(fd.get(), content))
        return fd.close();
    WriteWhole(fd.get(), old);
    return false;
}

} // namespace

FileRead ReadBoundedFile(const std::string &path, std::size_t limit)
{
    // Only a regular file is read: opening a named pipe would wait for a writer forever, and a
    // device such as /dev/zero never ends. The open does not wait, so the check comes after it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return {std::nullopt, errno == ENOENT || errno == ENOTDIR ? ReadProblem::Missing : ReadProblem::Unreadable};
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return {std::nullopt, ReadProblem::Unreadable};
    if (!S_ISREG(st.st_mode))
        return {std::nullopt, ReadProblem::NotRegular};
    if (static_cast<std::uintmax_t>(st.st_size) > limit)
        return {std::nullopt, ReadProblem::TooLarge};
    std::string content;
    if (!ReadAll(fd.get(), content, limit))
        return {std::nullopt, ReadProblem::Unreadable};
    // A file that grew past the limit while it was read is as large as one that was so already.
    if (content.size() > limit)
        return {std::nullopt, ReadProblem::TooLarge};
    return {std::move(content), ReadProblem::Unreadable};
}

bool IsMissingFile(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool ReplaceFileContent(const std::string &path, std::string_view content, const ReplaceFileHooks &hooks)
{
    const std::string &target = path;
    // A file its owner made read-only stays as it is, although the folder would let a new file
    // take its place. The effective rights decide, as they would for a write in place.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    switch (WriteThroughTempFile(target, content, hooks)) {
    case TempOutcome::Replaced: return true;
    case TempOutcome::Abandoned: return false;
    case TempOutcome::NotPossible: break;
    }
    return WriteInPlace(target, content);
}

CreateOutcome CreateNewFile(const std::string &path, std::string_view content, std::string *error)
{
    // O_EXCL fails on any name that exists, a dangling link included, and so never follows one.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        const int cause = errno;
        if (error != nullptr)
            *error = std::strerror(cause);
        return cause == EEXIST ? CreateOutcome::Exists : CreateOutcome::Failed;
    }
    bool written = WriteAt(fd.get(), content, 0) && ::fsync(fd.get()) == 0;
    const int cause = errno;
    written = fd.close() && written;
    if (!written) {
        if (error != nullptr)
            *error = std::strerror(cause != 0 ? cause : EIO);
        ::unlink(path.c_str());
        return CreateOutcome::Failed;
    }
    SyncFolder(FolderOf(path));
    return CreateOutcome::Created;
}

} // namespace tarvik::settings

#endif

namespace tarvik::settings {

std::optional<std::string> ReadFileContent(const std::string &path)
{
    return ReadBoundedFile(path).content;
}

std::string ReadProblemText(ReadProblem problem)
{
    switch (problem) {
    case ReadProblem::Missing: return "does not exist";
    case ReadProblem::NotRegular: return "is not a regular file";
    case ReadProblem::TooLarge: return "is larger than " + std::to_string(kMaxReadFileSize >> 20) + " MiB";
    case ReadProblem::Unreadable: break;
    }
    return "cannot be read";
}

} // namespace tarvik::settings
