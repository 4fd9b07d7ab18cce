/*
 * Makes a pseudo-terminal pair and keeps just the master descriptor, with -1 meaning closed.
 * open() first closes the pair held before, then configures the new one completely before storing
 * it.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace tarvik::sim {

namespace {

[[noreturn]] void throwErrno(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    close();
}

void PseudoTerminal::open()
{
    close();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        throwErrno("posix_openpt");
    // Closes the half-made master before throwing. errno is saved first because ::close may
    // overwrite it and throwErrno reads it.
    auto fail = [master](const char *what) {
        const int error = errno;
        ::close(master);
        errno = error;
        throwErrno(what);
    };
    if (grantpt(master) != 0)
        fail("grantpt");
    if (unlockpt(master) != 0)
        fail("unlockpt");
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0)
        fail("ptsname_r");
    const int flags = fcntl(master, F_GETFL);
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
        fail("fcntl O_NONBLOCK");
    if (fcntl(master, F_SETFD, FD_CLOEXEC) != 0)
        fail("fcntl FD_CLOEXEC");
    // Termios calls on the master act on the slave's line settings.
    termios settings{};
    if (tcgetattr(master, &settings) != 0)
        fail("tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(master, TCSANOW, &settings) != 0)
        fail("tcsetattr");
    // Stored only after every step has succeeded, so a throw above leaves the object closed.
    m_master = master;
    m_slavePath = name;
}

void PseudoTerminal::close()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool PseudoTerminal::slaveHungUp() const
{
    if (m_master < 0)
        return false;
    // The zero timeout makes poll answer at once; POLLHUP is reported without being asked for.
    pollfd pfd{m_master, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLHUP) != 0;
}

} // namespace tarvik::sim
