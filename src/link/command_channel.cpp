#include "link/command_channel.h"

#include "protocol/commands.h"

namespace tarvik::link {

CommandChannel::CommandChannel(SerialLink &link, QObject *parent) : QObject(parent), m_link(link)
{
    Timer_UART.setInterval(kPollIntervalMs);
    Timer_UART.setTimerType(Qt::PreciseTimer);
    connect(&Timer_UART, &QTimer::timeout, this, &CommandChannel::Timer_UARTTimer);
}

void CommandChannel::SendCommand(const QByteArray &command)
{
    Timer_UART.stop();
    m_link.discardInput();
    m_link.discardOutput();
    m_link.write(command, CommandKind::User);
    Timer_UART.start();
}

void CommandChannel::startPolling()
{
    Timer_UART.start();
}

void CommandChannel::pollNow()
{
    const bool polling = Timer_UART.isActive();
    Timer_UARTTimer();
    // A failed poll has stopped the timer; it stays stopped.
    if (polling && Timer_UART.isActive())
        Timer_UART.start();
}

void CommandChannel::stopPolling()
{
    Timer_UART.stop();
}

void CommandChannel::Timer_UARTTimer()
{
    if (!m_link.isOpen())
        return;
    try {
        m_link.write(QByteArray(protocol::command::kPoll.data(),
                                static_cast<qsizetype>(protocol::command::kPoll.size())),
                     CommandKind::Poll);
    } catch (const LinkError &e) {
        Timer_UART.stop();
        emit pollFailed(QString::fromStdString(e.what()));
    }
}

} // namespace tarvik::link
