#include "link/queued_serial_link.h"

#include "link/link_error_texts.h"

#include <QScopedValueRollback>

namespace tarvik::link {

QueuedSerialLink::QueuedSerialLink(QObject *parent) : SerialLink(parent)
{
    m_drainPoll.setInterval(kDrainPollMs);
    m_drainPoll.setTimerType(Qt::PreciseTimer);
    connect(&m_drainPoll, &QTimer::timeout, this, &QueuedSerialLink::checkDrained);

    m_receivedAgain.setSingleShot(true);
    m_receivedAgain.setInterval(0);
    connect(&m_receivedAgain, &QTimer::timeout, this, &QueuedSerialLink::notifyReceived);

    m_failureReport.setSingleShot(true);
    m_failureReport.setInterval(0);
    connect(&m_failureReport, &QTimer::timeout, this, &QueuedSerialLink::reportFailure);
}

void QueuedSerialLink::open(const QString &portName, const settings::LineSettings &settings)
{
    close();
    openDevice(portName, settings);
    m_portName = portName;
    m_open = true;
}

void QueuedSerialLink::close()
{
    m_drainPoll.stop();
    m_receivedAgain.stop();
    m_failureReport.stop();
    m_failure.reset();
    m_output.clear();
    m_open = false;
    closeDevice();
    ++m_closes;
}

void QueuedSerialLink::write(const QByteArray &command, CommandKind kind)
{
    if (!isOpen())
        throw LinkError(QStringLiteral("The serial port is not open."));
    if (!m_output.push(command, kind))
        throw LinkError(OutputFullText());
    sendNext();
}

QByteArray QueuedSerialLink::read(qint64 maxBytes)
{
    if (!isOpen() || maxBytes <= 0)
        return {};
    const QScopedValueRollback<bool> taking(m_taking, true);
    return takeInput(maxBytes);
}

void QueuedSerialLink::discardInput()
{
    if (!isOpen())
        return;
    m_receivedAgain.stop();
    purgeInput();
}

void QueuedSerialLink::discardOutput()
{
    // Never a purge of the device's output: it would cut the command under way.
    m_output.dropWaitingPolls();
}

void QueuedSerialLink::notifyReceived()
{
    if (m_inRxChar) {
        // The receiver ran the event loop or took bytes in; its return decides whether to
        // announce again.
        m_receivedDuringRxChar = true;
        return;
    }
    if (m_taking) {
        // Taken in by a read outside a notification: announce what is left from the event loop.
        m_receivedAgain.start();
        return;
    }
    m_receivedAgain.stop();
    if (!isOpen() || m_failure)
        return;
    const qint64 waiting = bytesAvailable();
    if (waiting <= 0)
        return;
    const unsigned closes = m_closes;
    m_receivedDuringRxChar = false;
    {
        const QScopedValueRollback<bool> inRxChar(m_inRxChar, true);
        emit rxChar(waiting);
    }
    if (m_closes != closes || !isOpen())
        return; // the receiver closed the link
    // A device announces new bytes only. What the receiver left is announced again from the event
    // loop once it has taken some, so nothing is stranded and a receiver that reads nothing is not
    // called in a busy loop; it hears again when more bytes arrive.
    const qint64 left = bytesAvailable();
    if (left > 0 && (left < waiting || m_receivedDuringRxChar))
        m_receivedAgain.start();
}

void QueuedSerialLink::sendNext()
{
    if (!isOpen())
        return;
    const std::optional<QByteArray> next = m_output.startNext();
    if (!next)
        return;
    if (!startWrite(*next)) {
        noteFailure(Failure::Writing);
        return;
    }
    m_drainPoll.start();
}

void QueuedSerialLink::checkDrained()
{
    if (!isOpen() || !m_output.hasCurrent()) {
        m_drainPoll.stop();
        return;
    }
    switch (writeState()) {
    case WriteState::Underway: return;
    case WriteState::Failed:
        m_drainPoll.stop();
        noteFailure(Failure::Writing);
        return;
    case WriteState::Done: break;
    }
    if (unsentOutputBytes() > 0) {
        if (!m_drainPoll.isActive())
            m_drainPoll.start();
        return;
    }
    m_drainPoll.stop();
    m_output.finishCurrent();
    sendNext();
}

void QueuedSerialLink::noteFailure(Failure failure)
{
    if (m_failure)
        return;
    m_failure = failure;
    m_failureReport.start();
}

void QueuedSerialLink::reportFailure()
{
    if (!m_failure)
        return;
    // The device's own error texts for a failing line are often meaningless ("Success").
    QString cause = QStringLiteral("the device was disconnected or stopped responding");
    if (*m_failure == Failure::Reading)
        cause = QStringLiteral("reading from it failed");
    else if (*m_failure == Failure::Writing)
        cause = QStringLiteral("writing to it failed");
    const QString message = StoppedWorkingText(m_portName, cause);
    close();
    emit failed(message);
}

} // namespace tarvik::link
