#include "file_content.h"

#ifdef _WIN32

#include <windows.h>

#include <filesystem>

namespace tarvik {

namespace {

std::filesystem::path Utf8Path(const std::string &path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

HANDLE OpenForWriting(const std::filesystem::path &path, DWORD disposition)
{
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAndClose(HANDLE file, std::string_view content)
{
    bool ok = true;
    while (ok && !content.empty()) {
        DWORD written = 0;
        const DWORD chunk = content.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(content.size());
        ok = WriteFile(file, content.data(), chunk, &written, nullptr) && written > 0;
        if (ok)
            content.remove_prefix(written);
    }
    ok = ok && FlushFileBuffers(file);
    return CloseHandle(file) && ok;
}

} // namespace

std::optional<std::string> ReadFileContent(const std::string &path)
{
    const HANDLE file = CreateFileW(Utf8Path(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    if (!ok)
        return std::nullopt;
    return content;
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
    std::filesystem::path temp = target;
    temp += L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";

    const bool refused = hooks.refuseTempFile && hooks.refuseTempFile();
    const HANDLE file = refused ? INVALID_HANDLE_VALUE : OpenForWriting(temp, CREATE_ALWAYS);
    if (file != INVALID_HANDLE_VALUE) {
        if (!WriteAndClose(file, content) || (hooks.beforeRename && !hooks.beforeRename())) {
            DeleteFileW(temp.c_str());
            return false;
        }
        // ReplaceFileW keeps the old file's attributes and access rights.
        const bool exists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
        const bool moved = exists ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                  : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        if (moved)
            return true;
        DeleteFileW(temp.c_str());
    }
    const HANDLE inPlace = OpenForWriting(target, TRUNCATE_EXISTING);
    return inPlace != INVALID_HANDLE_VALUE && WriteAndClose(inPlace, content);
}

} // namespace tarvik

#else

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik {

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

bool ReadAll(int fd, std::string &out)
{
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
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
}

bool WriteWhole(int fd, std::string_view content)
{
    return WriteAt(fd, content, 0) && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 &&
           ::fsync(fd) == 0;
}

// The file a symbolic link points to, so that replacing it keeps the link.
std::string ResolveLink(const std::string &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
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
// never share one.
FileDescriptor CreateTempFile(const std::string &target, std::string &tempPath)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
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

    struct stat old;
    if (::stat(target.c_str(), &old) == 0) {
        // Owner first: changing it clears set-id bits, which the mode then puts back.
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; a file of ours keeps our owner anyway.
        }
        ::fchmod(fd.get(), old.st_mode & 07777);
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
    FileDescriptor fd(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string old;
    if (!ReadAll(fd.get(), old))
        return false;
    if (WriteWhole(fd.get(), content))
        return fd.close();
    WriteWhole(fd.get(), old);
    return false;
}

} // namespace

std::optional<std::string> ReadFileContent(const std::string &path)
{
    // Only a regular file is read: opening a named pipe would wait for a writer forever, and a
    // device such as /dev/zero never ends. The open does not wait, so the check comes after it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    std::string content;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(fd.get(), content))
        return std::nullopt;
    return content;
}

bool IsMissingFile(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool ReplaceFileContent(const std::string &path, std::string_view content, const ReplaceFileHooks &hooks)
{
    const std::string target = ResolveLink(path);
    // A file its owner made read-only stays as it is, although the folder would let a new file
    // take its place. The effective rights decide, as they would for a write in place.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    switch (WriteThroughTempFile(target, content, hooks)) {
    case TempOutcome::Replaced: return true;
    case TempOutcome::Abandoned: return false;
    case TempOutcome::NotPossible: break;
    }
    return WriteInPlace(target, content);
}

} // namespace tarvik

#endif
