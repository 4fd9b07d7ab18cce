#pragma once
// A file that lines are appended to (a log): opened without following a link and without waiting,
// only when it is a regular file, and every write checked, so a full disk is a failure.

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::settings {

class AppendFile {
public:
    AppendFile() = default;
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;
    ~AppendFile();

    // Opens path for appending, making it when missing. Returns why it cannot, as the end of a
    // sentence naming the path: a symbolic link, a named pipe or a device there is refused.
    std::optional<std::string> open(const std::string &path);
    // Appends all of text; false, with the cause in lastError(), when the file took less.
    bool append(std::string_view text);
    const std::string &lastError() const { return m_lastError; }

private:
#ifdef _WIN32
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    std::string m_lastError;
};

} // namespace tarvik::settings
