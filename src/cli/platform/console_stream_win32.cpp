#include "cli/platform/console_stream.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <string>

namespace tarvik::cli {

namespace {

// The console behind the stream, or nothing when it goes to a pipe or a file.
HANDLE ConsoleOf(std::FILE *stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

} // namespace

void IgnoreBrokenPipeSignal()
{
}

bool ShowsLiveLine(std::FILE *stream)
{
    const HANDLE console = ConsoleOf(stream);
    DWORD mode = 0;
    return console != nullptr && GetConsoleMode(console, &mode) &&
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int WriteText(std::FILE *stream, const QString &text)
{
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        // Through the C stream in text mode: a pipe or a file gets UTF-8 with CR LF line ends.
        if (std::fputs(text.toUtf8().constData(), stream) >= 0 && std::fflush(stream) == 0)
            return 0;
        // The C runtime calls a pipe without a reader an invalid argument. Windows says the pipe
        // is being closed (ERROR_NO_DATA), wine that it is not connected.
        const DWORD code = GetLastError();
        return code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_BROKEN_PIPE ? EPIPE
                                                                                                      : errno;
    }
    std::fflush(stream);
    const std::wstring wide = text.toStdWString();
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
        return EIO;
    return 0;
}

} // namespace tarvik::cli
