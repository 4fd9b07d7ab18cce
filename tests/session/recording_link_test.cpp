// The link beneath every conversation's session: what it writes into the trace, what it counts,
// and the poll it stamps by the conversation's clock; and the texts the trace shows line settings
// with.

#include "session_bench.h"

#include <QSignalSpy>

#include <chrono>

using namespace tarvik;
using namespace tarvik::test;
using namespace tarvik::link;
using namespace tarvik::settings;
using namespace std::chrono_literals;

namespace {

// Takes the link through opening, writing, reading, closing, failing and probing, then compares
// the whole trace at once, so a line too many or out of order fails as well as a missing one.
TEST(RecordingLink, TracesTheLineAsTheControllerSawIt)
{
    ManualClock clock;
    FakeSerialLink inner;
    TraceLines trace;
    session::RecordingLink line(inner, clock, &trace);
    // The spy records only what is emitted after it is made, so it has to exist before the
    // hang-up.
    QSignalSpy failed(&line, &SerialLink::failed);

    line.open(kPort, {9600, Parity::Even, DataBits::Eight, StopBits::One});
    line.write("CS1?", CommandKind::Poll);
    // The length is given because the data holds a zero byte, at which a plain literal would be
    // cut to "W+". All seven bytes show up in the trace as hex, the five unprintable ones as dots.
    inner.feed(QByteArray("W+\x00\x04\xD2\r\n", 7));
    EXPECT_EQ(line.read(100), QByteArray("W+\x00\x04\xD2\r\n", 7));
    // A read that brings nothing leaves no line in the trace, and neither does the second of the
    // two closes below.
    EXPECT_TRUE(line.read(100).isEmpty());
    line.close();
    line.close();
    inner.openError = QStringLiteral("no such device");
    EXPECT_THROW(line.open(kPort, LineSettings{}), LinkError);
    inner.openError.reset();
    line.open(kPort, LineSettings{});
    inner.hangUp(kPulledOut);
    inner.refusedPorts.insert(QStringLiteral("COM4"), QStringLiteral("no rights"));
    inner.busyPorts.insert(QStringLiteral("COM5"));
    // A refused probe is traced with its reason if the link gives one, as for COM4, and without
    // one for the busy COM5. The free port adds no line.
    EXPECT_FALSE(line.probe(QStringLiteral("COM4")).free);
    EXPECT_FALSE(line.probe(QStringLiteral("COM5")).free);
    EXPECT_TRUE(line.probe(kPort).free);

    EXPECT_EQ(trace.lines, (QStringList{
                               "open COM3: 9600 baud, parity Even, 8 data bits, 1 stop bit",
                               "send 43 53 31 3F  |CS1?|",
                               "recv 57 2B 00 04 D2 0D 0A  |W+.....|",
                               "close",
                               "open COM3 failed (1200 baud, parity None, 8 data bits, 1 stop bit): no such device",
                               "open COM3: 1200 baud, parity None, 8 data bits, 1 stop bit",
                               "link failed: " + kPulledOut,
                               "probe COM4 refused: no rights",
                               "probe COM5 refused",
                           }));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), kPulledOut);
    // Counts received bytes only: the four bytes of "CS1?" that were sent are not in it.
    EXPECT_EQ(line.bytesReceived(), 7);
}

// The manual clock moves only when told to, so the stamp can be compared exactly: the poll's time
// must stand although a user command follows 250 ms later.
TEST(RecordingLink, StampsTheLastPollByTheClockItWasGiven)
{
    ManualClock clock;
    FakeSerialLink inner;
    session::RecordingLink line(inner, clock);
    line.open(kPort, LineSettings{});
    EXPECT_FALSE(line.lastPollWritten());
    line.write("CS1?", CommandKind::Poll);
    const session::TimePoint polledAt = clock.now();
    clock.advance(250ms);
    line.write("G1", CommandKind::User);
    ASSERT_TRUE(line.lastPollWritten());
    EXPECT_EQ(*line.lastPollWritten(), polledAt) << "a command was taken for a poll, or another clock stamped it";
}

TEST(RecordingLink, WithoutATraceStillCounts)
{
    ManualClock clock;
    FakeSerialLink inner;
    session::RecordingLink line(inner, clock);
    line.open(kPort, LineSettings{});
    line.note(QStringLiteral("goes nowhere"));
    inner.feed("S1+");
    inner.feed("\x1F\x40");
    // Five bytes wait in the link. This read takes two and the next the remaining three, so the
    // count must add what was returned, not the limits asked for.
    line.read(2);
    line.read(100);
    EXPECT_EQ(line.bytesReceived(), 5);
    EXPECT_FALSE(line.traceFailure());
}

// The failure is set after the line was built and with nothing written since, so traceFailure()
// has to ask the trace each time and not keep an earlier answer.
TEST(RecordingLink, ATraceThatCannotBeWrittenIsTheLinesFailure)
{
    ManualClock clock;
    FakeSerialLink inner;
    TraceLines trace;
    session::RecordingLink line(inner, clock, &trace);
    EXPECT_FALSE(line.traceFailure());
    trace.failed = QStringLiteral("cannot write the log: disk full");
    EXPECT_EQ(line.traceFailure(), trace.failed);
}

struct ShortText {
    LineSettings settings;
    const char *text;
};

TEST(LineSettingsShortText, NamesSpeedDataBitsParityAndStopBits)
{
    // The row of default settings also pins what LineSettings{} means, 1200 baud and 8N1, which
    // other tests here take for granted. In "9600 7E2" the 7 is the data bits, E the parity and 2
    // the stop bits.
    const ShortText cases[] = {
        {LineSettings{}, "1200 8N1"},
        {{9600, Parity::Even, DataBits::Seven, StopBits::Two}, "9600 7E2"},
        {{300, Parity::Odd, DataBits::Eight, StopBits::One}, "300 8O1"},
        {{4800, Parity::Mark, DataBits::Eight, StopBits::One}, "4800 8M1"},
        {{2400, Parity::Space, DataBits::Eight, StopBits::Two}, "2400 8S2"},
    };
    for (const ShortText &c : cases)
        EXPECT_EQ(session::LineSettingsShortText(c.settings), QLatin1String(c.text));
}

} // namespace
