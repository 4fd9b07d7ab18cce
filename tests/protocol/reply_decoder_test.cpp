#include "protocol/reply_decoder.h"
#include "protocol/reply_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

using namespace tarvik;
using namespace tarvik::protocol;

namespace {

std::vector<std::uint8_t> B(std::initializer_list<int> bytes)
{
    std::vector<std::uint8_t> out;
    for (int b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// An ADC count from the binary frame: no panel text, input and pending polls discarded.
DecodeResult Adc(std::int32_t value, bool negative)
{
    DecodeResult r;
    r.measurement = Measurement{value, negative, ReadingKind::Adc};
    r.discard = Discard::InputAndOutput;
    return r;
}

// A weight from a "W" line: "CRC Ok", input discarded.
DecodeResult Weight(std::int32_t value, bool negative)
{
    DecodeResult r;
    r.measurement = Measurement{value, negative, ReadingKind::Weight};
    r.crcOk = true;
    r.discard = Discard::Input;
    return r;
}

DecodeResult Dropped()
{
    DecodeResult r;
    r.discard = Discard::InputAndOutput;
    return r;
}

DecodeResult Counted(std::int32_t count)
{
    DecodeResult r;
    r.count = count;
    r.crcOk = true;
    r.discard = Discard::Input;
    return r;
}

DecodeResult Params(ScaleParameters p)
{
    DecodeResult r;
    r.parameters = p;
    r.discard = Discard::Input;
    return r;
}

DecodeResult Text(std::string line)
{
    DecodeResult r;
    r.textLine = std::move(line);
    r.discard = Discard::Input;
    return r;
}

struct ReadCase {
    const char *name;
    std::vector<std::uint8_t> read;
    DecodeResult expected;
};

// One read into a fresh decoder.
TEST(ReplyDecoder, DecodesEachKindOfWholeReply)
{
    const ReadCase cases[] = {
        {"frame negative", B({0x53, 0x31, 0x2D, 0x01, 0x02}), Adc(258, true)},
        {"frame zero", B({0x53, 0x31, 0x20, 0x00, 0x00}), Adc(0, false)},
        {"frame max", B({0x53, 0x31, 0x2B, 0xFF, 0xFF}), Adc(65535, false)},
        {"frame with trailing bytes", B({0x53, 0x31, 0x2B, 0x0B, 0xB8, 0x0D, 0x0A}), Adc(3000, false)},
        {"frame CR LF as value", B({0x53, 0x31, 0x2B, 0x0D, 0x0A}), Adc(0x0D0A, false)},
        {"not S1", B({0x53, 0x32, 0x00, 0x01, 0x02}), Dropped()},
        {"S text line", B({0x53, 0x54, 0x41, 0x52, 0x54, 0x0D, 0x0A}), Dropped()},
        {"S alone", B({0x53}), Dropped()},
        {"S1 only", B({0x53, 0x31}), Dropped()},
        {"frame missing last byte", B({0x53, 0x31, 0x2B, 0x0B}), Dropped()},
        {"W positive", B({0x57, 0x2B, 0x01, 0xE2, 0x40, 0x0D, 0x0A}), Weight(123456, false)},
        {"W negative", B({0x57, 0x2D, 0x01, 0xE2, 0x40, 0x0D, 0x0A}), Weight(123456, true)},
        {"W million", B({0x57, 0x20, 0x0F, 0x42, 0x40, 0x0D, 0x0A}), Weight(1000000, false)},
        {"W 24-bit max", B({0x57, 0x2D, 0xFF, 0xFF, 0xFF, 0x0D, 0x0A}), Weight(16777215, true)},
        {"W LF CR", B({0x57, 0x2B, 0x00, 0x00, 0x07, 0x0A, 0x0D}), Weight(7, false)},
        {"W value bytes 10 and 13", B({0x57, 0x2B, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A}), Weight(0x0A0D0A, false)},
        {"W sign byte 13", B({0x57, 0x0D, 0x00, 0x00, 0x01, 0x0D, 0x0A}), Weight(1, false)},
        {"C", B({0x43, 0x01, 0x02, 0x03, 0x0D, 0x0A}), Counted(4611)},
        {"C max", B({0x43, 0xFF, 0xFF, 0xFF, 0x0D, 0x0A}), Counted(255 * 4096 + 65535)},
        {"C with 13 and 10", B({0x43, 0x0D, 0x0A, 0x0D, 0x0D, 0x0A}), Counted(13 * 4096 + 10 * 256 + 13)},
        {"E", B({0x45, 0x0B, 0xB8, 0x00, 0x05, 0x01, 0xF4, 0x27, 0x10, 0x0D, 0x0A}),
         Params({3000, 5, 500, 10000})},
        {"E scale division 10", B({0x45, 0x0B, 0xB8, 0x00, 0x0A, 0x01, 0xF4, 0x27, 0x10, 0x0D, 0x0A}),
         Params({3000, 10, 500, 10000})},
        {"E all CR LF", B({0x45, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A}),
         Params({0x0D0A, 0x0D0A, 0x0D0A, 0x0D0A})},
        {"text", B({0x4F, 0x4B, 0x0D, 0x0A}), Text("OK\r\n")},
        {"text LF first", B({0x4F, 0x4B, 0x0A, 0x0D}), Text("OK\n\r")},
        {"text CR and LF apart", B({0x41, 0x0D, 0x42, 0x0A, 0x43}), Text("A\rB\nC")},
        {"bare CR LF", B({0x0D, 0x0A}), Text("\r\n")},
        {"text with NUL", B({0x41, 0x00, 0x42, 0x0D, 0x0A}), Text(std::string("A\0B\r\n", 5))},
        {"two lines consumed at once", B({0x4F, 0x4B, 0x0D, 0x0A, 0x57, 0x2B}), Text("OK\r\nW+")},
        {"text without end", B({0x4F, 0x4B, 0x0D}), DecodeResult{}},
        {"W waiting for its fields", B({0x57, 0x2B, 0x0D, 0x0A}), DecodeResult{}},
        {"E early CR LF is data", B({0x45, 0x0B, 0xB8, 0x00, 0x0A, 0x0D}), DecodeResult{}},
        {"empty read", B({}), DecodeResult{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReplyDecoder decoder;
        EXPECT_EQ(decoder.Feed(c.read), c.expected);
    }
}

// Every way of cutting a reply into two reads gives the same result, once, after the last read.
TEST(ReplyDecoder, LinesSplitAtEveryPositionDecodeOnceAtTheEnd)
{
    const ReadCase cases[] = {
        {"W", B({0x57, 0x2D, 0x01, 0xE2, 0x40, 0x0D, 0x0A}), Weight(123456, true)},
        {"W with 10 and 13", B({0x57, 0x2B, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D}), Weight(0x0D0A0D, false)},
        {"C", B({0x43, 0x01, 0x02, 0x03, 0x0D, 0x0A}), Counted(4611)},
        {"E", B({0x45, 0x0B, 0xB8, 0x00, 0x0A, 0x01, 0xF4, 0x27, 0x10, 0x0D, 0x0A}),
         Params({3000, 10, 500, 10000})},
        {"text", B({0x4F, 0x4B, 0x20, 0x31, 0x0A, 0x0D}), Text("OK 1\n\r")},
    };
    for (const auto &c : cases) {
        for (std::size_t cut = 1; cut < c.read.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            ReplyDecoder decoder;
            const std::vector<std::uint8_t> first(c.read.begin(), c.read.begin() + cut);
            const std::vector<std::uint8_t> second(c.read.begin() + cut, c.read.end());
            EXPECT_EQ(decoder.Feed(first), DecodeResult{});
            EXPECT_EQ(decoder.Feed(second), c.expected);
            EXPECT_TRUE(decoder.RxLine().empty());
        }
    }
}

TEST(ReplyDecoder, ByteAtATimeDecodesOnlyOnTheLastByte)
{
    const auto line = B({0x45, 0x0B, 0xB8, 0x00, 0x0A, 0x01, 0xF4, 0x27, 0x0D, 0x0D, 0x0A});
    ReplyDecoder decoder;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        EXPECT_EQ(decoder.Feed({&line[i], 1}), DecodeResult{}) << i;
    EXPECT_EQ(decoder.Feed({&line.back(), 1}), Params({3000, 10, 500, 0x270D}));
}

TEST(ReplyDecoder, LfOneReadBeforeCrStillCompletesTheLine)
{
    ReplyDecoder decoder;
    EXPECT_EQ(decoder.Feed(B({0x4F, 0x4B, 0x0A})), DecodeResult{});
    EXPECT_TRUE(decoder.LfSeen());
    EXPECT_FALSE(decoder.CrSeen());
    EXPECT_EQ(decoder.Feed(B({0x0D})), Text("OK\n\r"));
    EXPECT_FALSE(decoder.LfSeen());
    EXPECT_FALSE(decoder.CrSeen());
}

TEST(ReplyDecoder, BinaryFramesLeaveAPartialLineUntouched)
{
    ReplyDecoder decoder;
    EXPECT_EQ(decoder.Feed(B({0x4F, 0x4B, 0x0D})), DecodeResult{});
    EXPECT_EQ(decoder.Feed(B({0x53, 0x31, 0x2B, 0x00, 0x05})), Adc(5, false));
    EXPECT_EQ(decoder.Feed(B({0x53, 0x0A})), Dropped());
    EXPECT_EQ(decoder.RxLine(), "OK\r");
    EXPECT_TRUE(decoder.CrSeen());
    EXPECT_FALSE(decoder.LfSeen());
    EXPECT_EQ(decoder.Feed(B({0x0A})), Text("OK\r\n"));
}

TEST(ReplyDecoder, ASplitFrameIsNeverShownWithMissingBytes)
{
    // 3000 = 0B B8: with the last byte late the frame would read as 2816.
    const auto frame = B({0x53, 0x31, 0x2B, 0x0B, 0xB8});
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        SCOPED_TRACE(cut);
        ReplyDecoder decoder;
        const DecodeResult first = decoder.Feed({frame.data(), cut});
        EXPECT_EQ(first, Dropped());
        EXPECT_FALSE(first.measurement.has_value());
    }
}

// Timed reads: the frame's first read is taken at kStart, on a line whose character takes the given
// time; a frame then waits until kStart + missing bytes x character time + kFrameMargin.
const auto kStart = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
constexpr std::chrono::microseconds k300Baud8N1{33334};

ReadTiming At(std::chrono::steady_clock::time_point at, std::chrono::microseconds characterTime = k300Baud8N1)
{
    return ReadTiming{at, characterTime};
}

std::chrono::steady_clock::time_point Deadline(std::size_t firstPiece,
                                               std::chrono::microseconds characterTime)
{
    return kStart + static_cast<int>(ReplyDecoder::kBinaryFrameLength - firstPiece) * characterTime +
           ReplyDecoder::kFrameMargin;
}

// A frame cut across reads is kept, with nothing shown or discarded, and shown whole from the read
// that brings its last byte, up to the last moment the first piece allows.
TEST(ReplyDecoder, AFrameCutAcrossReadsIsCompletedWithinItsTime)
{
    const auto frame = B({0x53, 0x31, 0x2D, 0x0B, 0xB8});
    const struct {
        const char *name;
        std::vector<std::size_t> pieces;
    } cases[] = {
        {"1+4", {1, 4}},
        {"2+3", {2, 3}},
        {"3+2", {3, 2}},
        {"4+1", {4, 1}},
        {"1+1+1+1+1", {1, 1, 1, 1, 1}},
        {"2+1+2", {2, 1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReplyDecoder decoder;
        const auto deadline = Deadline(c.pieces.front(), k300Baud8N1);
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const DecodeResult result =
                decoder.Feed({frame.data() + at, c.pieces[i]}, At(i == 0 ? kStart : deadline));
            at += c.pieces[i];
            if (at < frame.size()) {
                EXPECT_EQ(result, DecodeResult{});
                EXPECT_EQ(decoder.PendingFrame(),
                          std::vector<std::uint8_t>(frame.begin(), frame.begin() + at));
            } else {
                EXPECT_EQ(result, Adc(3000, true));
                EXPECT_TRUE(decoder.PendingFrame().empty());
            }
        }
    }
}

// A read after the deadline drops the kept piece as a frame with missing bytes; a late rest goes
// with it, a new frame is decoded on its own, and the next poll's reply never joins a stale piece.
TEST(ReplyDecoder, APieceAfterTheDeadlineIsDroppedAndTheNextFrameDecoded)
{
    const std::chrono::microseconds late{1};
    const struct {
        const char *name;
        std::vector<std::uint8_t> lateRead;
        DecodeResult expected;
    } cases[] = {
        {"the late rest", B({0x0B, 0xB8}), Dropped()},
        {"a whole new frame", B({0x53, 0x31, 0x2B, 0x00, 0x07}), Adc(7, false)},
        {"a new frame's first piece", B({0x53, 0x31}), DecodeResult{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReplyDecoder decoder;
        EXPECT_EQ(decoder.Feed(B({0x53, 0x31, 0x2B}), At(kStart)), DecodeResult{});
        const auto lateAt = Deadline(3, k300Baud8N1) + late;
        EXPECT_EQ(decoder.Feed(c.lateRead, At(lateAt)), c.expected);
        EXPECT_TRUE(decoder.RxLine().empty());
        const auto next = lateAt + std::chrono::milliseconds(333);
        EXPECT_EQ(decoder.Feed(B({0x53, 0x31, 0x2B, 0x00, 0x05}), At(next)), Adc(5, false));
    }
}

// The wait follows the line: a character of 9, 10, 11 or 12 bits at 300 baud, or of 10 bits at
// 9600 baud (character times as CharacterTime gives them), moves the deadline with it.
TEST(ReplyDecoder, TheDeadlineFollowsTheCharacterTime)
{
    using std::chrono::microseconds;
    const struct {
        const char *name;
        microseconds characterTime;
        std::size_t firstPiece;
    } cases[] = {
        {"300 baud, 7 data bits", microseconds{30000}, 1},
        {"300 baud, 8 data bits", microseconds{33334}, 1},
        {"300 baud, parity", microseconds{36667}, 1},
        {"300 baud, parity and 2 stop bits", microseconds{40000}, 1},
        {"300 baud, 2 stop bits, 3 bytes first", microseconds{36667}, 3},
        {"9600 baud", microseconds{1042}, 1},
        {"9600 baud, 4 bytes first", microseconds{1042}, 4},
    };
    const auto frame = B({0x53, 0x31, 0x2B, 0x01, 0x00});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto deadline = Deadline(c.firstPiece, c.characterTime);
        const std::span<const std::uint8_t> first(frame.data(), c.firstPiece);
        const std::span<const std::uint8_t> rest(frame.data() + c.firstPiece, frame.size() - c.firstPiece);

        ReplyDecoder inTime;
        EXPECT_EQ(inTime.Feed(first, At(kStart, c.characterTime)), DecodeResult{});
        EXPECT_EQ(inTime.Feed(rest, At(deadline, c.characterTime)), Adc(256, false));

        ReplyDecoder tooLate;
        EXPECT_EQ(tooLate.Feed(first, At(kStart, c.characterTime)), DecodeResult{});
        EXPECT_EQ(tooLate.Feed(rest, At(deadline + microseconds{1}, c.characterTime)), Dropped());
    }
}

// A command sent while a frame's last bytes are on their way: those already waiting go with the
// send's discard, and those still to come are skipped until the frame's deadline, so the command's
// reply, which follows them, is decoded whole.
TEST(ReplyDecoder, AnAbandonedFramesRestIsSkippedBeforeTheCommandsReply)
{
    const auto reply = B({0x45, 0x0B, 0xB8, 0x00, 0x01, 0x1F, 0x40, 0x3A, 0x98, 0x0D, 0x0A});
    const DecodeResult parameters = [] {
        DecodeResult r;
        r.parameters = ScaleParameters{3000, 1, 8000, 15000};
        r.discard = Discard::Input;
        return r;
    }();
    const auto deadline = Deadline(1, k300Baud8N1);
    const struct {
        const char *name;
        std::size_t unread;                  // of the frame's 4 missing bytes, waiting at the send
        std::vector<std::uint8_t> afterSend; // what arrives next, in one read, before the reply
        std::chrono::steady_clock::time_point at;
        DecodeResult expected;
    } cases[] = {
        {"nothing waiting, the rest then the reply", 0, B({0x31, 0x2B, 0x46, 0x50}), kStart, parameters},
        {"two waiting, two to come", 2, B({0x46, 0x50}), kStart, parameters},
        {"all waiting", 4, {}, kStart, parameters},
        {"the rest at the deadline", 1, B({0x2B, 0x46, 0x50}), deadline, parameters},
        // After the deadline nothing is skipped any more: the bytes are a text line's start.
        {"after the deadline", 1, B({0x2B, 0x46, 0x50}), deadline + std::chrono::microseconds{1}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReplyDecoder decoder;
        EXPECT_EQ(decoder.Feed(B({0x53}), At(kStart)), DecodeResult{});
        decoder.AbandonPendingFrame(c.unread);
        EXPECT_TRUE(decoder.PendingFrame().empty());
        std::vector<std::uint8_t> read = c.afterSend;
        read.insert(read.end(), reply.begin(), reply.end());
        // The rest and the reply, in the pieces a slow line gives.
        DecodeResult last;
        for (std::size_t i = 0; i < read.size(); ++i)
            last = decoder.Feed({read.data() + i, 1}, At(c.at));
        // An empty expectation: the whole read became one text line.
        EXPECT_EQ(last,
                  c.expected == DecodeResult{} ? Text(std::string(read.begin(), read.end())) : c.expected);
    }
}

// An abandoned frame with nothing of it left to come skips nothing; a dropped one neither.
TEST(ReplyDecoder, NothingIsSkippedWithoutAnAbandonedFrame)
{
    ReplyDecoder decoder;
    decoder.AbandonPendingFrame(0); // no frame kept
    EXPECT_EQ(decoder.Feed(B({0x4F, 0x4B, 0x0D, 0x0A}), At(kStart)), Text("OK\r\n"));
    EXPECT_EQ(decoder.Feed(B({0x53, 0x31}), At(kStart)), DecodeResult{});
    decoder.AbandonPendingFrame(0);
    decoder.DropPendingFrame(); // the port closed: nothing more comes of it
    EXPECT_EQ(decoder.Feed(B({0x4F, 0x4B, 0x0D, 0x0A}), At(kStart)), Text("OK\r\n"));
}

// A slow line can bring the next poll's frame on the heels of a line reply: its head goes with
// the line, and its rest, arriving by the frame's deadline, is skipped instead of starting a text
// line that would swallow the next line reply.
TEST(ReplyDecoder, AFramesHeadTakenWithALineHasItsRestSkipped)
{
    using std::chrono::microseconds;
    const auto line = B({0x45, 0x0B, 0xB8, 0x00, 0x01, 0x1F, 0x40, 0x3A, 0x98, 0x0D, 0x0A});
    DecodeResult parameters;
    parameters.parameters = ScaleParameters{3000, 1, 8000, 15000};
    parameters.discard = Discard::Input;
    const auto frame = B({0x53, 0x31, 0x2B, 0x1F, 0x40});
    const struct {
        const char *name;
        std::size_t head;   // frame bytes read with the line
        microseconds later; // when the rest comes, after the line's read
        bool skipped;
    } cases[] = {
        {"S, the rest in time", 1, microseconds{0}, true},
        {"S1+, the rest at the deadline", 3, 2 * k300Baud8N1 + ReplyDecoder::kFrameMargin, true},
        {"S, the rest too late", 1, 4 * k300Baud8N1 + ReplyDecoder::kFrameMargin + microseconds{1}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> first = line;
        first.insert(first.end(), frame.begin(), frame.begin() + c.head);
        std::vector<std::uint8_t> rest(frame.begin() + c.head, frame.end());
        ReplyDecoder decoder;
        EXPECT_EQ(decoder.Feed(first, At(kStart)), parameters);
        // The rest in two reads, then the next line reply.
        const auto restAt = At(kStart + c.later);
        decoder.Feed({rest.data(), 1}, restAt);
        decoder.Feed({rest.data() + 1, rest.size() - 1}, restAt);
        EXPECT_EQ(decoder.RxLine().empty(), c.skipped) << decoder.RxLine();
        if (c.skipped) {
            EXPECT_EQ(decoder.Feed(line, At(kStart + std::chrono::seconds(1))), parameters);
        }
    }

    // A whole frame read with the line, or something else after it, leaves nothing to skip.
    for (const auto &after : {frame, B({0x53, 0x32}), B({0x4F})}) {
        std::vector<std::uint8_t> first = line;
        first.insert(first.end(), after.begin(), after.end());
        ReplyDecoder decoder;
        EXPECT_EQ(decoder.Feed(first, At(kStart)), parameters);
        EXPECT_EQ(decoder.Feed(B({0x4F, 0x4B, 0x0D, 0x0A}), At(kStart)), Text("OK\r\n"));
    }
    // Nor does a reader without a clock.
    ReplyDecoder untimed;
    std::vector<std::uint8_t> first = line;
    first.push_back(0x53);
    EXPECT_EQ(untimed.Feed(first), parameters);
    EXPECT_EQ(untimed.Feed(B({0x4F, 0x4B, 0x0D, 0x0A})), Text("OK\r\n"));
}

// What can never become a shown frame does not wait: a second byte other than "1", and any frame
// of a reader that keeps no time. A waiting frame leaves a partial text line alone.
TEST(ReplyDecoder, OnlyAnS1FrameWaitsForItsRest)
{
    ReplyDecoder decoder;
    EXPECT_EQ(decoder.Feed(B({0x4F, 0x4B, 0x0D})), DecodeResult{});
    EXPECT_EQ(decoder.Feed(B({0x53}), At(kStart)), DecodeResult{});
    EXPECT_EQ(decoder.Feed(B({0x32, 0x2B}), At(kStart)), Dropped());
    EXPECT_TRUE(decoder.PendingFrame().empty());

    EXPECT_EQ(decoder.Feed(B({0x53, 0x31}), At(kStart)), DecodeResult{});
    EXPECT_EQ(decoder.Feed({}, At(kStart)), DecodeResult{});
    EXPECT_EQ(decoder.PendingFrame(), B({0x53, 0x31}));
    // A reader without a clock: the kept piece is dropped, and its own cut frame too.
    EXPECT_EQ(decoder.Feed(B({0x53, 0x31, 0x2B})), Dropped());
    EXPECT_TRUE(decoder.PendingFrame().empty());

    EXPECT_EQ(decoder.RxLine(), "OK\r");
    EXPECT_EQ(decoder.Feed(B({0x0A}), At(kStart)), Text("OK\r\n"));
}

TEST(ReplyDecoder, ALineThatNeverEndsIsBounded)
{
    ReplyDecoder decoder;
    const std::vector<std::uint8_t> chunk(100, 'x');
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(decoder.Feed(chunk), DecodeResult{});
        EXPECT_LE(decoder.RxLine().size(), ReplyDecoder::kMaxLineLength);
    }
    // After the bound the tool still decodes the next complete line.
    EXPECT_EQ(decoder.Feed(B({0x0D, 0x0A})).textLine.has_value(), true);
    EXPECT_EQ(decoder.Feed(B({0x43, 0x00, 0x00, 0x09, 0x0D, 0x0A})), Counted(9));
}

TEST(ReplyDecoder, ALineJustUnderTheBoundIsKeptWhole)
{
    ReplyDecoder decoder;
    std::vector<std::uint8_t> line(ReplyDecoder::kMaxLineLength - 2, 'a');
    line.push_back(0x0D);
    line.push_back(0x0A);
    for (std::size_t at = 0; at < line.size(); at += 100) {
        const std::size_t n = std::min<std::size_t>(100, line.size() - at);
        const DecodeResult r = decoder.Feed({line.data() + at, n});
        if (at + n == line.size())
            EXPECT_EQ(r, Text(std::string(line.begin(), line.end())));
        else
            EXPECT_EQ(r, DecodeResult{});
    }
}

TEST(ReplyText, FormatsWholeSignedIntegers)
{
    const struct {
        Measurement m;
        const char *text;
    } cases[] = {
        {{0, false}, "0"},
        {{0, true}, "-0"},
        {{258, true}, "-258"},
        {{12345, false}, "12345"},
        {{999999, false}, "999999"},
        {{1000000, false}, "1000000"},
        {{1234567, false}, "1234567"},
        {{16777215, true}, "-16777215"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatMeasurement(c.m), c.text);
}

TEST(ReplyText, CounterAndParameterLines)
{
    EXPECT_EQ(CounterLogLine(4611), "Credits counted: 4611");
    const std::vector<std::string> expected = {
        "Current scale parameters: ", "Number of scale divisions: 3000", "Scale value, gr. : 5",
        "ADC zero value: 500",        "Swing in ADC divisions: 10000",
    };
    EXPECT_EQ(ParameterLogLines({3000, 5, 500, 10000}), expected);
}

} // namespace
