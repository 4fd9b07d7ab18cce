#pragma once
// Lets a test show that the poll timer had its chance to fire, without sleeping a guessed time: a
// CommandChannel of its own, started at the call over a link that only counts, polls on the same
// timer as every channel. Qt fires due timers in the order they fall due, so once it has written
// N polls, a poll timer that was still running before the call (due no later) has fired N times,
// and what each of those polls set off in the event loop has been handled.

#include "link/command_channel.h"
#include "link/serial_link.h"

#include <QTest>

namespace tarvik::test {

// Always open, takes every poll and counts it; nothing ever arrives.
class PollCountingLink : public link::SerialLink {
public:
    link::PortProbe probe(const QString &) override { return link::PortProbe::freePort(); }
    void open(const QString &, const settings::LineSettings &) override {}
    void close() override {}
    bool isOpen() const override { return true; }
    void write(const QByteArray &, link::CommandKind kind) override
    {
        polls += kind == link::CommandKind::Poll;
    }
    QByteArray read(qint64) override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    void discardInput() override {}
    void discardOutput() override {}

    int polls = 0;
};

// Runs the event loop until a channel started now has written `periods` polls. False only when the
// loop could not run for a minute.
inline bool WaitForPollPeriods(int periods)
{
    PollCountingLink link;
    link::CommandChannel witness(link);
    witness.startPolling();
    return QTest::qWaitFor([&] { return link.polls >= periods; }, 60000);
}

} // namespace tarvik::test
