#include "link/qt_serial_link.h"

#include "link/device_probe.h"
#include "link/link_error_texts.h"
#include "link/port_names.h"
#include "link/system_error.h"

#include <QFile>

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <utility>

namespace tarvik::link {

using settings::DataBits;
using settings::LineSettings;
using settings::Parity;
using settings::StopBits;

namespace {

constexpr int kBusyCode = EBUSY;
constexpr int kInvalidCode = EINVAL;
constexpr int kFailureCode = EIO;

// False only when the path names nothing at all; any other trouble is the open's to report.
bool deviceExists(const QString &devicePath)
{
    if (devicePath.isEmpty())
        return false;
    struct stat status {};
    if (::stat(QFile::encodeName(devicePath).constData(), &status) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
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

QtSerialLink::QtSerialLink(QObject *parent) : QueuedSerialLink(parent)
{
}

QtSerialLink::~QtSerialLink()
{
    close();
}

PortProbe QtSerialLink::probe(const QString &portName)
{
    return probeDevice(devicePathForPort(portName));
}

qint64 QtSerialLink::bytesAvailable() const
{
    return isOpen() ? m_port->bytesAvailable() : 0;
}

void QtSerialLink::openDevice(const QString &portName, const LineSettings &settings)
{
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

    {
        const OwnCall call(*this);
        if (!port->open(QIODevice::ReadWrite)) {
            const QString message = openFailureText(portName, *port, lastSystemError());
            closeDevice();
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
            closeDevice();
            throw LinkError(message);
        }
    }
    connect(port, &QSerialPort::readyRead, this, &QtSerialLink::notifyReceived);
    // bytesWritten() comes when Qt's buffer has gone to the driver.
    connect(port, &QSerialPort::bytesWritten, this, &QtSerialLink::checkDrained);
}

void QtSerialLink::closeDevice()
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

bool QtSerialLink::startWrite(const QByteArray &command)
{
    return m_port->write(command) == command.size();
}

QueuedSerialLink::WriteState QtSerialLink::writeState()
{
    return m_port->bytesToWrite() > 0 ? WriteState::Underway : WriteState::Done;
}

qint64 QtSerialLink::unsentOutputBytes() const
{
    int bytes = 0;
    if (m_port == nullptr || ::ioctl(m_port->handle(), TIOCOUTQ, &bytes) != 0)
        return 0; // a vanished device is reported by the port's own error
    return bytes;
}

QByteArray QtSerialLink::takeInput(qint64 maxBytes)
{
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
        m_port->waitForReadyRead(0);
    }
    if (m_port == nullptr)
        return;
    const QSerialPort::SerialPortError error = m_port->error();
    if (error == QSerialPort::TimeoutError) // nothing new: not a failure
        m_port->clearError();
    else if (error != QSerialPort::NoError)
        noteError(error);
}

void QtSerialLink::purgeInput()
{
    const OwnCall call(*this);
    if (!m_port->clear(QSerialPort::Input))
        throw LinkError(clearFailureText(*m_port, lastSystemError()));
    // A full buffer stops Qt's read notifications and clear() does not start them again; a read
    // does, taking nothing from the buffer just emptied.
    char none = 0;
    m_port->read(&none, 1);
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
    default: noteError(error); break;
    }
}

void QtSerialLink::noteError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError: noteFailure(Failure::Reading); break;
    case QSerialPort::WriteError: noteFailure(Failure::Writing); break;
    default: noteFailure(Failure::Stopped); break;
    }
}

} // namespace tarvik::link
