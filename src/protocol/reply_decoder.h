#pragma once
// Decodes what the controller sends back. The session feeds it the bytes of each read, with the
// time of the read and the time one character takes on the line; it keeps a partial text line and a
// binary frame cut across reads between reads, and says what must be shown and discarded.
//
// Two kinds of reply: a 5-byte binary frame "S1", sign, 16-bit value; and lines ending in CR and
// LF, whose first byte says what they carry ("W" measurement, "C" counter, "E" parameters,
// anything else free text).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvik::protocol {

// ADC counts come in the binary "S1" frame (ADC mode), weights in a "W" line (weight mode).
enum class ReadingKind { Adc, Weight };

struct Measurement {
    std::int32_t value = 0;
    bool negative = false;
    ReadingKind kind = ReadingKind::Adc; // which of the two replies carried it
    bool operator==(const Measurement &) const = default;
};

struct ScaleParameters {
    std::uint16_t divisions = 0;
    std::uint16_t scaleDivision = 0;
    std::uint16_t adcZero = 0;
    std::uint16_t swing = 0;
    bool operator==(const ScaleParameters &) const = default;
};

enum class Discard { Nothing, Input, InputAndOutput };

// What one read asks of the window; at most one of the four payloads is set.
struct DecodeResult {
    std::optional<Measurement> measurement;
    std::optional<std::int32_t> count;
    std::optional<ScaleParameters> parameters;
    std::optional<std::string> textLine; // the whole line as received, CR and LF included
    bool crcOk = false;                  // panel text "CRC Ok"
    Discard discard = Discard::Nothing;
    bool operator==(const DecodeResult &) const = default;
};

// When a read was taken (by the reader's clock: the decoder has none) and how long one character
// (start bit, data bits, parity bit, stop bits) takes at the line's speed.
struct ReadTiming {
    std::chrono::steady_clock::time_point at;
    std::chrono::microseconds characterTime{0};
};

class ReplyDecoder {
public:
    // A line that never completes is dropped at this size, and collection starts again.
    static constexpr std::size_t kMaxLineLength = 4096;
    static constexpr std::size_t kBinaryFrameLength = 5;
    // How much longer than its missing bytes need on the line a cut frame waits for them. The
    // reader pauses 30 ms after each notification before it reads, and a busy event loop delays
    // it further; 100 ms covers both. A frame's deadline then falls at most about 300 ms after its
    // first byte began (at 300 baud), while the next poll's reply begins 333 ms after it and is
    // read 60 ms later still: a piece left from one reply is never joined to the next.
    static constexpr std::chrono::milliseconds kFrameMargin{100};

    // A read starting with "S" (none pending) starts a binary frame. With all five bytes it is
    // shown (when the second byte is "1") and input and output are discarded; bytes after the
    // fifth are not looked at. With fewer, it is kept, nothing is shown and nothing discarded, and
    // the following reads complete it, provided they are taken by its deadline: the time of its
    // first read plus the missing bytes' character times plus kFrameMargin. A read taken after the
    // deadline drops the kept bytes, never shown, as a frame with missing bytes: input and output
    // are discarded, and the read goes with them unless it starts a new frame. A second byte other
    // than "1" drops the frame at once, discarding input and output.
    // Any other read adds to the text line; once a CR and an LF outside the line's fixed fields
    // have arrived, the whole collected text is decoded as one line and input is discarded. When
    // the bytes after the line end are the head of an "S1" frame (a slow line brought the next
    // reply on the heels of this one), they go with the line, and the frame's rest, arriving by
    // the deadline its head would have had, is skipped: left to start a text line, it would spoil
    // the next line reply.
    // A frame leaves a partial line as it was. An empty read changes nothing.
    DecodeResult Feed(std::span<const std::uint8_t> read, const ReadTiming &timing);
    // The same for a reader that keeps no time: no frame is waited for, so one with missing bytes
    // is dropped at once (input and output discarded), a kept one is past its deadline, and
    // nothing is skipped.
    DecodeResult Feed(std::span<const std::uint8_t> read);

    // The first bytes of a binary frame kept for the next read; empty when none is.
    const std::vector<std::uint8_t> &PendingFrame() const { return m_frame; }
    // Forgets a kept frame, for a reader that has discarded the input its remaining bytes were
    // to come in: joined to later bytes it would read as a wrong value.
    void DropPendingFrame()
    {
        m_frame.clear();
        m_skip = 0;
    }
    // Forgets a kept frame for a reader about to discard its input and send a command while the
    // frame's last bytes are still on their way (a slow line): `unreadBytes` of them are waiting
    // and go with the discard; the others, arriving by the frame's deadline, are skipped by the
    // timed Feed, so that they cannot start a text line that would swallow the command's reply.
    void AbandonPendingFrame(std::size_t unreadBytes);

    const std::string &RxLine() const { return m_rxLine; }
    bool LfSeen() const { return m_lfSeen; }
    bool CrSeen() const { return m_crSeen; }
    // Forgets the partial text line.
    void Reset();

private:
    DecodeResult Decode(std::span<const std::uint8_t> read, const std::optional<ReadTiming> &timing);
    DecodeResult TakeFrameBytes(std::span<const std::uint8_t> read, bool mayWait);
    void Append(std::uint8_t byte);
    void SkipFrameAfterLineEnd(const ReadTiming &timing);
    DecodeResult DecodeLine() const;

    std::string m_rxLine;
    bool m_lfSeen = false;
    bool m_crSeen = false;
    std::vector<std::uint8_t> m_frame; // a binary frame's first bytes, waiting for the rest
    std::chrono::steady_clock::time_point m_frameDeadline;
    std::size_t m_lineEnd = 0; // where the first line end completed the line; 0 before
    std::size_t m_skip = 0;    // an abandoned frame's bytes still to come, skipped until its deadline
};

} // namespace tarvik::protocol
