#pragma once
// The Tarvik controller without a line: bytes from the tool in, events with the reply bytes out.
// It joins the command parser, the load-cell model and the stored parameters; it does no I/O and
// reads no clock, so tests drive it directly and the pty server only moves its bytes.

#include "bytes.h"
#include "command_parser.h"
#include "load_cell.h"
#include "stored_parameters.h"

#include <cstdint>
#include <functional>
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
    int corner = 0;  // where they stand: 0 the centre, 1 to 4 the platform's quarters
    int noise = 0;   // counts, uniform in [-noise, noise]
    double countsPerGram = LoadCell::kDefaultCountsPerGram;
    std::uint32_t counter = 0;
    std::uint32_t randomStart = 1; // of the noise generator, so runs repeat
    CellErrors errors;             // none: a linear cell, every corner alike
};

// Where the controller learns the time, in seconds from any fixed point that does not move.
using TimeSource = std::function<Seconds()>;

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

    // The clock the load cell's creep runs on; the pty server passes a steady clock, tests their
    // own. Without one, time stands still at 0 and a creep never catches up. Set it before loads
    // that should creep: the creep under way is measured on the clock it began on.
    void setTimeSource(TimeSource source) { m_timeSource = std::move(source); }

    // A load put on an empty platform counts one weighing. `corner` is 0 for the centre, 1 to 4 for
    // the platform's quarters; another corner throws std::invalid_argument, changing nothing.
    void setLoad(double grams, int corner = 0);
    double load() const { return m_cell.load(); }
    int corner() const { return m_cell.corner(); }
    // The load cell's errors (load_cell.h), all 0 (off) until set. The cell sees
    // load + k x (load / 1000 g)^2 grams.
    void setNonlinearity(double gramsPerKgSquared) { m_cell.setNonlinearity(gramsPerKgSquared); }
    // A load on `corner` (1 to 4) reads `percent` % more; throws std::invalid_argument for another
    // corner or for -100 % or less.
    void setCornerError(int corner, double percent) { m_cell.setCornerError(corner, percent); }
    // Coming down from the highest load since the platform was last empty, the cell reads up to
    // `grams` more, 4 x (load / peak) x (1 - load / peak) times it.
    void setHysteresis(double grams) { m_cell.setHysteresis(grams); }
    // After a load change the reading goes on moving by `percent` % of the change, exponentially
    // with the time constant `seconds` (0: no creep). Throws std::invalid_argument for negative
    // seconds.
    void setCreep(double percent, double seconds) { m_cell.setCreep(percent, seconds); }
    const CellErrors &cellErrors() const { return m_cell.errors(); }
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
    std::int64_t steadyReading() const { return m_cell.steadyReading(m_stored.adcZero, now()); }
    std::int64_t steadyWeight() const { return grossWeight(steadyReading(), m_stored) - m_tare; }

private:
    Seconds now() const { return m_timeSource ? m_timeSource() : Seconds{}; }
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
    TimeSource m_timeSource;
};

} // namespace tarvik::sim
