// The simulated controller fed whatever the tool might write, in any split, with the sender now
// and then giving up on a command start, and the technician changing the load on the platform.
//
// Input: a settings byte (mode, noise), choices of the stored parameters, the load, the counter
// and the counts per gram (all as the simulator's command line takes them), a noise start value,
// one byte n, then n % 8 + 1 read lengths, then the bytes written. A length
// byte 255 first drops the waiting command start, 254 first puts the next load from the list on
// the platform; any other byte b gives a read of b % 32 + 1 bytes.
//
// Checked:
// - every byte written comes out once, in order, as a command, skipped bytes or a dropped start;
// - the waiting start is always shorter than the command it can still become, and a command
//   (letters as the tool writes them) is never among skipped bytes;
// - the split does not matter: the same bytes given in one piece give the same commands;
// - every reply has one of the known shapes ("S1" frame in ADC mode, "W" line in weight mode,
//   "C" line, "E" line; none for the other commands and for rejected frames), with "-" only in
//   front of a non-zero magnitude;
// - an "SP" or "QR" frame is taken exactly when its checksum (low byte of the sum of the bytes
//   after the letters) is right, and "E" then reports what it stored;
// - the tool's reply decoder reads every reply, in one read each, as what it carries: "C" the
//   counter (at most its largest value), "E" the stored parameters.

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "protocol/reply_decoder.h"
#include "sim/controller.h"
#include "sim/replies.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

using tarvik::fuzz::FuzzInput;
using tarvik::protocol::DecodeResult;
using tarvik::protocol::ReplyDecoder;
using tarvik::sim::Bytes;
using tarvik::sim::CommandParser;
using tarvik::sim::Controller;
using tarvik::sim::ControllerCommand;
using tarvik::sim::ControllerEvent;
using tarvik::sim::ControllerSettings;
using tarvik::sim::Mode;
using tarvik::sim::ParsedItem;
using tarvik::sim::StoredParameters;

namespace {

constexpr std::uint8_t kDropPartial = 255;
constexpr std::uint8_t kNextLoad = 254;
constexpr std::size_t kMaxRead = 32;

struct KnownCommand {
    ControllerCommand kind;
    std::string_view letters;
    std::size_t length;
};

// The commands as they travel on the line.
constexpr KnownCommand kCommands[] = {
    {ControllerCommand::Poll, "CS1?", 4},          {ControllerCommand::WeightMode, "G1", 2},
    {ControllerCommand::AdcMode, "G2", 2},         {ControllerCommand::Zero, "T1", 2},
    {ControllerCommand::ReadCounter, "RC", 2},     {ControllerCommand::ReadParameters, "E", 1},
    {ControllerCommand::ParametersFrame, "SP", 9}, {ControllerCommand::CalibrationFrame, "QR", 7},
};

// Loads the console and the command line accept: any finite number of grams.
constexpr double kLoads[] = {0,     2000, 3000, -500, 0.4,  13107.2, 1e6,
                             4.4e8, 1e9,  -1e9, 1e12, 1e15, -1e300,  1e300};
constexpr int kNoises[] = {0, 1, 3, 50, 1000, 65535, 0, 0};
constexpr std::uint32_t kCounters[] = {
    0, 1, 4095, 4096, 65535, 65536, tarvik::sim::kMaxCounter - 1, tarvik::sim::kMaxCounter};
constexpr double kCountsPerGram[] = {5, 1, 0, -5, 0.001, 1000, 1e6, 65535};
// Divisions, scale division, ADC zero, swing, decimal point, ADC shift.
constexpr StoredParameters kStored[] = {
    {3000, 1, 8000, 15000, 0, 1},   {65535, 65535, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0},
    {1, 1, 65535, 65535, 255, 255}, {10000, 2, 100, 3, 3, 0},   {65535, 65535, 65535, 1, 0, 0},
};

const KnownCommand &Known(ControllerCommand kind)
{
    return *std::find_if(std::begin(kCommands), std::end(kCommands),
                         [kind](const KnownCommand &c) { return c.kind == kind; });
}

bool StartsWith(const Bytes &bytes, std::string_view letters)
{
    return bytes.size() >= letters.size() && std::equal(letters.begin(), letters.end(), bytes.begin());
}

// The waiting bytes can still become a command: they begin as its letters and are fewer.
bool IsCommandStart(const Bytes &pending)
{
    return std::any_of(std::begin(kCommands), std::end(kCommands), [&pending](const KnownCommand &c) {
        const std::size_t n = std::min(pending.size(), c.letters.size());
        return pending.size() < c.length &&
               std::equal(pending.begin(), pending.begin() + n, c.letters.begin());
    });
}

bool HoldsACommand(const Bytes &skipped)
{
    return std::any_of(std::begin(kCommands), std::end(kCommands), [&skipped](const KnownCommand &c) {
        return std::search(skipped.begin(), skipped.end(), c.letters.begin(), c.letters.end()) !=
               skipped.end();
    });
}

std::uint16_t WordAt(const Bytes &bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

bool ChecksumRight(const Bytes &frame)
{
    unsigned sum = 0;
    for (std::size_t i = 2; i + 1 < frame.size(); ++i)
        sum += frame[i];
    return (sum & 0xFF) == frame.back();
}

// Commands in line order with the skipped bytes between them joined, however they were grouped.
std::vector<ParsedItem> Joined(const std::vector<ParsedItem> &items)
{
    std::vector<ParsedItem> joined;
    for (const ParsedItem &item : items) {
        if (item.type == ParsedItem::Type::Skipped && !joined.empty() &&
            joined.back().type == ParsedItem::Type::Skipped)
            joined.back().bytes.insert(joined.back().bytes.end(), item.bytes.begin(), item.bytes.end());
        else
            joined.push_back(item);
    }
    return joined;
}

class Run {
public:
    explicit Run(const ControllerSettings &settings)
        : m_controller(settings), m_mode(settings.mode), m_stored(settings.stored)
    {
    }

    void Feed(std::span<const std::uint8_t> read)
    {
        const std::vector<ControllerEvent> events = m_controller.feed(read);
        const std::vector<ParsedItem> items = m_parser.feed(read);
        m_segment.insert(m_segment.end(), read.begin(), read.end());

        FUZZ_CHECK(events.size() == items.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            CheckEvent(events[i], items[i]);
        m_items.insert(m_items.end(), items.begin(), items.end());

        const Bytes &pending = m_parser.partial();
        FUZZ_CHECK(pending.empty() || IsCommandStart(pending));
        FUZZ_CHECK(m_controller.hasPartial() == !pending.empty());
        FUZZ_CHECK(m_controller.mode() == m_mode);
        FUZZ_CHECK(m_controller.stored() == m_stored);
    }

    // The sender gave up (or the input ended): the waiting start goes, and the bytes since the
    // last such point are compared with the same bytes parsed in one piece.
    void EndSegment()
    {
        const std::optional<ControllerEvent> dropped = m_controller.dropPartial();
        const Bytes parserDropped = m_parser.dropPartial();
        FUZZ_CHECK(dropped.has_value() == !parserDropped.empty());
        if (dropped) {
            FUZZ_CHECK(dropped->type == ControllerEvent::Type::PartialDropped);
            FUZZ_CHECK(dropped->received == parserDropped);
            FUZZ_CHECK(dropped->reply.empty());
        }
        FUZZ_CHECK(!m_controller.hasPartial());

        CommandParser whole;
        const std::vector<ParsedItem> wholeItems = whole.feed(m_segment);
        FUZZ_CHECK(Joined(wholeItems) == Joined(m_items));
        FUZZ_CHECK(whole.partial() == parserDropped);

        Bytes seen;
        for (const ParsedItem &item : m_items)
            seen.insert(seen.end(), item.bytes.begin(), item.bytes.end());
        seen.insert(seen.end(), parserDropped.begin(), parserDropped.end());
        FUZZ_CHECK(seen == m_segment);

        for (const ParsedItem &item : Joined(m_items)) {
            if (item.type == ParsedItem::Type::Skipped)
                FUZZ_CHECK(!HoldsACommand(item.bytes));
        }
        m_segment.clear();
        m_items.clear();
    }

    void SetLoad(double grams)
    {
        const std::uint32_t before = m_controller.counter();
        m_controller.setLoad(grams);
        FUZZ_CHECK(m_controller.counter() >= before);
        FUZZ_CHECK(m_controller.counter() <= std::max(before, tarvik::sim::kMaxCounter));
    }

private:
    void CheckEvent(const ControllerEvent &event, const ParsedItem &item)
    {
        FUZZ_CHECK(event.received == item.bytes);
        FUZZ_CHECK(!event.received.empty());
        if (item.type == ParsedItem::Type::Skipped) {
            FUZZ_CHECK(event.type == ControllerEvent::Type::Skipped);
            FUZZ_CHECK(event.reply.empty());
            return;
        }
        FUZZ_CHECK(event.type == ControllerEvent::Type::Command ||
                   event.type == ControllerEvent::Type::FrameRejected);
        FUZZ_CHECK(event.kind == item.kind);
        const KnownCommand &known = Known(event.kind);
        FUZZ_CHECK(event.received.size() == known.length);
        FUZZ_CHECK(StartsWith(event.received, known.letters));

        const bool isFrame = event.kind == ControllerCommand::ParametersFrame ||
                             event.kind == ControllerCommand::CalibrationFrame;
        FUZZ_CHECK((event.type == ControllerEvent::Type::FrameRejected) ==
                   (isFrame && !ChecksumRight(event.received)));
        if (event.type == ControllerEvent::Type::FrameRejected) {
            FUZZ_CHECK(event.reply.empty());
            return;
        }

        switch (event.kind) {
        case ControllerCommand::Poll: CheckMeasurement(event.reply); break;
        case ControllerCommand::WeightMode:
            m_mode = Mode::Weight;
            FUZZ_CHECK(event.reply.empty());
            break;
        case ControllerCommand::AdcMode:
            m_mode = Mode::Adc;
            FUZZ_CHECK(event.reply.empty());
            break;
        case ControllerCommand::Zero: FUZZ_CHECK(event.reply.empty()); break;
        case ControllerCommand::ReadCounter: CheckCounter(event.reply); break;
        case ControllerCommand::ReadParameters: CheckParameters(event.reply); break;
        case ControllerCommand::ParametersFrame:
            FUZZ_CHECK(event.reply.empty());
            m_stored.divisions = WordAt(event.received, 2);
            m_stored.scaleDivision = WordAt(event.received, 4);
            m_stored.decimalPoint = event.received[6];
            m_stored.adcShift = event.received[7];
            break;
        case ControllerCommand::CalibrationFrame:
            FUZZ_CHECK(event.reply.empty());
            m_stored.swing = WordAt(event.received, 2);
            m_stored.adcZero = WordAt(event.received, 4);
            break;
        }
    }

    // The reply read by the tool in one read of its own.
    DecodeResult Decoded(const Bytes &reply)
    {
        const DecodeResult result = m_decoder.Feed(reply);
        FUZZ_CHECK(m_decoder.RxLine().empty());
        return result;
    }

    void CheckMeasurement(const Bytes &reply)
    {
        if (m_mode == Mode::Adc) {
            FUZZ_CHECK(reply.size() == 5 && reply[0] == 'S' && reply[1] == '1');
            FUZZ_CHECK(reply[2] == '+' || (reply[2] == '-' && (reply[3] | reply[4]) != 0));
        } else {
            FUZZ_CHECK(reply.size() == 7 && reply[0] == 'W' && reply[5] == '\r' && reply[6] == '\n');
            FUZZ_CHECK(reply[1] == '+' || (reply[1] == '-' && (reply[2] | reply[3] | reply[4]) != 0));
        }
        const DecodeResult result = Decoded(reply);
        FUZZ_CHECK(result.measurement.has_value());
        FUZZ_CHECK(result.measurement->negative == (reply[m_mode == Mode::Adc ? 2 : 1] == '-'));
    }

    void CheckCounter(const Bytes &reply)
    {
        FUZZ_CHECK(reply.size() == 6 && reply[0] == 'C' && reply[2] <= 15 && reply[4] == '\r' &&
                   reply[5] == '\n');
        const DecodeResult result = Decoded(reply);
        FUZZ_CHECK(result.count.has_value());
        FUZZ_CHECK(static_cast<std::uint32_t>(*result.count) ==
                   std::min(m_controller.counter(), tarvik::sim::kMaxCounter));
    }

    void CheckParameters(const Bytes &reply)
    {
        FUZZ_CHECK(reply.size() == 11 && reply[0] == 'E' && reply[9] == '\r' && reply[10] == '\n');
        const DecodeResult result = Decoded(reply);
        FUZZ_CHECK(result.parameters.has_value());
        FUZZ_CHECK(result.parameters->divisions == m_stored.divisions);
        FUZZ_CHECK(result.parameters->scaleDivision == m_stored.scaleDivision);
        FUZZ_CHECK(result.parameters->adcZero == m_stored.adcZero);
        FUZZ_CHECK(result.parameters->swing == m_stored.swing);
    }

    Controller m_controller;
    CommandParser m_parser; // fed the same reads, for what the controller keeps to itself
    ReplyDecoder m_decoder;
    Mode m_mode;
    StoredParameters m_stored;
    Bytes m_segment; // written since the last dropped start
    std::vector<ParsedItem> m_items;
};

template <typename T, std::size_t N> T Pick(const T (&list)[N], std::size_t index)
{
    return list[index % N];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    ControllerSettings settings;
    const std::uint8_t flags = input.TakeByte();
    settings.mode = (flags & 1) ? Mode::Weight : Mode::Adc;
    settings.noise = Pick(kNoises, flags >> 1);
    settings.stored = Pick(kStored, input.TakeByte());
    std::size_t load = input.TakeByte();
    settings.load = Pick(kLoads, load);
    settings.counter = Pick(kCounters, input.TakeByte());
    settings.countsPerGram = Pick(kCountsPerGram, input.TakeByte());
    settings.randomStart = input.TakeByte();

    std::vector<std::uint8_t> lengths(input.TakeByte() % 8 + 1);
    for (std::uint8_t &length : lengths)
        length = input.TakeByte();
    const std::span<const std::uint8_t> written = input.Rest();

    Run run(settings);
    std::size_t at = 0;
    for (std::size_t i = 0; at < written.size(); ++i) {
        const std::uint8_t length = lengths[i % lengths.size()];
        if (length == kDropPartial)
            run.EndSegment();
        else if (length == kNextLoad)
            run.SetLoad(Pick(kLoads, ++load));
        const std::size_t n = std::min<std::size_t>(length % kMaxRead + 1, written.size() - at);
        run.Feed(written.subspan(at, n));
        at += n;
    }
    run.EndSegment();
    return 0;
}
