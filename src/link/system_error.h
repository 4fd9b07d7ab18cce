#pragma once
// Operating-system error codes and their descriptions, as the link's error texts quote them.

#include <QString>

namespace tarvik::link {

// The system's description of an error code without trailing blanks, line breaks or full stops,
// e.g. "Device or resource busy".
QString systemErrorText(int code);

// QSerialPort reports a failed system call only as the description of its code. Recovers the code:
// likelyCode (errno or GetLastError() read right after the call) when its description is the
// text, otherwise the first code whose description is the text; 0 when none is.
int systemErrorCodeFor(const QString &description, int likelyCode);

// errno on Posix, GetLastError() on Windows.
int lastSystemError();

} // namespace tarvik::link
