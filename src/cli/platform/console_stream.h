#pragma once
// Text to a standard stream, the platform's way: the same UTF-8 text everywhere, except that a
// Windows console is written as UTF-16 (WriteConsoleW), which it shows whatever its code page.
// console_stream_posix.cpp or console_stream_win32.cpp, whichever CMake builds, defines them.

#include <QString>

#include <cstdio>

namespace tarvik::cli {

// Makes a write to a pipe without a reader fail with EPIPE instead of killing the process, which
// would leave the port open in exclusive mode on a pseudo-terminal. Process-wide; Windows has no
// such signal.
void IgnoreBrokenPipeSignal();

// Whether the stream can show a live line rewritten in place: a terminal; on Windows a console
// that takes the erase sequence (it is switched to take it here, where it can).
bool ShowsLiveLine(std::FILE *stream);

// Writes the text and flushes; 0, or the errno of the failure.
int WriteText(std::FILE *stream, const QString &text);

} // namespace tarvik::cli
