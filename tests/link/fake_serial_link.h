#pragma once
// A SerialLink in memory for the send-discipline tests: it records every call in order and can be
// told to fail one of them with a LinkError.

#include "link/serial_link.h"

#include <QStringList>

#include <functional>

namespace tarvik::test {

class FakeSerialLink : public SerialLink {
public:
    using SerialLink::SerialLink;

    PortProbe probe(const QString &) override { return PortProbe::freePort(); }
    void open(const QString &, const LineSettings &) override { m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }

    void write(const QByteArray &command, CommandKind kind) override
    {
        record(QStringLiteral("write %1 %2")
                   .arg(kind == CommandKind::Poll ? QStringLiteral("poll") : QStringLiteral("user"),
                        QString::fromLatin1(command)));
    }
    QByteArray read(qint64) override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    void discardInput() override { record(QStringLiteral("discardInput")); }
    void discardOutput() override { record(QStringLiteral("discardOutput")); }

    void setOpen(bool open) { m_open = open; }
    // Calls whose record starts with `prefix` throw LinkError(message) after being recorded.
    void failCallsStartingWith(const QString &prefix, const QString &message)
    {
        m_failPrefix = prefix;
        m_failMessage = message;
    }
    // Runs at the start of every recorded call, e.g. to look at the poll timer at that moment.
    void setOnCall(std::function<void(const QString &)> onCall) { m_onCall = std::move(onCall); }

    const QStringList &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

private:
    void record(const QString &call)
    {
        if (m_onCall)
            m_onCall(call);
        m_calls << call;
        if (!m_failPrefix.isEmpty() && call.startsWith(m_failPrefix))
            throw LinkError(m_failMessage);
    }

    bool m_open = false;
    QStringList m_calls;
    QString m_failPrefix;
    QString m_failMessage;
    std::function<void(const QString &)> m_onCall;
};

} // namespace tarvik::test
