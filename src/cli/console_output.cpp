#include "cli/console_output.h"

#include "cli/platform/console_stream.h"
#include "cli/exit_status.h"

#include <cstring>

namespace tarvik::cli {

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
    if (const int code = WriteText(m_out, text); code != 0) {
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
    WriteText(m_err, QStringLiteral("tarvik-cli: ") + text + QLatin1Char('\n'));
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
