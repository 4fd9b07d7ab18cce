#pragma once
// What tarvik-cli prints: results on standard output, one message per failure on standard error,
// and the live line of "watch", which is rewritten in place on a terminal and becomes one line per
// update otherwise, so a log file or a pipe never receives carriage returns.

#include <QString>

#include <cstdio>

namespace tarvik::cli {

class ConsoleOutput {
public:
    ConsoleOutput(std::FILE *out, std::FILE *err, bool outIsTerminal);

    void line(const QString &text);
    void error(const QString &text); // "tarvik-cli: " + text
    void live(const QString &text);
    // Ends a live line on a terminal, so what follows starts on a line of its own.
    void endLive();

private:
    std::FILE *m_out;
    std::FILE *m_err;
    bool m_terminal;
    bool m_liveShown = false;
};

} // namespace tarvik::cli
