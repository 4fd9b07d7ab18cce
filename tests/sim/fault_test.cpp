/*
 * Checks how line faults are read from text and what they do to a reply on its way out. parseFault
 * turns the text into a Fault, faultText writes it back in one standard form, splitReply cuts a
 * reply at given positions, and replyPieces uses the fault to build the pieces to be sent. The
 * tests go along that path, from the text to the pieces.
 */
#include "bytes_of.h"
#include "sim/fault.h"

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::sim;
using tarvik::sim::test::bytesOf;

namespace {

TEST(ParseFault, ReadsEachKind)
{
    // Fields that a kind does not use keep their defaults, hence the 8 in the rows without a
    // garbage length. Split positions come out sorted and without repeats, so "3,1,3" is held as 1
    // and 3.
    const struct {
        const char *text;
        FaultKind kind;
        std::size_t garbageMax;
        std::vector<std::size_t> splitAt;
        const char *canonical;
    } cases[] = {
        {"none", FaultKind::None, 8, {}, "none"},
        {"silent", FaultKind::Silent, 8, {}, "silent"},
        {"garbage", FaultKind::Garbage, 8, {}, "garbage=8"},
        {"garbage=3", FaultKind::Garbage, 3, {}, "garbage=3"},
        {"split=2", FaultKind::Split, 8, {2}, "split=2"},
        {"split=1,3", FaultKind::Split, 8, {1, 3}, "split=1,3"},
        {"split=3,1,3", FaultKind::Split, 8, {1, 3}, "split=1,3"},
    };
    for (const auto &c : cases) {
        const auto fault = parseFault(c.text);
        ASSERT_TRUE(fault) << c.text;
        EXPECT_EQ(fault->kind, c.kind) << c.text;
        EXPECT_EQ(fault->garbageMax, c.garbageMax) << c.text;
        EXPECT_EQ(fault->splitAt, c.splitAt) << c.text;
        EXPECT_EQ(faultText(*fault), c.canonical);
        // The standard form has to lead back to an equal fault, also when the input was written
        // differently.
        EXPECT_EQ(parseFault(faultText(*fault)), fault) << c.text;
    }
}

TEST(ParseFault, RefusesMalformedText)
{
    // The text must match exactly: no capitals, no trailing space, no empty list entries. Zero is
    // refused in both places, as it would mean no garbage or a cut before the first byte.
    for (const char *text : {"", "Silent", "hangup", "garbage=", "garbage=0", "garbage=x", "split",
                             "split=", "split=0", "split=1,", "split=,1", "split=1;2", "split=-1", "none "})
        EXPECT_FALSE(parseFault(text)) << '"' << text << '"';
}

TEST(SplitReply, CutsAtThePositions)
{
    const Bytes reply = bytesOf({'S', '1', '+', 0x1F, 0x40});
    // Positions count from the start of the reply, not from the last cut: 1 and 3 split five bytes
    // into 1, 2 and 2.
    const struct {
        std::vector<std::size_t> at;
        std::vector<Bytes> pieces;
    } cases[] = {
        {{}, {reply}},
        {{1, 3}, {bytesOf("S"), bytesOf("1+"), bytesOf({0x1F, 0x40})}},
        {{4}, {bytesOf("S1+\x1F"), bytesOf({0x40})}},
        {{5, 9}, {reply}},                                 // at or past the end: no cut
        {{3, 2}, {bytesOf("S1+"), bytesOf({0x1F, 0x40})}}, // out of order: the later one is ignored
        {{1, 2, 3, 4}, {bytesOf("S"), bytesOf("1"), bytesOf("+"), bytesOf({0x1F}), bytesOf({0x40})}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitReply(reply, c.at), c.pieces);
}

// What goes on the line for one reply: the writer is told which piece is noise and which one ends
// the reply, so the history records the reply once, whole, when its last byte has left.
TEST(ReplyPieces, EachFaultSendsTheReplyItsWay)
{
    const Bytes reply = bytesOf({'S', '1', '+', 0x1F, 0x40});
    // A fixed seed makes each run draw the same numbers.
    std::mt19937 random(7);

    const auto whole = replyPieces(Fault{}, reply, random);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].bytes, reply);
    EXPECT_EQ(whole[0].reply, reply);
    EXPECT_FALSE(whole[0].garbage);

    EXPECT_TRUE(replyPieces(*parseFault("silent"), reply, random).empty());

    // The length of the garbage is random, so many draws are needed to test both limits, at least
    // 1 and at most 3 bytes.
    for (int i = 0; i < 50; ++i) {
        const auto noisy = replyPieces(*parseFault("garbage=3"), reply, random);
        ASSERT_EQ(noisy.size(), 2u);
        EXPECT_TRUE(noisy[0].garbage);
        // The noise piece carries no reply; the piece after it does, so garbage is never recorded
        // as part of the answer.
        EXPECT_FALSE(noisy[0].reply);
        EXPECT_GE(noisy[0].bytes.size(), 1u);
        EXPECT_LE(noisy[0].bytes.size(), 3u);
        EXPECT_EQ(noisy[1].bytes, reply);
        EXPECT_EQ(noisy[1].reply, reply);
    }

    const Fault split = *parseFault("split=1,3");
    const auto pieces = replyPieces(split, reply, random);
    ASSERT_EQ(pieces.size(), 3u);
    const std::vector<Bytes> cut{bytesOf("S"), bytesOf("1+"), bytesOf({0x1F, 0x40})};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].bytes, cut[i]) << i;
        // The gap stands before the second and third pieces; the first leaves without any added
        // delay.
        EXPECT_EQ(pieces[i].gapBefore, i == 0 ? std::chrono::milliseconds(0) : split.splitGap) << i;
        EXPECT_EQ(pieces[i].reply.has_value(), i == 2) << i;
        EXPECT_FALSE(pieces[i].garbage) << i;
    }
    EXPECT_EQ(pieces[2].reply, reply);
}

} // namespace
