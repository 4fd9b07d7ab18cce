#pragma once
// A serial link that keeps everything in memory, for every test above the link: it records what
// it was asked in order, can be told to fail, and the test plays the controller by feeding bytes
// in or pulling the adapter.

#include "link/serial_link.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik {

class FakeSerialLink : public link::SerialLink {
    Q_OBJECT
public:
    using SerialLink::SerialLink;

    // What the test sets up.
    QSet<QString> busyPorts;              // held by another program: no cause
    QHash<QString, QString> refusedPorts; // may not be opened, with the cause the probe names
    std::optional<QString> openError;
    std::optional<QString> writeError;
    // Writes are recorded as "write user BYTES" and "write poll BYTES" instead of "write BYTES".
    bool recordWriteKinds = false;

    // What was asked of the link.
    QStringList operations; // "probe NAME", "open NAME", "close", "discardInput", "discardOutput", "write BYTES"
    std::vector<std::pair<QByteArray, link::CommandKind>> writes;
    QString openedName;
    settings::LineSettings openedSettings;
    int readCalls = 0;

    link::PortProbe probe(const QString &portName) override
    {
        record(QStringLiteral("probe ") + portName);
        if (busyPorts.contains(portName))
            return link::PortProbe::held();
        if (refusedPorts.contains(portName))
            return link::PortProbe::refused(refusedPorts.value(portName));
        return link::PortProbe::freePort();
    }

    void open(const QString &portName, const settings::LineSettings &settings) override
    {
        record(QStringLiteral("open ") + portName);
        if (openError)
            throw link::LinkError(*openError);
        openedName = portName;
        openedSettings = settings;
        m_open = true;
    }

    void close() override
    {
        if (!m_open)
            return;
        record(QStringLiteral("close"));
        m_open = false;
        m_input.clear();
    }

    bool isOpen() const override { return m_open; }

    void write(const QByteArray &command, link::CommandKind kind) override
    {
        if (!m_open)
            throw link::LinkError(QStringLiteral("not open"));
        if (writeError)
            throw link::LinkError(*writeError);
        QString call = QStringLiteral("write ");
        if (recordWriteKinds)
            call += kind == link::CommandKind::Poll ? QStringLiteral("poll ") : QStringLiteral("user ");
        record(call + QString::fromLatin1(command));
        writes.emplace_back(command, kind);
    }

    QByteArray read(qint64 maxBytes) override
    {
        ++readCalls;
        const QByteArray out = m_input.left(maxBytes);
        m_input.remove(0, out.size());
        return out;
    }

    qint64 bytesAvailable() const override { return m_input.size(); }

    void discardInput() override
    {
        record(QStringLiteral("discardInput"));
        m_input.clear();
    }

    void discardOutput() override { record(QStringLiteral("discardOutput")); }

    // Opens or closes the link without a call recorded, for tests that start from a state.
    void setOpen(bool open) { m_open = open; }

    // Calls whose record starts with `prefix` throw LinkError(message) after being recorded.
    void failCallsStartingWith(const QString &prefix, const QString &message)
    {
        m_failPrefix = prefix;
        m_failMessage = message;
    }

    // Runs at the start of every recorded call, e.g. to look at the poll timer at that moment.
    void setOnCall(std::function<void(const QString &)> onCall) { m_onCall = std::move(onCall); }

    // The controller sends bytes: they wait to be read and the link's user is told, again and
    // again while some remain, as the real link does.
    void feed(const QByteArray &bytes)
    {
        m_input += bytes;
        notify();
    }

    // The device vanishes.
    void hangUp(const QString &message)
    {
        m_open = false;
        m_input.clear();
        emit failed(message);
    }

    QList<QByteArray> userWrites() const
    {
        QList<QByteArray> out;
        for (const auto &[bytes, kind] : writes)
            if (kind == link::CommandKind::User)
                out << bytes;
        return out;
    }

private:
    void record(const QString &call)
    {
        if (m_onCall)
            m_onCall(call);
        operations << call;
        if (!m_failPrefix.isEmpty() && call.startsWith(m_failPrefix))
            throw link::LinkError(m_failMessage);
    }

    void notify()
    {
        if (!m_open || m_input.isEmpty())
            return;
        emit rxChar(m_input.size());
        if (!m_input.isEmpty())
            QTimer::singleShot(0, this, &FakeSerialLink::notify);
    }

    bool m_open = false;
    QByteArray m_input;
    QString m_failPrefix;
    QString m_failMessage;
    std::function<void(const QString &)> m_onCall;
};

} // namespace tarvik
