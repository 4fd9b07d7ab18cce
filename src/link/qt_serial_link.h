#pragma once
// The serial link over QSerialPort, for Linux. Each open works on a fresh QSerialPort, so nothing
// of a lost or closed port (its buffers, its error state, a signal still on its way) reaches the
// next one. A write has left when Qt's buffer is empty; the driver's queue is TIOCOUTQ. Input:
// QSerialPort buffers up to kInputBufferSize bytes, and a read also pulls in what the driver holds
// by then. Probing is probeDevice(), which also binds root.

#include "link/queued_serial_link.h"

#include <QSerialPort>
#include <QString>

namespace tarvik::link {

class QtSerialLink : public QueuedSerialLink {
    Q_OBJECT
public:
    explicit QtSerialLink(QObject *parent = nullptr);
    ~QtSerialLink() override;

    PortProbe probe(const QString &portName) override;
    qint64 bytesAvailable() const override;

private:
    // A fresh QSerialPort for each open; its errors count from then on, outside our own calls.
    void openDevice(const QString &portName, const settings::LineSettings &settings) override;
    void closeDevice() override;
    void portError(QSerialPort::SerialPortError error);
    void noteError(QSerialPort::SerialPortError error);

    // A write is under way while bytes wait in Qt's buffer; the driver's queue is TIOCOUTQ, always
    // 0 on a pseudo-terminal.
    bool startWrite(const QByteArray &command) override;
    WriteState writeState() override;
    qint64 unsentOutputBytes() const override;

    QByteArray takeInput(qint64 maxBytes) override;
    void pullFromDriver();
    void purgeInput() override;

    // Counts our own calls into the port while it runs; errors raised inside one are thrown by it.
    class OwnCall {
    public:
        explicit OwnCall(QtSerialLink &link) : m_link(link) { ++m_link.m_ownCalls; }
        ~OwnCall() { --m_link.m_ownCalls; }
        OwnCall(const OwnCall &) = delete;
        OwnCall &operator=(const OwnCall &) = delete;

    private:
        QtSerialLink &m_link;
    };

    QSerialPort *m_port = nullptr;
    int m_ownCalls = 0;
};

} // namespace tarvik::link
