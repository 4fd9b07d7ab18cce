#include "cli/platform/console_stream.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tarvik::cli {

void IgnoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

bool ShowsLiveLine(std::FILE *stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

int WriteText(std::FILE *stream, const QString &text)
{
    if (std::fputs(text.toUtf8().constData(), stream) < 0 || std::fflush(stream) != 0)
        return errno;
    return 0;
}

} // namespace tarvik::cli
