#pragma once
// The bench the session's tests run on: the in-memory link beneath the recording link, a session
// and a conversation on a clock the test moves, and the fake controller answering what is written.
// The controller can be made to answer only at one line settings, and bytes that make no reply
// at any other, as a controller at another speed does. Pumped a step at a time, 100 ms of the
// clock and a poll each step.

#include "fake_controller.h"
#include "fake_serial_link.h"
#include "manual_clock.h"

#include "link/controller_session.h"
#include "session/conversation.h"
#include "session/failure.h"
#include "session/recording_link.h"
#include "session/task.h"
#include "session/trace_sink.h"
#include "session/trace_text.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>

// What a failed expectation shows of Qt's texts and bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << bytes.toHex(' ').toStdString();
}

namespace tarvik::test {

inline constexpr std::chrono::milliseconds kStep{100};
inline constexpr std::chrono::milliseconds kPollLead{10};
inline constexpr std::chrono::milliseconds kReplyTimeout{500};
inline const QString kPort = QStringLiteral("COM3");
inline const QString kPortText = QStringLiteral("COM3 (/dev/ttyS2)");
inline const QString kPulledOut = QStringLiteral("the adapter was pulled out");

// The trace as lines, "send 43 53 31 3F  |CS1?|" for bytes; it can be made to fail.
class TraceLines : public session::TraceSink {
public:
    QStringList lines;
    std::optional<QString> failed;

    void note(const QString &text) override { lines << text; }
    void bytes(const char *direction, const QByteArray &bytes) override
    {
        lines << QLatin1String(direction) + QLatin1Char(' ') + session::TraceBytesText(bytes);
    }
    std::optional<QString> failure() const override { return failed; }
};

// The failure a finished task ended with; empty when it ended well.
template <typename T> std::optional<session::Failure> FailureOf(session::Task<T> &task)
{
    try {
        task.result();
    } catch (const session::Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

class SessionBench {
public:
    // Opened on COM3 at the run's starting settings unless told not to.
    explicit SessionBench(bool open = true)
    {
        link.setOnCall([this](const QString &call) {
            if (!call.startsWith(QStringLiteral("write ")))
                return;
            controller.garbles = answersAt && link.openedSettings != *answersAt;
            controller.receive(call.mid(6).toLatin1());
        });
        if (open)
            session.open(kPort, settings::LineSettings{});
    }

    ManualClock clock;
    FakeSerialLink link;
    TraceLines trace;
    session::RecordingLink line{link, clock, &trace};
    link::ControllerSession session{line};
    session::Conversation conversation{session, line, clock, kReplyTimeout};
    FakeController controller;
    // Set: the controller understands the line only at these settings.
    std::optional<settings::LineSettings> answersAt;

    // The user commands, in the order the link took them.
    QList<QByteArray> commands() const { return link.userWrites(); }

    // The adapter goes: writes fail, what the controller still had to say is lost, and the link
    // reports the failure.
    void pullTheAdapter()
    {
        controller.dropReplies();
        link.hangUp(kPulledOut);
    }

    template <typename T> void start(session::Task<T> &task)
    {
        m_ended = false;
        task.start([this] { m_ended = true; });
    }
    // Starts the task and steps until it has ended; false when it did not within `maxSteps`.
    template <typename T> bool drive(session::Task<T> &task, int maxSteps)
    {
        start(task);
        return pump(maxSteps);
    }
    // Steps until the task started last has ended; false when it did not within `maxSteps`.
    bool pump(int maxSteps)
    {
        for (int i = 0; !m_ended && i < maxSteps; ++i)
            step();
        return m_ended;
    }
    bool ended() const { return m_ended; }

    // The clock on by kStep with the controller's replies on the line on the way, then a poll
    // while the session polls.
    void step()
    {
        QCoreApplication::processEvents();
        if (m_ended)
            return;
        clock.advance(kStep - kPollLead);
        if (m_ended)
            return;
        for (const QByteArray &reply : controller.takeReplies())
            link.feed(reply);
        QCoreApplication::processEvents();
        clock.advance(kPollLead);
        if (!m_ended && session.isOpen() && session.channel().isPolling())
            session.pollNow();
    }

private:
    bool m_ended = false;
};

} // namespace tarvik::test
