/*
 * Trims the system's text for an error code and, in reverse, finds a code by comparing texts.
 */
#include "link/system_error.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#endif

namespace tarvik::link {

namespace {

// Posix codes stay well below this; on Windows the likely code nearly always matches first.
constexpr int kHighestSearchedCode = 255;

} // namespace

QString systemErrorText(int code)
{
    QString text = qt_error_string(code);
    qsizetype end = text.size();
    // Strips any mix from the end, so "Busy. \r\n" becomes "Busy"; end > 0 keeps at() in range.
    while (end > 0 && (text.at(end - 1).isSpace() || text.at(end - 1) == QLatin1Char('.')))
        --end;
    text.truncate(end);
    return text;
}

int systemErrorCodeFor(const QString &description, int likelyCode)
{
    if (description.isEmpty())
        return 0;
    // Compared untrimmed, so text from systemErrorText() can miss its own code.
    if (likelyCode > 0 && qt_error_string(likelyCode) == description)
        return likelyCode;
    for (int code = 1; code <= kHighestSearchedCode; ++code) {
        if (qt_error_string(code) == description)
            return code;
    }
    return 0;
}

// Later system calls can overwrite the value.
int lastSystemError()
{
#ifdef Q_OS_WIN
    return static_cast<int>(::GetLastError());
#else
    return errno;
#endif
}

} // namespace tarvik::link
