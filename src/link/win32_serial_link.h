#pragma once
// The serial link over the Win32 communications API, for the Windows build (where QSerialPort is
// not available from Debian's sources). It sets the line up as the controller expects it: the port
// opened exclusively with overlapped I/O, the line set through a DCB with DTR, RTS and every flow
// control off, driver buffers of 4096 bytes in and 2048 out.
//
// Input: a reader thread waits in an overlapped ReadFile (it returns as soon as any byte has
// arrived) and keeps up to 4096 received bytes; rxChar() is emitted on the UI thread through a
// queued call, one at a time. Output: commands wait in an OutputQueue and go to the port one at a
// time, as overlapped writes from the UI thread; the next one is handed over when the previous
// write has completed and the driver's output queue is empty, polled every few milliseconds while
// a command drains. A discard of pending output therefore only drops waiting polls. Failures
// while open close the port and are reported once by failed().

#include "output_queue.h"
#include "serial_link.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

namespace tarvik {

class Win32SerialLink : public SerialLink {
    Q_OBJECT
public:
    static constexpr qint64 kInputBufferSize = 4096;
    static constexpr qint64 kOutputBufferSize = 2048;
    static constexpr int kDrainPollMs = 2;

    explicit Win32SerialLink(QObject *parent = nullptr);
    ~Win32SerialLink() override;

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

private:
    enum class Failure { None, Read, Write };

    void readLoop(void *port, void *stopEvent, unsigned generation);
    void postReceived(unsigned generation);
    void postFailure(Failure failure, unsigned generation);
    void notifyReceived();
    void sendNext();
    void checkDrained();
    void noteFailure(Failure failure);
    void reportFailure();
    void releasePort();

    // Win32 handles, kept as void * so that this header needs no <windows.h>.
    void *m_port = nullptr;
    void *m_stopEvent = nullptr;
    void *m_writeEvent = nullptr;
    // The OVERLAPPED of the write under way; allocated so its address stays fixed.
    void *m_writeOverlapped = nullptr;
    bool m_writePending = false;
    QByteArray m_writing;

    std::thread m_reader;
    // Each open gets a new number; queued calls of an earlier one are ignored.
    std::atomic<unsigned> m_generation{0};
    std::atomic<bool> m_receivedPosted{false};

    mutable std::mutex m_inputMutex;
    QByteArray m_input;

    QString m_portName;
    OutputQueue m_output;
    QTimer m_drainPoll;
    QTimer m_receivedAgain;
    QTimer m_failureReport;
    Failure m_failure = Failure::None;
    bool m_inRxChar = false;
    bool m_receivedDuringRxChar = false;
};

} // namespace tarvik
