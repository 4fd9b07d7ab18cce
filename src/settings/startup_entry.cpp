#include "settings/startup_entry.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include "settings/desktop_entry.h"
#include "settings/file_content.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvik::settings {

namespace {

StartupEntryError SetError(const std::string &name)
{
    return StartupEntryError("Failed to set data for '" + name + "'");
}

StartupEntryError DeleteError(const std::string &name)
{
    return StartupEntryError("Failed to delete data for '" + name + "'");
}

} // namespace

StartupEntry::StartupEntry(std::string location) : m_location(std::move(location))
{
}

#ifdef _WIN32

namespace {

std::wstring Widen(const std::string &text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

} // namespace

void StartupEntry::Set(const std::string &name, const std::string &executablePath) const
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Widen(m_location).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        throw SetError(name);
    // Quoted, so that a path with blanks can never be taken for a shorter program and arguments.
    const std::wstring data = L"\"" + Widen(executablePath) + L"\"";
    const LONG result =
        RegSetValueExW(key, Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        throw SetError(name);
}

void StartupEntry::Remove(const std::string &name) const
{
    const std::wstring keyName = Widen(m_location);
    const std::wstring valueName = Widen(name);
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_SET_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return;
    if (opened != ERROR_SUCCESS) {
        // The list cannot be changed; that matters only when it holds the value.
        if (RegGetValueW(HKEY_LOCAL_MACHINE, keyName.c_str(), valueName.c_str(), RRF_RT_ANY, nullptr, nullptr,
                         nullptr) == ERROR_SUCCESS)
            throw DeleteError(name);
        return;
    }
    const LONG deleted = RegDeleteValueW(key, valueName.c_str());
    RegCloseKey(key);
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND)
        throw DeleteError(name);
}

#else

namespace {

// A name that would leave the folder or hide the file names no entry of ours.
bool IsPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

void StartupEntry::Set(const std::string &name, const std::string &executablePath) const
{
    if (!IsPlainName(name))
        throw SetError(name);
    std::string text;
    try {
        text = AutostartEntryText(name, executablePath);
    } catch (const std::invalid_argument &) {
        throw SetError(name);
    }
    std::error_code ignored;
    std::filesystem::create_directories(m_location, ignored);
    const std::string path = m_location + "/" + name + ".desktop";
    if (!ReplaceFileContent(path, text))
        throw SetError(name);
    // Every user's session reads the entry, whatever the umask of the process that wrote it. The
    // file just written is opened without following a link, so the mode lands on it alone.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd, 0644);
        ::close(fd);
    }
}

void StartupEntry::Remove(const std::string &name) const
{
    if (!IsPlainName(name))
        return;
    const std::string path = m_location + "/" + name + ".desktop";
    if (::unlink(path.c_str()) == 0)
        return;
    // The reason the removal gives says nothing about the entry (a read-only /etc answers EROFS
    // before it looks): only an entry seen to be there is reported.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    throw DeleteError(name);
}

#endif

} // namespace tarvik::settings
