#pragma once
// Decodes what the controller sends back. The window feeds it the bytes of each read; it keeps
// the partial text line between reads and says what the window must show and discard.
//
// Two kinds of reply: a 5-byte binary frame "S1", sign, 16-bit value, which always fills a read of
// its own; and lines ending in CR and LF, whose first byte says what they carry ("W" measurement,
// "C" counter, "E" parameters, anything else free text).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarvik {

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

class ReplyDecoder {
public:
    // A line that never completes is dropped at this size, and collection starts again.
    static constexpr std::size_t kMaxLineLength = 4096;
    static constexpr std::size_t kBinaryFrameLength = 5;

    DecodeResult Feed(std::span<const std::uint8_t> read);

    const std::string &RxLine() const { return m_rxLine; }
    bool LfSeen() const { return m_lfSeen; }
    bool CrSeen() const { return m_crSeen; }
    void Reset();

private:
    static DecodeResult DecodeBinaryFrame(std::span<const std::uint8_t> read);
    void Append(std::uint8_t byte);
    DecodeResult DecodeLine() const;

    std::string m_rxLine;
    bool m_lfSeen = false;
    bool m_crSeen = false;
};

} // namespace tarvik
