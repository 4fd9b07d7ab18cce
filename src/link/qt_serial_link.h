#pragma once
// The serial link over QSerialPort. Each open works on a fresh QSerialPort, so nothing of a lost
// or closed port (its buffers, its error state, a signal still on its way) reaches the next one.
//
// Output: commands wait in an OutputQueue and go to the port one at a time; the next one is handed
// over only when the previous has left Qt's buffer and the driver's (TIOCOUTQ), polled every few
// milliseconds while a command drains. A discard of pending output therefore only drops waiting
// polls. Input: QSerialPort buffers up to 4096 bytes, like the driver buffer; rxChar() carries the
// count of buffered bytes. Failures while open close the port and are reported once by failed().

#include "output_queue.h"
#include "serial_link.h"

#include <QSerialPort>
#include <QString>
#include <QTimer>

namespace tarvik {

class QtSerialLink : public SerialLink {
    Q_OBJECT
public:
    static constexpr qint64 kInputBufferSize = 4096;
    static constexpr int kDrainPollMs = 2;

    explicit QtSerialLink(QObject *parent = nullptr);
    ~QtSerialLink() override;

    PortProbe probe(const QString &portName) override;
    // Opening an open link closes it first.
    void open(const QString &portName, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override;

    void write(const QByteArray &command, CommandKind kind) override;
    QByteArray read(qint64 maxBytes) override;
    qint64 bytesAvailable() const override;
    // Both do nothing while the link is closed: nothing is pending then.
    void discardInput() override;
    void discardOutput() override;

protected:
    // Bytes the driver still holds for transmission (TIOCOUTQ); always 0 on a pseudo-terminal.
    virtual qint64 unsentOutputBytes() const;

private:
    void notifyReceived();
    void pullFromDriver();
    void sendNext();
    void checkDrained();
    void portError(QSerialPort::SerialPortError error);
    void noteFailure(QSerialPort::SerialPortError error);
    void reportFailure();
    void releasePort();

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
    QString m_portName;
    OutputQueue m_output;
    QTimer m_drainPoll;
    QTimer m_receivedAgain;
    QTimer m_failureReport;
    QSerialPort::SerialPortError m_failure = QSerialPort::NoError;
    int m_ownCalls = 0;
    bool m_inRxChar = false;
    bool m_pulling = false;
    bool m_receivedDuringRxChar = false;
};

} // namespace tarvik
