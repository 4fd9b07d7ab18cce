#include "protocol/reply_decoder.h"

#include <algorithm>

namespace tarvik::protocol {

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCr = 13;

// Lines with fixed binary fields: the bytes after the first one up to this offset are data, so a
// 10 or 13 among them does not end the line.
std::size_t FieldsEnd(char kind)
{
    switch (kind) {
    case 'W': return 5;
    case 'C': return 4;
    case 'E': return 9;
    default: return 1;
    }
}

std::uint32_t At(const std::string &line, std::size_t i)
{
    return static_cast<unsigned char>(line[i]);
}

std::uint16_t Word(const std::string &line, std::size_t i)
{
    return static_cast<std::uint16_t>(At(line, i) << 8 | At(line, i + 1));
}

// A binary frame that is not shown: input and output are discarded all the same.
DecodeResult DroppedFrame()
{
    DecodeResult result;
    result.discard = Discard::InputAndOutput;
    return result;
}

} // namespace

void ReplyDecoder::Reset()
{
    m_rxLine.clear();
    m_lineEnd = 0;
    m_lfSeen = false;
    m_crSeen = false;
}

DecodeResult ReplyDecoder::Feed(std::span<const std::uint8_t> read, const ReadTiming &timing)
{
    return Decode(read, timing);
}

DecodeResult ReplyDecoder::Feed(std::span<const std::uint8_t> read)
{
    return Decode(read, std::nullopt);
}

void ReplyDecoder::AbandonPendingFrame(std::size_t unreadBytes)
{
    if (m_frame.empty())
        return;
    const std::size_t missing = kBinaryFrameLength - m_frame.size();
    m_skip = missing > unreadBytes ? missing - unreadBytes : 0;
    m_frame.clear();
}

DecodeResult ReplyDecoder::Decode(std::span<const std::uint8_t> read, const std::optional<ReadTiming> &timing)
{
    if (read.empty())
        return {};
    if (m_skip > 0) {
        if (timing && timing->at <= m_frameDeadline) {
            const std::size_t skipped = std::min(m_skip, read.size());
            m_skip -= skipped;
            read = read.subspan(skipped);
            if (read.empty())
                return {};
        } else {
            m_skip = 0;
        }
    }
    if (!m_frame.empty()) {
        if (timing && timing->at <= m_frameDeadline)
            return TakeFrameBytes(read, true);
        // Too late: what comes now may belong to another reply. Unless it starts a frame of its
        // own, it is taken for the late rest of the dropped one.
        m_frame.clear();
        if (read[0] != 'S')
            return DroppedFrame();
    }
    if (read[0] == 'S') {
        const DecodeResult result = TakeFrameBytes(read, timing.has_value());
        if (!m_frame.empty()) {
            const auto missing = static_cast<int>(kBinaryFrameLength - m_frame.size());
            m_frameDeadline = timing->at + missing * timing->characterTime + kFrameMargin;
        }
        return result;
    }

    for (const std::uint8_t byte : read)
        Append(byte);
    if (!(m_lfSeen && m_crSeen))
        return {};

    // The whole collected text is consumed, bytes after the first CR LF included.
    DecodeResult result = DecodeLine();
    if (timing)
        SkipFrameAfterLineEnd(*timing);
    Reset();
    result.discard = Discard::Input;
    return result;
}

DecodeResult ReplyDecoder::TakeFrameBytes(std::span<const std::uint8_t> read, bool mayWait)
{
    const std::size_t wanted = kBinaryFrameLength - m_frame.size();
    m_frame.insert(m_frame.end(), read.begin(), read.begin() + std::min(wanted, read.size()));
    const bool isS1 = m_frame.size() < 2 || m_frame[1] == '1';
    if (mayWait && isS1 && m_frame.size() < kBinaryFrameLength)
        return {};

    DecodeResult result = DroppedFrame();
    // A frame whose last bytes never arrived is dropped rather than shown with zeros.
    if (isS1 && m_frame.size() == kBinaryFrameLength)
        result.measurement = Measurement{m_frame[3] << 8 | m_frame[4], m_frame[2] == '-', ReadingKind::Adc};
    m_frame.clear();
    return result;
}

void ReplyDecoder::Append(std::uint8_t byte)
{
    if (m_rxLine.size() >= kMaxLineLength)
        Reset();
    m_rxLine.push_back(static_cast<char>(byte));
    if (m_rxLine.size() <= FieldsEnd(m_rxLine[0]) && m_rxLine.size() > 1)
        return;
    if (byte == kLf)
        m_lfSeen = true;
    if (byte == kCr)
        m_crSeen = true;
    if (m_lfSeen && m_crSeen && m_lineEnd == 0)
        m_lineEnd = m_rxLine.size();
}

void ReplyDecoder::SkipFrameAfterLineEnd(const ReadTiming &timing)
{
    const std::string_view after = std::string_view(m_rxLine).substr(m_lineEnd);
    if (after.empty() || after.size() >= kBinaryFrameLength || after[0] != 'S' ||
        (after.size() > 1 && after[1] != '1'))
        return;
    m_skip = kBinaryFrameLength - after.size();
    m_frameDeadline = timing.at + static_cast<int>(m_skip) * timing.characterTime + kFrameMargin;
}

DecodeResult ReplyDecoder::DecodeLine() const
{
    DecodeResult result;
    const std::string &line = m_rxLine;
    switch (line[0]) {
    case 'W':
        result.crcOk = true;
        result.measurement =
            Measurement{static_cast<std::int32_t>(At(line, 2) << 16 | At(line, 3) << 8 | At(line, 4)),
                        line[1] == '-', ReadingKind::Weight};
        break;
    case 'C':
        result.crcOk = true;
        result.count = static_cast<std::int32_t>(At(line, 1) * 4096 + At(line, 2) * 256 + At(line, 3));
        break;
    case 'E':
        result.parameters = ScaleParameters{Word(line, 1), Word(line, 3), Word(line, 5), Word(line, 7)};
        break;
    default: result.textLine = line; break;
    }
    return result;
}

} // namespace tarvik::protocol
