/*
 * Queues replies in a LineWriter, flushes them into a pipe at chosen times and checks both the
 * bytes that come out and what the flush reports: finished pieces, the next wake time or a wait
 * for writability. The tests share one round: queue at m_t0, flushAt an offset from it, then
 * drain. Since drain empties the pipe, each comparison covers just the bytes written since the
 * drain before.
 */
#include "bytes_of.h"
#include "sim/line_speed.h"
#include "sim/line_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace tarvik;
using namespace tarvik::sim;
using namespace std::chrono_literals;
using tarvik::sim::test::bytesOf;

namespace {

// The writer's clock is a parameter, so pacing is checked on invented times through a pipe.
class LineWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(m_pipe), 0);
        // Non-blocking on both ends, because one thread plays writer and reader: a full pipe or an
        // empty one must return at once instead of hanging the test.
        fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
        fcntl(m_pipe[1], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override
    {
        close(m_pipe[0]);
        close(m_pipe[1]);
    }

    Bytes drain()
    {
        Bytes out;
        std::uint8_t buffer[70000];
        ssize_t n;
        // The write end stays open, so an empty pipe shows as -1 with EAGAIN, not as end of file;
        // either ends the loop.
        while ((n = read(m_pipe[0], buffer, sizeof buffer)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        return out;
    }

    LineWriter::FlushResult flushAt(std::chrono::milliseconds at, std::chrono::nanoseconds byte = {})
    {
        return m_writer.flush(m_pipe[1], byte, m_t0 + at);
    }

    int m_pipe[2] = {-1, -1};
    LineWriter m_writer;
    const LineWriter::Clock::time_point m_t0 = LineWriter::Clock::now();
};

TEST(ByteDuration, IsTenBitTimes)
{
    EXPECT_EQ(byteDuration(0), 0ns);
    EXPECT_EQ(byteDuration(-5), 0ns);
    // 10 bits / 300 baud = 33,333,333.3 ns. The 2400 case, 4,166,666.7 ns, shows that the fraction
    // is cut off, not rounded.
    EXPECT_EQ(byteDuration(300), 33'333'333ns);
    EXPECT_EQ(byteDuration(2400), 4'166'666ns);
    EXPECT_EQ(byteDuration(9600), 1'041'666ns);
}

TEST_F(LineWriterTest, UnpacedReplyLeavesWholeAtOnce)
{
    const Bytes reply = bytesOf("E\x0B\xB8\r\n");
    // The second field is the gap before the bytes; the third comes back in finished once they
    // have left.
    m_writer.queue({reply, {}, reply, false}, m_t0);
    const auto result = flushAt(0ms);
    ASSERT_EQ(result.finished.size(), 1u);
    EXPECT_EQ(result.finished[0].reply, reply);
    EXPECT_FALSE(result.wakeAt);
    EXPECT_EQ(drain(), reply);
    EXPECT_TRUE(m_writer.empty());
}

TEST_F(LineWriterTest, PacedBytesLeaveOneByteTimeApart)
{
    const Bytes reply = bytesOf("ABCDE");
    m_writer.queue({reply, {}, reply, false}, m_t0);

    auto result = flushAt(5ms, 10ms); // the first byte is on the line until 10 ms
    EXPECT_EQ(drain(), Bytes{});
    ASSERT_TRUE(result.wakeAt);
    EXPECT_EQ(*result.wakeAt, m_t0 + 10ms);

    result = flushAt(10ms, 10ms);
    EXPECT_EQ(drain(), bytesOf("A"));
    EXPECT_EQ(*result.wakeAt, m_t0 + 20ms);

    // Woken late: the bytes whose time has passed go together.
    result = flushAt(41ms, 10ms);
    // B, C and D were due at 20, 30 and 40 ms. Waking late does not shift the schedule: E stays
    // due at 50 ms, not at 51.
    EXPECT_EQ(drain(), bytesOf("BCD"));
    EXPECT_TRUE(result.finished.empty());
    EXPECT_EQ(*result.wakeAt, m_t0 + 50ms);

    result = flushAt(50ms, 10ms);
    EXPECT_EQ(drain(), bytesOf("E"));
    ASSERT_EQ(result.finished.size(), 1u);
    EXPECT_FALSE(result.wakeAt);
}

TEST_F(LineWriterTest, NextReplyWaitsForTheLineToBeFree)
{
    m_writer.queue({bytesOf("AB"), {}, bytesOf("AB"), false}, m_t0);
    m_writer.queue({bytesOf("CD"), {}, bytesOf("CD"), false}, m_t0);
    flushAt(20ms, 10ms);
    EXPECT_EQ(drain(), bytesOf("AB"));
    const auto result = flushAt(25ms, 10ms);
    EXPECT_EQ(drain(), Bytes{});
    EXPECT_EQ(*result.wakeAt, m_t0 + 30ms); // C follows B, which finished at 20 ms
}

TEST_F(LineWriterTest, GapSeparatesThePiecesOfASplitReply)
{
    // Pieces without a reply still finish, but hand back nullopt; the last piece carries the whole
    // reply, so it is reported once.
    m_writer.queue({bytesOf("S"), {}, std::nullopt, false}, m_t0);
    m_writer.queue({bytesOf("1+"), 50ms, std::nullopt, false}, m_t0);
    m_writer.queue({bytesOf("\x1F\x40"), 50ms, bytesOf("S1+\x1F\x40"), false}, m_t0);

    auto result = flushAt(0ms);
    EXPECT_EQ(drain(), bytesOf("S"));
    EXPECT_EQ(*result.wakeAt, m_t0 + 50ms);
    EXPECT_TRUE(result.finished.size() == 1 && !result.finished[0].reply);

    result = flushAt(49ms);
    EXPECT_EQ(drain(), Bytes{});
    result = flushAt(50ms);
    EXPECT_EQ(drain(), bytesOf("1+"));
    // The second gap counts from the piece before it, which left at 50 ms: 50 + 50 = 100 ms, not
    // 50 ms after queueing.
    EXPECT_EQ(*result.wakeAt, m_t0 + 100ms);

    result = flushAt(100ms);
    EXPECT_EQ(drain(), bytesOf("\x1F\x40"));
    ASSERT_EQ(result.finished.size(), 1u);
    EXPECT_EQ(result.finished[0].reply, bytesOf("S1+\x1F\x40"));
}

TEST_F(LineWriterTest, FullDescriptorAsksForWritabilityAndKeepsTheRest)
{
    const Bytes big(200000, 0x55); // more than a pipe holds
    m_writer.queue({big, {}, big, false}, m_t0);
    auto result = flushAt(0ms);
    EXPECT_TRUE(result.waitWritable);
    EXPECT_TRUE(result.finished.empty());
    Bytes received = drain();
    while (received.size() < big.size()) {
        result = flushAt(0ms);
        const Bytes more = drain();
        received.insert(received.end(), more.begin(), more.end());
    }
    EXPECT_EQ(received, big);
    // This result is from the flush that wrote the last bytes; the reply counts as finished only
    // then.
    EXPECT_EQ(result.finished.size(), 1u);
}

TEST_F(LineWriterTest, DropForgetsWhatHasNotLeft)
{
    m_writer.queue({bytesOf("ABCDE"), {}, bytesOf("ABCDE"), false}, m_t0);
    flushAt(20ms, 10ms); // A and B have left
    EXPECT_EQ(drain(), bytesOf("AB"));
    // The count is of bytes, not replies: 5 queued less 2 sent.
    EXPECT_EQ(m_writer.drop(), 3u);
    EXPECT_TRUE(m_writer.empty());
    // By 100 ms all five bytes would have been due, so an empty result shows that the cut reply is
    // never reported as finished.
    EXPECT_TRUE(flushAt(100ms, 10ms).finished.empty());
    EXPECT_EQ(drain(), Bytes{});
}

} // namespace
