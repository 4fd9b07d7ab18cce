/*
 * Opens a file for appending and writes to it, with one implementation for Windows and one for
 * POSIX systems, chosen at compile time. In both, open() first gets a handle, then asks that
 * handle, not the path, what was opened, so the answer holds for the very file the lines will go
 * to. The handle is stored only once the checks have passed, and the destructor closes it.
 * append() needs an open() that succeeded before it.
 */
#include "settings/append_file.h"

#ifdef _WIN32

#include <windows.h>

#include <filesystem>

namespace tarvik::settings {

namespace {

// Gives the system's message as UTF-8, ready to end a sentence: "Access is denied." with its line
// break becomes "Access is denied". A code without a message gives "Windows error" and the number.
std::string WindowsErrorText(DWORD error)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the call makes the buffer itself and stores its address in `text`,
    // hence the cast and the LocalFree below.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring wide = length > 0 ? std::wstring(text, length) : L"Windows error " + std::to_wstring(error);
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L'.'))
        wide.pop_back();
    const std::u8string utf8 = std::filesystem::path(wide).u8string();
    return std::string(utf8.begin(), utf8.end());
}

} // namespace

AppendFile::~AppendFile()
{
    if (m_handle != nullptr)
        CloseHandle(m_handle);
}

// FILE_APPEND_DATA without the right to write elsewhere puts each write at the end of the file,
// even when another process appends too.
std::optional<std::string> AppendFile::open(const std::string &path)
{
    const std::filesystem::path target(std::u8string(path.begin(), path.end()));
    // A reparse point (a link) is opened itself, not followed, and then refused.
    HANDLE handle = CreateFileW(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "cannot be opened: " + WindowsErrorText(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(handle);
        return std::string("is not a regular file");
    }
    if (info.nNumberOfLinks > 1) {
        CloseHandle(handle);
        return std::string("has another name elsewhere (a hard link)");
    }
    m_handle = handle;
    return std::nullopt;
}

bool AppendFile::append(std::string_view text)
{
    while (!text.empty()) {
        DWORD written = 0;
        // A write that succeeds but takes nothing also ends the loop, which would otherwise never
        // finish.
        if (!WriteFile(m_handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) {
            m_lastError = WindowsErrorText(GetLastError());
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

} // namespace tarvik::settings

#else

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::settings {

AppendFile::~AppendFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<std::string> AppendFile::open(const std::string &path)
{
    // O_NONBLOCK: a named pipe with no reader would hold the open for ever; O_NOFOLLOW: a link
    // someone planted is refused, not written through.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            return std::string("is a symbolic link");
        // This is how a named pipe without a reader fails. One that has a reader does open, and
        // the fstat below refuses it.
        if (errno == ENXIO)
            return std::string("is not a regular file");
        return std::string("cannot be opened: ") + std::strerror(errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::string("is not a regular file");
    }
    // A second name would let whoever made it aim the lines at a file of ours elsewhere.
    if (st.st_nlink > 1) {
        ::close(fd);
        return std::string("has another name elsewhere (a hard link)");
    }
    // Writes wait for the disk as usual once the file is known to be one.
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    m_fd = fd;
    return std::nullopt;
}

bool AppendFile::append(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(m_fd, text.data(), text.size());
        // A signal came before anything was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of zero sets no errno, so it gets a text of its own.
            m_lastError = n < 0 ? std::strerror(errno) : "nothing was written";
            return false;
        }
        // After a short write only the rest is sent: if 4 bytes of "abcdef" were taken, "ef"
        // follows. When a later write fails, the part already written stays in the file.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace tarvik::settings

#endif
