#pragma once
// The discipline every command is sent by, and the 333 ms poll. A send stops the poll timer,
// discards pending input and output, writes the command and starts the timer again, so the next
// poll comes a full interval after the send.

#include "link/serial_link.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace tarvik::link {

class CommandChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 333;

    explicit CommandChannel(SerialLink &link, QObject *parent = nullptr);

    // Stops the timer, discards input and output, writes the command (a user command: never
    // dropped by a later discard) and restarts the timer. LinkError from the link propagates; the
    // timer then stays stopped.
    void SendCommand(const QByteArray &command);

    void startPolling();
    // Polls now, for a caller that wants a reading at once rather than at the next tick; a running
    // timer starts again, so the next poll comes a full interval later. pollFailed as for a tick.
    void pollNow();
    void stopPolling();
    bool isPolling() const { return Timer_UART.isActive(); }
    const QTimer &pollTimer() const { return Timer_UART; }

signals:
    // A poll could not be written; the timer has stopped. The window closes the link and says so.
    void pollFailed(const QString &message);

private:
    // Writes "CS1?" when the link is open; discards nothing, logs nothing.
    void Timer_UARTTimer();

    SerialLink &m_link;
    QTimer Timer_UART;
};

} // namespace tarvik::link
