#include "console_output.h"

namespace tarvik::cli {

ConsoleOutput::ConsoleOutput(std::FILE *out, std::FILE *err, bool outIsTerminal)
    : m_out(out), m_err(err), m_terminal(outIsTerminal)
{
}

void ConsoleOutput::line(const QString &text)
{
    endLive();
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
}

void ConsoleOutput::error(const QString &text)
{
    endLive();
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
    std::fputs((QStringLiteral("\r") + text + QStringLiteral("\x1b[K")).toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
    m_liveShown = true;
}

void ConsoleOutput::endLive()
{
    if (!m_liveShown)
        return;
    m_liveShown = false;
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

} // namespace tarvik::cli
