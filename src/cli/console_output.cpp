#include "console_output.h"

#include "exit_status.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace tarvik::cli {

void IgnoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

ConsoleOutput::ConsoleOutput(std::FILE *out, std::FILE *err, bool outIsTerminal)
    : m_out(out), m_err(err), m_terminal(outIsTerminal)
{
}

void ConsoleOutput::line(const QString &text)
{
    endLive();
    write(text + QLatin1Char('\n'));
}

void ConsoleOutput::write(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    if (std::fputs(bytes.constData(), m_out) < 0 || std::fflush(m_out) != 0) {
        const int code = errno;
        std::clearerr(m_out);
        // Nothing more can be shown; the message goes to standard error, which may still be read.
        throw CommandFailure(ExitStatus::OutputFailed,
                             std::string("cannot write to standard output: ") + std::strerror(code));
    }
}

void ConsoleOutput::error(const QString &text)
{
    try {
        endLive();
    } catch (const CommandFailure &) {
        // The message still goes to standard error.
    }
    std::fputs((QStringLiteral("tarvik-cli: ") + text + QLatin1Char('\n')).toLocal8Bit().constData(), m_err);
    std::fflush(m_err);
}

void ConsoleOutput::live(const QString &text)
{
    if (!m_terminal) {
        line(text);
        return;
    }
    // Back to the start of the line, the new text, then erase what a longer old text left.
    m_liveShown = true;
    write(QStringLiteral("\r") + text + QStringLiteral("\x1b[K"));
}

void ConsoleOutput::endLive()
{
    if (!m_liveShown)
        return;
    m_liveShown = false;
    write(QStringLiteral("\n"));
}

} // namespace tarvik::cli
