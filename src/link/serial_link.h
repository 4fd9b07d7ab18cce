#pragma once
// The serial link as the window sees it. The window never touches QSerialPort: it asks this
// interface to probe, open, close, write whole commands and discard, and it is told of received
// bytes by rxChar(). Tests put a fake behind it; QueuedSerialLink and its two back ends are the
// real one.

#include "link/port_probe.h"
#include "settings/line_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace tarvik::link {

// A failure of the link, worded for the error box.
class LinkError : public std::runtime_error {
public:
    explicit LinkError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Polls may be dropped by a discard of pending output while they wait; user commands never are.
enum class CommandKind { Poll, User };

class SerialLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialLink() override = default;

    // Opens the named device exclusively and releases it at once. Not free when it is missing,
    // held or may not be opened; the result then names the cause unless another program holds it.
    virtual PortProbe probe(const QString &portName) = 0;
    // Opens with the given line settings, DTR and RTS inactive. Throws LinkError with the text of
    // the failing step; the link is then closed.
    virtual void open(const QString &portName, const settings::LineSettings &settings) = 0;
    // Releases the port; no rxChar() is emitted afterwards. Closing a closed link does nothing.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Queues one whole command; it reaches the line whole, after the ones queued before it.
    // Throws LinkError when the link is not open or the output queue is full.
    virtual void write(const QByteArray &command, CommandKind kind) = 0;
    // Up to maxBytes of what has arrived, returning at once.
    virtual QByteArray read(qint64 maxBytes) = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Drops received bytes not yet read. Throws LinkError when the port refuses.
    virtual void discardInput() = 0;
    // Drops queued polls that have not begun to leave; a command under way finishes, and user
    // commands stay queued. Throws LinkError when the port refuses.
    virtual void discardOutput() = 0;

signals:
    // Received bytes are waiting (count >= 1). Emitted on the UI thread; if bytes are still
    // waiting when the receiver returns, it is emitted again from the event loop, provided the
    // receiver took some (a receiver that reads nothing hears again when more bytes arrive).
    void rxChar(qint64 count);
    // The link failed while open (device vanished, read error) and has already closed itself.
    // Emitted once per failure, queued, never from inside a call of the window's.
    void failed(const QString &message);
};

} // namespace tarvik::link
