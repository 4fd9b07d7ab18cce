#include "qt_serial_link.h"

#include "device_probe.h"
#include "link_error_texts.h"
#include "port_names.h"
#include "system_error.h"

#include <QFile>
#include <QScopedValueRollback>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>
#endif

namespace tarvik {

namespace {

#ifdef Q_OS_WIN
constexpr int kBusyCode = ERROR_ACCESS_DENIED;
constexpr int kInvalidCode = ERROR_INVALID_PARAMETER;
constexpr int kFailureCode = ERROR_GEN_FAILURE;
#else
constexpr int kBusyCode = EBUSY;
constexpr int kInvalidCode = EINVAL;
constexpr int kFailureCode = EIO;
#endif

// False only when the path names nothing at all; any other trouble is the open's to report.
bool deviceExists(const QString &devicePath)
{
    if (devicePath.isEmpty())
        return false;
#ifdef Q_OS_WIN
    return true; // QSerialPort reports a missing COM port as DeviceNotFoundError
#else
    struct stat status {};
    if (::stat(QFile::encodeName(devicePath).constData(), &status) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
#endif
}

qint64 driverOutputQueueSize(const QSerialPort &port)
{
#ifdef Q_OS_WIN
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(port.handle(), &errors, &status))
        return 0;
    return status.cbOutQue;
#elif defined(TIOCOUTQ)
    int bytes = 0;
    if (::ioctl(port.handle(), TIOCOUTQ, &bytes) != 0)
        return 0; // a vanished device is reported by the port's own error
    return bytes;
#else
    return 0;
#endif
}

QString openFailureText(const QString &portName, const QSerialPort &port, int likelyCode)
{
    const QSerialPort::SerialPortError error = port.error();
    if (error == QSerialPort::DeviceNotFoundError)
        return NotFoundText(portName);
    int code = systemErrorCodeFor(port.errorString(), likelyCode);
    if (error == QSerialPort::UnsupportedOperationError) {
        // The device opened but refused the line settings (or is no serial device at all).
        if (code == 0)
            code = kInvalidCode;
        return CodedErrorText("Error writing dcb", code);
    }
    if (code == 0) // Qt's own texts: "Permission error while locking the device" and the like
        code = error == QSerialPort::PermissionError ? kBusyCode : kFailureCode;
    return CantOpenText(portName, code);
}

QString clearFailureText(const QSerialPort &port, int likelyCode)
{
    int code = systemErrorCodeFor(port.errorString(), likelyCode);
    if (code == 0)
        code = kFailureCode;
    return CodedErrorText("Error clearing buffers", code);
}

// Qt's own error text for a failing line is often meaningless ("Success", "Unknown error").
QString failureText(const QString &portName, QSerialPort::SerialPortError error)
{
    QString cause;
    switch (error) {
    case QSerialPort::ReadError: cause = QStringLiteral("reading from it failed"); break;
    case QSerialPort::WriteError: cause = QStringLiteral("writing to it failed"); break;
    default: cause = QStringLiteral("the device was disconnected or stopped responding"); break;
    }
    return StoppedWorkingText(portName, cause);
}

QSerialPort::Parity portParity(Parity parity)
{
    switch (parity) {
    case Parity::None: return QSerialPort::NoParity;
    case Parity::Even: return QSerialPort::EvenParity;
    case Parity::Odd: return QSerialPort::OddParity;
    case Parity::Mark: return QSerialPort::MarkParity;
    case Parity::Space: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::DataBits portDataBits(DataBits dataBits)
{
    return dataBits == DataBits::Seven ? QSerialPort::Data7 : QSerialPort::Data8;
}

QSerialPort::StopBits portStopBits(StopBits stopBits)
{
    return stopBits == StopBits::Two ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

} // namespace

QtSerialLink::QtSerialLink(QObject *parent) : SerialLink(parent)
{
    m_drainPoll.setInterval(kDrainPollMs);
    m_drainPoll.setTimerType(Qt::PreciseTimer);
    connect(&m_drainPoll, &QTimer::timeout, this, &QtSerialLink::checkDrained);

    m_receivedAgain.setSingleShot(true);
    m_receivedAgain.setInterval(0);
    connect(&m_receivedAgain, &QTimer::timeout, this, &QtSerialLink::notifyReceived);

    m_failureReport.setSingleShot(true);
    m_failureReport.setInterval(0);
    connect(&m_failureReport, &QTimer::timeout, this, &QtSerialLink::reportFailure);
}

QtSerialLink::~QtSerialLink()
{
    close();
}

PortProbe QtSerialLink::probe(const QString &portName)
{
    return probeDevice(devicePathForPort(portName));
}

void QtSerialLink::open(const QString &portName, const LineSettings &settings)
{
    close();
    const QString device = devicePathForPort(portName);
    if (!deviceExists(device))
        throw LinkError(NotFoundText(portName));

    auto *port = new QSerialPort(this);
    port->setPortName(device);
    port->setBaudRate(settings.baudRate);
    port->setParity(portParity(settings.parity));
    port->setDataBits(portDataBits(settings.dataBits));
    port->setStopBits(portStopBits(settings.stopBits));
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->setReadBufferSize(kInputBufferSize);
    connect(port, &QSerialPort::errorOccurred, this, &QtSerialLink::portError);
    m_port = port;
    m_portName = portName;

    {
        const OwnCall call(*this);
        if (!port->open(QIODevice::ReadWrite)) {
            const QString message = openFailureText(portName, *port, lastSystemError());
            releasePort();
            throw LinkError(message);
        }
        // DTR and RTS inactive. A pseudo-terminal has no modem lines and refuses both calls
        // ("Inappropriate ioctl for device"); it is a usable port all the same.
        port->setDataTerminalReady(false);
        port->setRequestToSend(false);
        port->clearError();
        // Qt does not flush at open: bytes that arrived before are none of ours.
        if (!port->clear(QSerialPort::Input)) {
            const QString message = clearFailureText(*port, lastSystemError());
            releasePort();
            throw LinkError(message);
        }
    }
    connect(port, &QSerialPort::readyRead, this, &QtSerialLink::notifyReceived);
    connect(port, &QSerialPort::bytesWritten, this, &QtSerialLink::checkDrained);
}

void QtSerialLink::close()
{
    m_drainPoll.stop();
    m_receivedAgain.stop();
    m_failureReport.stop();
    m_failure = QSerialPort::NoError;
    m_output.clear();
    releasePort();
}

bool QtSerialLink::isOpen() const
{
    return m_port != nullptr && m_port->isOpen();
}

void QtSerialLink::write(const QByteArray &command, CommandKind kind)
{
    if (!isOpen())
        throw LinkError(QStringLiteral("The serial port is not open."));
    if (!m_output.push(command, kind))
        throw LinkError(OutputFullText());
    sendNext();
}

QByteArray QtSerialLink::read(qint64 maxBytes)
{
    if (!isOpen() || maxBytes <= 0)
        return {};
    if (m_port->bytesAvailable() < maxBytes)
        pullFromDriver();
    return m_port->read(maxBytes);
}

// Qt moves bytes from the driver into its buffer only when the event loop runs. A receiver that
// pauses before reading, so that the rest of a reply can arrive, must get those bytes too.
void QtSerialLink::pullFromDriver()
{
    {
        const OwnCall call(*this);
        const QScopedValueRollback<bool> pulling(m_pulling, true);
        m_port->waitForReadyRead(0);
    }
    if (m_port == nullptr)
        return;
    const QSerialPort::SerialPortError error = m_port->error();
    if (error == QSerialPort::TimeoutError) // nothing new: not a failure
        m_port->clearError();
    else if (error != QSerialPort::NoError)
        noteFailure(error);
}

qint64 QtSerialLink::bytesAvailable() const
{
    return isOpen() ? m_port->bytesAvailable() : 0;
}

void QtSerialLink::discardInput()
{
    if (!isOpen())
        return;
    m_receivedAgain.stop();
    const OwnCall call(*this);
    if (!m_port->clear(QSerialPort::Input))
        throw LinkError(clearFailureText(*m_port, lastSystemError()));
}

void QtSerialLink::discardOutput()
{
    // Never QSerialPort::clear(Output): it flushes the driver and can cut the command under way.
    m_output.dropWaitingPolls();
}

qint64 QtSerialLink::unsentOutputBytes() const
{
    return m_port != nullptr ? driverOutputQueueSize(*m_port) : 0;
}

void QtSerialLink::notifyReceived()
{
    if (m_inRxChar) {
        // The receiver ran the event loop or pulled bytes in; its return decides whether to
        // announce again.
        m_receivedDuringRxChar = true;
        return;
    }
    if (m_pulling) {
        // Pulled in by a read outside a notification: announce what is left from the event loop.
        m_receivedAgain.start();
        return;
    }
    m_receivedAgain.stop();
    QSerialPort *const port = m_port;
    if (port == nullptr || m_failure != QSerialPort::NoError)
        return;
    const qint64 waiting = port->bytesAvailable();
    if (waiting <= 0)
        return;
    m_receivedDuringRxChar = false;
    {
        const QScopedValueRollback<bool> inRxChar(m_inRxChar, true);
        emit rxChar(waiting);
    }
    if (m_port != port)
        return; // the receiver closed the link
    // Qt announces new bytes only. What the receiver left is announced again from the event loop
    // once it has taken some, so nothing is stranded and a receiver that reads nothing is not
    // called in a busy loop; it hears again when more bytes arrive.
    const qint64 left = port->bytesAvailable();
    if (left > 0 && (left < waiting || m_receivedDuringRxChar))
        m_receivedAgain.start();
}

void QtSerialLink::sendNext()
{
    if (m_port == nullptr)
        return;
    const std::optional<QByteArray> next = m_output.startNext();
    if (!next)
        return;
    if (m_port->write(*next) != next->size())
        noteFailure(QSerialPort::WriteError);
}

void QtSerialLink::checkDrained()
{
    if (m_port == nullptr || !m_output.hasCurrent() || m_port->bytesToWrite() > 0) {
        m_drainPoll.stop(); // bytesWritten() comes when Qt's buffer has gone to the driver
        return;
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

void QtSerialLink::portError(QSerialPort::SerialPortError error)
{
    if (m_ownCalls > 0)
        return;
    switch (error) {
    case QSerialPort::NoError:      // emitted on every open
    case QSerialPort::TimeoutError: // only the blocking waits raise these four,
    case QSerialPort::NotOpenError: // which the link does not use
    case QSerialPort::OpenError:
    case QSerialPort::UnsupportedOperationError: return;
    default: noteFailure(error); break;
    }
}

void QtSerialLink::noteFailure(QSerialPort::SerialPortError error)
{
    // A hang-up can raise a flood of errors; the first one counts. The port is closed from the
    // event loop, outside QSerialPort's own call that raised the error.
    if (m_failure != QSerialPort::NoError)
        return;
    m_failure = error;
    m_failureReport.start();
}

void QtSerialLink::reportFailure()
{
    if (m_failure == QSerialPort::NoError)
        return;
    const QString message = failureText(m_portName, m_failure);
    close();
    emit failed(message);
}

void QtSerialLink::releasePort()
{
    if (m_port == nullptr)
        return;
    QSerialPort *const port = std::exchange(m_port, nullptr);
    disconnect(port, nullptr, this, nullptr);
    if (port->isOpen())
        port->close();
    // Deleted later: this may run inside one of the port's own signals.
    port->deleteLater();
}

} // namespace tarvik
