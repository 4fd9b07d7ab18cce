#pragma once
// A pseudo-terminal pair for link tests. The test plays the device on the master side; the link
// opens the slave, a real tty device. Closing the master is a faithful "adapter unplugged".

#include <QByteArray>
#include <QString>

namespace tarvik::test {

class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return m_master >= 0; }
    // The slave device, e.g. "/dev/pts/5".
    QString slavePath() const { return m_slavePath; }

    // Sends bytes to the link, as the device would.
    void send(const QByteArray &bytes);
    // Bytes the link has written so far (what the device has received), without waiting.
    QByteArray takeReceived();
    // Waits until `count` bytes have come from the link, running the event loop meanwhile.
    QByteArray receive(qsizetype count, int timeoutMs = 3000);
    void closeMaster();

private:
    int m_master = -1;
    QString m_slavePath;
};

} // namespace tarvik::test
