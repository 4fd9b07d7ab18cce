// The reply decoder fed whatever the line brings, cut into reads the way the serial port cuts it.
//
// Input: one byte n, then n % 8 + 1 read lengths (each 1 + byte % 100), then the received bytes,
// cut into reads of those lengths in turn. Every read goes to one decoder, and each result is
// checked against what the bytes say:
// - a read starting with "S" is a binary frame on its own: it discards input and output, shows a
//   measurement of at most 65535 only when all five bytes are there, and leaves a partial line alone;
// - any other read adds to the line: until a CR and an LF outside the line's fixed fields have
//   arrived nothing is shown or discarded and no byte is lost (below the length bound); then the
//   whole collected text is one line, decoded by its first byte, input is discarded and
//   collection starts again;
// - a result never carries two payloads, the partial line never exceeds kMaxLineLength, and
//   every shown measurement formats to a text that converts back to the same signed value.

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "protocol/int_convert.h"
#include "protocol/reply_decoder.h"
#include "protocol/reply_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using tarvik::fuzz::FuzzInput;
using tarvik::protocol::DecodeResult;
using tarvik::protocol::Discard;
using tarvik::protocol::Measurement;
using tarvik::protocol::ReplyDecoder;

namespace {

constexpr std::size_t kMaxRead = 100;
constexpr std::int32_t kMaxFrameValue = 0xFFFF;
constexpr std::int32_t kMaxLineValue = 0xFFFFFF;
constexpr std::int32_t kMaxCount = 255 * 4096 + 255 * 256 + 255; // the count bytes weigh 4096, 256, 1

unsigned At(std::string_view line, std::size_t i)
{
    return static_cast<unsigned char>(line[i]);
}

int PayloadCount(const DecodeResult &result)
{
    return int(result.measurement.has_value()) + int(result.count.has_value()) +
           int(result.parameters.has_value()) + int(result.textLine.has_value());
}

// End of the fixed binary fields after the first byte: a 10 or 13 there is data, not a line end.
std::size_t FieldsEnd(char kind)
{
    switch (kind) {
    case 'W': return 5; // sign and a 24-bit value
    case 'C': return 4; // three count bytes
    case 'E': return 9; // four 16-bit words
    default: return 1;
    }
}

// Whether the line holds the byte at a place where it ends the line.
bool HasLineEnd(std::string_view line, char end)
{
    const std::size_t fieldsEnd = line.empty() ? 1 : FieldsEnd(line[0]);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == end && (i == 0 || i >= fieldsEnd))
            return true;
    }
    return false;
}

bool IsComplete(std::string_view line)
{
    return HasLineEnd(line, '\r') && HasLineEnd(line, '\n');
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// What the window shows for a measurement must convert back to it.
void CheckShownText(const Measurement &measurement)
{
    const std::string text = tarvik::protocol::FormatMeasurement(measurement);
    FUZZ_CHECK(!text.empty());
    FUZZ_CHECK((text[0] == '-') == measurement.negative);
    for (std::size_t i = measurement.negative ? 1 : 0; i < text.size(); ++i)
        FUZZ_CHECK(text[i] >= '0' && text[i] <= '9');
    const auto value = tarvik::protocol::TryStrToInt(text);
    FUZZ_CHECK(value.has_value());
    const std::int64_t magnitude = *value < 0 ? -std::int64_t{*value} : *value;
    FUZZ_CHECK(magnitude == measurement.value);
    FUZZ_CHECK(*value == (measurement.negative ? -measurement.value : measurement.value));
}

void CheckBinaryFrame(std::span<const std::uint8_t> read, const DecodeResult &result)
{
    FUZZ_CHECK(result.discard == Discard::InputAndOutput);
    FUZZ_CHECK(!result.count && !result.parameters && !result.textLine);
    FUZZ_CHECK(!result.crcOk);
    const bool whole = read.size() >= ReplyDecoder::kBinaryFrameLength && read[1] == '1';
    FUZZ_CHECK(result.measurement.has_value() == whole);
    if (whole) {
        FUZZ_CHECK(result.measurement->value >= 0 && result.measurement->value <= kMaxFrameValue);
        FUZZ_CHECK(result.measurement->value == (read[3] << 8 | read[4]));
        FUZZ_CHECK(result.measurement->negative == (read[2] == '-'));
    }
}

// What any decoded line may carry, whether or not it was collected whole.
void CheckLineBounds(const DecodeResult &result)
{
    if (result.measurement) {
        FUZZ_CHECK(result.crcOk);
        FUZZ_CHECK(result.measurement->value >= 0 && result.measurement->value <= kMaxLineValue);
    }
    if (result.count) {
        FUZZ_CHECK(result.crcOk);
        FUZZ_CHECK(*result.count >= 0 && *result.count <= kMaxCount);
    }
    if (result.parameters || result.textLine)
        FUZZ_CHECK(!result.crcOk);
    if (result.textLine)
        FUZZ_CHECK(result.textLine->size() <= ReplyDecoder::kMaxLineLength);
}

// A line collected whole, from its first byte: the result must be what its kind carries.
void CheckWholeLine(std::string_view line, const DecodeResult &result)
{
    FUZZ_CHECK(IsComplete(line));
    switch (line[0]) {
    case 'W':
        FUZZ_CHECK(result.measurement.has_value() && result.crcOk);
        FUZZ_CHECK(result.measurement->value >= 0 && result.measurement->value <= kMaxLineValue);
        FUZZ_CHECK(result.measurement->value ==
                   static_cast<std::int32_t>(At(line, 2) << 16 | At(line, 3) << 8 | At(line, 4)));
        FUZZ_CHECK(result.measurement->negative == (line[1] == '-'));
        break;
    case 'C':
        FUZZ_CHECK(result.count.has_value() && result.crcOk);
        FUZZ_CHECK(*result.count ==
                   static_cast<std::int32_t>(At(line, 1) * 4096 + At(line, 2) * 256 + At(line, 3)));
        break;
    case 'E':
        FUZZ_CHECK(result.parameters.has_value() && !result.crcOk);
        FUZZ_CHECK(result.parameters->divisions == (At(line, 1) << 8 | At(line, 2)));
        FUZZ_CHECK(result.parameters->scaleDivision == (At(line, 3) << 8 | At(line, 4)));
        FUZZ_CHECK(result.parameters->adcZero == (At(line, 5) << 8 | At(line, 6)));
        FUZZ_CHECK(result.parameters->swing == (At(line, 7) << 8 | At(line, 8)));
        break;
    default:
        FUZZ_CHECK(result.textLine.has_value() && !result.crcOk);
        FUZZ_CHECK(*result.textLine == line);
        break;
    }
}

// The partial line the decoder should hold, built from the bytes alone: its text, and whether a
// CR and an LF that end it have arrived. Kept up to date byte by byte, so each read costs only
// its own bytes; the whole text is compared when a line ends and at the end of the input.
class ExpectedLine {
public:
    void Check(ReplyDecoder &decoder, std::span<const std::uint8_t> read)
    {
        const DecodeResult result = decoder.Feed(read);

        FUZZ_CHECK(PayloadCount(result) <= 1);
        FUZZ_CHECK(decoder.RxLine().size() <= ReplyDecoder::kMaxLineLength);
        if (result.measurement)
            CheckShownText(*result.measurement);

        if (read[0] == 'S') {
            // A binary frame leaves the partial line as it was.
            CheckBinaryFrame(read, result);
            FUZZ_CHECK(decoder.RxLine().size() == m_text.size());
            FUZZ_CHECK(decoder.LfSeen() == m_lf && decoder.CrSeen() == m_cr);
            return;
        }

        const std::size_t before = m_text.size();
        Add(read);
        const bool belowBound = m_text.size() <= ReplyDecoder::kMaxLineLength;
        if (result.discard == Discard::Nothing) {
            // Still collecting: nothing shown, and no byte lost. Only a line that reached the bound
            // starts again, so it is then a tail of what arrived.
            FUZZ_CHECK(PayloadCount(result) == 0 && !result.crcOk);
            const std::string &line = decoder.RxLine();
            FUZZ_CHECK(!line.empty());
            if (belowBound) {
                FUZZ_CHECK(line.size() == m_text.size());
                FUZZ_CHECK(
                    std::equal(read.begin(), read.end(), line.begin() + static_cast<std::ptrdiff_t>(before),
                               [](std::uint8_t b, char c) { return b == static_cast<unsigned char>(c); }));
            } else {
                FUZZ_CHECK(EndsWith(m_text, line));
                Restart(line);
            }
            FUZZ_CHECK(!(m_lf && m_cr));
            FUZZ_CHECK(decoder.LfSeen() == m_lf && decoder.CrSeen() == m_cr);
            return;
        }

        // A line ended: it is consumed whole and collection starts again.
        FUZZ_CHECK(result.discard == Discard::Input);
        FUZZ_CHECK(PayloadCount(result) == 1);
        FUZZ_CHECK(decoder.RxLine().empty() && !decoder.LfSeen() && !decoder.CrSeen());
        CheckLineBounds(result);
        if (belowBound) {
            FUZZ_CHECK(m_lf && m_cr);
            CheckWholeLine(m_text, result);
        } else if (result.textLine) {
            FUZZ_CHECK(EndsWith(m_text, *result.textLine));
            FUZZ_CHECK(IsComplete(*result.textLine));
        }
        Restart({});
    }

    void CheckHeld(const ReplyDecoder &decoder) const
    {
        FUZZ_CHECK(decoder.RxLine() == m_text);
        FUZZ_CHECK(decoder.LfSeen() == m_lf && decoder.CrSeen() == m_cr);
    }

private:
    void Add(std::span<const std::uint8_t> bytes)
    {
        for (const std::uint8_t byte : bytes) {
            const std::size_t at = m_text.size();
            m_text.push_back(static_cast<char>(byte));
            if (at == 0 || at >= FieldsEnd(m_text[0])) {
                m_lf = m_lf || byte == '\n';
                m_cr = m_cr || byte == '\r';
            }
        }
    }

    void Restart(std::string_view text)
    {
        m_text.clear();
        m_lf = false;
        m_cr = false;
        Add({reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
    }

    std::string m_text;
    bool m_lf = false;
    bool m_cr = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    std::vector<std::size_t> lengths(input.TakeByte() % 8 + 1);
    for (std::size_t &length : lengths)
        length = 1 + input.TakeByte() % kMaxRead;
    const std::span<const std::uint8_t> received = input.Rest();

    ReplyDecoder decoder;
    ExpectedLine expected;
    FUZZ_CHECK(decoder.Feed({}) == DecodeResult{});
    std::size_t at = 0;
    for (std::size_t i = 0; at < received.size(); ++i) {
        const std::size_t n = std::min(lengths[i % lengths.size()], received.size() - at);
        expected.Check(decoder, received.subspan(at, n));
        at += n;
    }
    expected.CheckHeld(decoder);
    // An empty read changes nothing, whatever is pending.
    FUZZ_CHECK(decoder.Feed({}) == DecodeResult{});
    expected.CheckHeld(decoder);
    return 0;
}
