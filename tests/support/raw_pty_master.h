#pragma once
// The master side of a pseudo-terminal for tests: opened in raw, non-blocking mode, so that every
// byte a test sends reaches the slave unchanged and a full terminal never blocks the test.

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tarvik::test {

// The master's descriptor and the slave's path, or -1 when no pseudo-terminal could be made.
inline int OpenRawPtyMaster(QString &slavePath)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return -1;
    termios raw{};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::tcgetattr(master, &raw) != 0) {
        ::close(master);
        return -1;
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    slavePath = QString::fromLocal8Bit(::ptsname(master));
    return master;
}

// Everything the master can read now, without waiting.
inline QByteArray ReadAvailable(int master)
{
    QByteArray received;
    char buffer[512];
    while (master >= 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    return received;
}

} // namespace tarvik::test
