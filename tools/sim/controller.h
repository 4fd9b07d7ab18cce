#pragma once
// The Tarvik controller without a line: bytes from the tool in, events with the reply bytes out.
// It joins the command parser, the load-cell model and the stored parameters; it does no I/O and
// reads no clock, so tests drive it directly and the pty server only moves its bytes.

#include "bytes.h"
#include "command_parser.h"
#include "load_cell.h"
#include "stored_parameters.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::sim {

// ADC mode answers a poll with the binary frame, weight mode with the "W" line. The simulator
// starts in ADC mode: the calibration workflow reads raw values.
enum class Mode { Adc, Weight };

std::string_view modeName(Mode mode); // "adc" or "weight"
std::optional<Mode> parseMode(std::string_view text);

struct ControllerSettings {
    StoredParameters stored;
    Mode mode = Mode::Adc;
    double load = 0; // grams on the platform
    int noise = 0;   // counts, uniform in [-noise, noise]
    double countsPerGram = LoadCell::kDefaultCountsPerGram;
    std::uint32_t counter = 0;
    std::uint32_t randomStart = 1; // of the noise generator, so runs repeat
};

struct ControllerEvent {
    enum class Type {
        Command,        // a command carried out (maybe with a reply)
        FrameRejected,  // an "SP" or "QR" frame with a wrong checksum, ignored
        Skipped,        // bytes that fit no command
        PartialDropped, // the start of a command that never completed
    };
    Type type = Type::Command;
    ControllerCommand kind = ControllerCommand::Poll; // for Command and FrameRejected
    Bytes received;
    Bytes reply;      // empty when the command has no answer
    std::string note; // what the controller made of it, for the log
};

class Controller {
public:
    explicit Controller(const ControllerSettings &settings = {});

    // Carries out every command these bytes complete, in order.
    std::vector<ControllerEvent> feed(std::span<const std::uint8_t> bytes);

    bool hasPartial() const { return !m_parser.partial().empty(); }
    // Forgets a command start that will not be completed (sender gone or gave up).
    std::optional<ControllerEvent> dropPartial();

    // A load put on an empty platform counts one weighing.
    void setLoad(double grams);
    double load() const { return m_cell.load(); }
    void setNoise(int counts) { m_cell.setNoise(counts); }
    int noise() const { return m_cell.noise(); }
    void setCountsPerGram(double factor) { m_cell.setCountsPerGram(factor); }
    double countsPerGram() const { return m_cell.countsPerGram(); }
    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }
    // New parameters make an old tare meaningless, so it is cleared.
    void setStored(const StoredParameters &stored);
    const StoredParameters &stored() const { return m_stored; }
    // A controller whose memory takes no writes (a worn or locked EEPROM): frames with the right
    // checksum are received but not stored, so what is read back differs from what was sent.
    void setWriteProtected(bool on) { m_writeProtected = on; }
    bool writeProtected() const { return m_writeProtected; }
    void setCounter(std::uint32_t count) { m_counter = count; }
    std::uint32_t counter() const { return m_counter; }
    std::int64_t tare() const { return m_tare; }

    // Noise-free values, for status displays.
    std::int64_t steadyReading() const { return m_cell.steadyReading(m_stored.adcZero); }
    std::int64_t steadyWeight() const { return grossWeight(steadyReading(), m_stored) - m_tare; }

private:
    ControllerEvent execute(ControllerCommand kind, Bytes received);
    void storeParameters(ControllerEvent &event);
    void storeCalibration(ControllerEvent &event);

    CommandParser m_parser;
    LoadCell m_cell;
    StoredParameters m_stored;
    Mode m_mode;
    std::uint32_t m_counter;
    std::int64_t m_tare = 0;
    bool m_writeProtected = false;
};

} // namespace tarvik::sim
