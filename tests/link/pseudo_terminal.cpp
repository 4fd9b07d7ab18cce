/*
 * Plays the far end of a serial line for tests: the link opens the slave path while the test
 * writes to and reads from the master. send() and receive() wait through QTest::qWait(), so a link
 * in the same thread can run meanwhile. Both give up at a deadline without reporting it.
 */
#include "pseudo_terminal.h"

#include "raw_pty_master.h"

#include <QDeadlineTimer>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tarvik::test {

PseudoTerminal::PseudoTerminal()
{
    m_master = OpenRawPtyMaster(m_slavePath);
}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
}

void PseudoTerminal::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    const QDeadlineTimer deadline(3000);
    while (m_master >= 0 && sent < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n =
            ::write(m_master, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
        // A write may take just part of the bytes; `sent` marks where the next one goes on.
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EAGAIN)
            QTest::qWait(1); // the tty is full until the link reads
        else if (n < 0 && errno != EINTR)
            return;
    }
}

QByteArray PseudoTerminal::takeReceived()
{
    return ReadAvailable(m_master);
}

QByteArray PseudoTerminal::receive(qsizetype count, int timeoutMs)
{
    QByteArray received;
    const QDeadlineTimer deadline(timeoutMs);
    while (received.size() < count && !deadline.hasExpired()) {
        received += takeReceived();
        if (received.size() < count)
            QTest::qWait(5);
    }
    return received;
}

void PseudoTerminal::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Keeps the destructor from closing the descriptor again.
    m_master = -1;
}

} // namespace tarvik::test
