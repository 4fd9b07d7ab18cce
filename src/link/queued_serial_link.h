#pragma once
// What every real serial link does the same way, whatever the device API under it: commands wait
// in an OutputQueue and go to the port whole and one at a time, received bytes are announced by
// rxChar() on the UI thread, and a failure while open closes the link and is reported once.
//
// A back end supplies only the device primitives below: open and close the device, start a write
// and say whether it has left, take and purge input. It calls notifyReceived() when bytes have
// arrived, checkDrained() when a write may have moved on, and noteFailure() when the line fails;
// all on the UI thread. Its destructor calls close(), since the base cannot reach the device then.
//
// Output: the next command is handed over only when the previous write has left the back end and
// the driver's output queue is empty, looked at every kDrainPollMs while a command drains. A
// discard of pending output therefore only drops waiting polls, and no command is cut short.

#include "link/output_queue.h"
#include "link/serial_link.h"

#include <QString>
#include <QTimer>

#include <optional>

namespace tarvik::link {

class QueuedSerialLink : public SerialLink {
    Q_OBJECT
public:
    // Received bytes a back end keeps before the driver has to hold the rest, like a driver buffer.
    static constexpr qint64 kInputBufferSize = 4096;
    static constexpr int kDrainPollMs = 2;

    explicit QueuedSerialLink(QObject *parent = nullptr);

    // Opening an open link closes it first.
    void open(const QString &portName, const settings::LineSettings &settings) final;
    void close() final;
    // From a successful open() to close(), or to the close after a failure.
    bool isOpen() const final { return m_open; }
    void write(const QByteArray &command, CommandKind kind) final;
    QByteArray read(qint64 maxBytes) final;
    // Both do nothing while the link is closed: nothing is pending then.
    void discardInput() final;
    void discardOutput() final;
    // Bytes of commands under way or waiting; 0 once the last command has drained. A driver that
    // reports the drain late (wine's COM ports) keeps a command under way a little after its answer.
    qsizetype pendingOutputBytes() const { return m_output.pendingBytes(); }

protected:
    // How the line failed, for the message of failed().
    enum class Failure { Reading, Writing, Stopped };
    // Where the write started last stands.
    enum class WriteState { Underway, Done, Failed };

    // Opens the device with the line settings, its input empty. Throws LinkError with the text of
    // the failing step and leaves nothing open.
    virtual void openDevice(const QString &portName, const settings::LineSettings &settings) = 0;
    // Releases the device; nothing of it (bytes, signals, queued calls) reaches the link afterwards.
    // Does nothing when no device is open.
    virtual void closeDevice() = 0;
    // Hands one whole command to the device; false when it refused it at once.
    virtual bool startWrite(const QByteArray &command) = 0;
    virtual WriteState writeState() = 0;
    // Bytes the driver still holds for transmission.
    virtual qint64 unsentOutputBytes() const = 0;
    // Up to maxBytes of the received bytes, the device open and maxBytes > 0.
    virtual QByteArray takeInput(qint64 maxBytes) = 0;
    // Drops received bytes, the device open. Throws LinkError when the device refuses.
    virtual void purgeInput() = 0;

    void notifyReceived();
    void checkDrained();
    // The first failure counts: a hang-up can raise a flood of them. The link is closed and the
    // failure reported from the event loop, outside the call that raised it.
    void noteFailure(Failure failure);

private:
    void sendNext();
    void reportFailure();

    QString m_portName;
    OutputQueue m_output;
    QTimer m_drainPoll;
    QTimer m_receivedAgain;
    QTimer m_failureReport;
    std::optional<Failure> m_failure;
    bool m_open = false;
    // Counts closes, so that code after an rxChar() sees whether the receiver closed the link.
    unsigned m_closes = 0;
    bool m_inRxChar = false;
    bool m_taking = false;
    bool m_receivedDuringRxChar = false;
};

} // namespace tarvik::link
