#pragma once
// The serial link over the Win32 communications API, for the Windows build (where QSerialPort is
// not available from Debian's sources). It sets the line up as the controller expects it: the port
// opened exclusively with overlapped I/O, the line set through a DCB with DTR, RTS and every flow
// control off, driver buffers of 4096 bytes in and 2048 out.
//
// Input: a reader thread waits in an overlapped ReadFile (it returns as soon as any byte has
// arrived) and keeps up to kInputBufferSize received bytes; the UI thread hears of them through a
// queued call, one at a time. The bytes become visible to bytesAvailable() and read() only on the
// UI thread, in that call right before the notification or in a read, as with QSerialPort.
// Output: overlapped writes from the UI thread; a write has left when it has completed, and the
// driver's queue is cbOutQue.

#include "link/queued_serial_link.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace tarvik::link {

class Win32SerialLink : public QueuedSerialLink {
    Q_OBJECT
public:
    static constexpr qint64 kOutputBufferSize = 2048;

    explicit Win32SerialLink(QObject *parent = nullptr);
    ~Win32SerialLink() override;

    PortProbe probe(const QString &portName) override;
    qint64 bytesAvailable() const override;

private:
    // Input: the reader thread keeps what arrives and tells the UI thread, which takes it.
    void readLoop(void *port, void *stopEvent, unsigned generation);
    void postReceived(unsigned generation);
    void postReadFailure(unsigned generation);
    // Makes what the reader thread has added visible, on the UI thread; false when it added nothing.
    bool revealArrived();
    QByteArray takeInput(qint64 maxBytes) override;
    void purgeInput() override;

    // The port and its overlapped writes, on the UI thread; the driver's queue is cbOutQue.
    void openDevice(const QString &portName, const settings::LineSettings &settings) override;
    void closeDevice() override;
    bool startWrite(const QByteArray &command) override;
    WriteState writeState() override;
    qint64 unsentOutputBytes() const override;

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
    // What the reader thread has kept, bounded by kInputBufferSize; its first m_visible bytes are
    // the ones bytesAvailable() counts and read() takes. m_visible is moved on the UI thread only.
    QByteArray m_input;
    qint64 m_visible = 0;
};

} // namespace tarvik::link
