#pragma once
// What tarvik-cli prints: results on standard output, one message per failure on standard error,
// and the live line of "watch", which is rewritten in place on a terminal and becomes one line per
// update otherwise, so a log file or a pipe never receives a line rewritten in place (on Windows
// they get the C runtime's CR LF line ends, as Windows text does). A write to standard
// output that fails (the reader of a pipe has gone: "read --count 10 | head -1") ends the command
// with CommandFailure (ExitStatus::OutputFailed) like any other failure, so the port is closed
// properly; SIGPIPE must be ignored for that (IgnoreBrokenPipeSignal, console_stream.h).

#include "cli/platform/console_stream.h"

#include <QString>

#include <cstdio>

namespace tarvik::cli {

class ConsoleOutput {
public:
    ConsoleOutput(std::FILE *out, std::FILE *err, bool outIsTerminal);

    // line, live and endLive throw CommandFailure (OutputFailed) when standard output fails.
    void line(const QString &text);
    void error(const QString &text); // "tarvik-cli: " + text
    void live(const QString &text);
    // Ends a live line on a terminal, so what follows starts on a line of its own.
    void endLive();

private:
    void write(const QString &text);

    std::FILE *m_out;
    std::FILE *m_err;
    bool m_terminal;
    bool m_liveShown = false;
};

} // namespace tarvik::cli
