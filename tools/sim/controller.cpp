/*
 * Turns received bytes into events: the parser cuts them into items, and execute() runs each
 * command against the load cell, the stored parameters, the mode and the tare, filling in the
 * reply and a note for the log. Frames that pass their checksum replace part of the stored
 * parameters through setStored(), which also clears the tare. Time comes from now(), so creep
 * moves only as the time source does.
 */
#include "controller.h"

#include "received_frames.h"
#include "replies.h"

#include <cstdio>

namespace tarvik::sim {

namespace {

// Two digits and the terminator fill the three characters; 10 becomes "0A".
std::string hexByte(std::uint8_t byte)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

} // namespace

std::string_view modeName(Mode mode)
{
    return mode == Mode::Weight ? "weight" : "adc";
}

// Exact lower-case names only; any other text gives no mode.
std::optional<Mode> parseMode(std::string_view text)
{
    if (text == "weight")
        return Mode::Weight;
    if (text == "adc")
        return Mode::Adc;
    return std::nullopt;
}

// The starting load goes straight to the cell, not through Controller::setLoad, so it does not
// count as a weighing and the counter starts at exactly settings.counter.
Controller::Controller(const ControllerSettings &settings)
    : m_cell(settings.countsPerGram, settings.randomStart), m_stored(settings.stored), m_mode(settings.mode),
      m_counter(settings.counter)
{
    m_cell.setLoad(settings.load, settings.corner);
    m_cell.setNoise(settings.noise);
    const CellErrors &errors = settings.errors;
    m_cell.setNonlinearity(errors.nonlinearity);
    // cornerPercent is indexed by the corner number itself; entry 0, the centre, is not read.
    for (int corner = 1; corner <= kCorners; ++corner)
        m_cell.setCornerError(corner, errors.cornerPercent[static_cast<std::size_t>(corner)]);
    m_cell.setHysteresis(errors.hysteresis);
    // After the load: a platform loaded before the start has settled, nothing is left to creep.
    m_cell.setCreep(errors.creepPercent, errors.creepSeconds);
}

void Controller::setLoad(double grams, int corner)
{
    // Must be read before the load changes. Loads of 0, 500, 800, 0 and 300 g count two weighings,
    // since going from 500 to 800 never empties the platform. The counter stops at kMaxCounter
    // instead of wrapping, and a load that throws is not counted.
    const bool wasEmpty = m_cell.load() <= 0;
    m_cell.setLoad(grams, corner, now());
    if (wasEmpty && grams > 0 && m_counter < kMaxCounter)
        ++m_counter;
}

void Controller::setStored(const StoredParameters &stored)
{
    m_stored = stored;
    m_tare = 0;
}

std::vector<ControllerEvent> Controller::feed(std::span<const std::uint8_t> bytes)
{
    std::vector<ControllerEvent> events;
    // One event per item, in line order; the bytes are moved out of the item, so it must not be
    // used afterwards.
    for (ParsedItem &item : m_parser.feed(bytes)) {
        if (item.type == ParsedItem::Type::Skipped) {
            ControllerEvent skipped;
            skipped.type = ControllerEvent::Type::Skipped;
            skipped.received = std::move(item.bytes);
            skipped.note = "fits no command";
            events.push_back(std::move(skipped));
        } else {
            events.push_back(execute(item.kind, std::move(item.bytes)));
        }
    }
    return events;
}

std::optional<ControllerEvent> Controller::dropPartial()
{
    // Nothing waiting means no event, so a caller may ask at any time without filling the log with
    // empty entries.
    if (!hasPartial())
        return std::nullopt;
    ControllerEvent dropped;
    dropped.type = ControllerEvent::Type::PartialDropped;
    dropped.received = m_parser.dropPartial();
    dropped.note = "command never completed";
    return dropped;
}

ControllerEvent Controller::execute(ControllerCommand kind, Bytes received)
{
    // The type starts as Command; only a frame with a wrong checksum changes it. Commands that set
    // no reply leave it empty.
    ControllerEvent event;
    event.kind = kind;
    event.received = std::move(received);
    switch (kind) {
    case ControllerCommand::Poll: {
        // Read once, so with noise the reply and the note still show the same value.
        const std::int64_t reading = m_cell.read(m_stored.adcZero, now());
        if (m_mode == Mode::Adc) {
            event.reply = adcFrame(reading);
            event.note = "ADC " + std::to_string(reading);
        } else {
            // With the default calibration, 2000 g read 18000 and a tare of 500 g leaves 1500 to
            // show.
            const std::int64_t weight = grossWeight(reading, m_stored) - m_tare;
            event.reply = weightLine(weight);
            event.note = "weight " + std::to_string(weight) + " g";
        }
        break;
    }
    case ControllerCommand::WeightMode:
        m_mode = Mode::Weight;
        event.note = "weight mode";
        break;
    // Changing mode leaves the tare alone, so it applies again on return to weight mode.
    case ControllerCommand::AdcMode:
        m_mode = Mode::Adc;
        event.note = "ADC mode";
        break;
    case ControllerCommand::Zero:
        if (m_mode == Mode::Weight) {
            // The tare is the gross weight, not the weight shown. With a tare of 500 and a gross
            // of 700 it becomes 700 and the display 0; taking the shown 200 would leave 500 on it.
            m_tare = grossWeight(m_cell.read(m_stored.adcZero, now()), m_stored);
            event.note = "zeroed, tare " + std::to_string(m_tare) + " g";
        } else {
            event.note = "ignored in ADC mode";
        }
        break;
    case ControllerCommand::ReadCounter:
        event.reply = counterLine(m_counter);
        event.note = "counter " + std::to_string(m_counter);
        break;
    case ControllerCommand::ReadParameters:
        event.reply = parametersLine(m_stored);
        event.note = "parameters";
        break;
    case ControllerCommand::ParametersFrame: storeParameters(event); break;
    case ControllerCommand::CalibrationFrame: storeCalibration(event); break;
    }
    return event;
}

namespace {

// A frame with a wrong checksum is ignored; the controller keeps what it had.
void rejectFrame(ControllerEvent &event, std::uint8_t checksum, std::uint8_t expected)
{
    // The kind stays as received, so the event still tells which frame was refused.
    event.type = ControllerEvent::Type::FrameRejected;
    event.note = "checksum " + hexByte(checksum) + ", expected " + hexByte(expected) + ": frame ignored";
}

} // namespace

void Controller::storeParameters(ControllerEvent &event)
{
    // The fixed-size span needs exactly 9 bytes. The parser completes an "SP" frame only at that
    // length, so call this for parsed frames only.
    const ParametersFrameContent frame =
        readParametersFrame(std::span<const std::uint8_t, 9>(event.received));
    if (!frame.checksumOk()) {
        rejectFrame(event, frame.checksum, frame.expectedChecksum);
        return;
    }
    // Tested after the checksum, so a damaged frame is reported as rejected even when writing is
    // off. A good frame remains an ordinary Command event.
    if (m_writeProtected) {
        event.note = "write-protected: nothing stored";
        return;
    }
    // Starts from the current set because this frame carries neither swing nor ADC zero; both must
    // survive it.
    StoredParameters stored = m_stored;
    stored.divisions = frame.divisions;
    stored.scaleDivision = frame.scaleDivision;
    stored.decimalPoint = frame.decimalPoint;
    stored.adcShift = frame.adcShift;
    setStored(stored);
    event.note = "stored divisions " + std::to_string(stored.divisions) + ", scale division " +
                 std::to_string(stored.scaleDivision) + " g, decimal point " +
                 std::to_string(stored.decimalPoint) + ", ADC shift " + std::to_string(stored.adcShift);
}

void Controller::storeCalibration(ControllerEvent &event)
{
    // As for "SP", but the parser completes a "QR" frame at 7 bytes.
    const CalibrationFrameContent frame =
        readCalibrationFrame(std::span<const std::uint8_t, 7>(event.received));
    if (!frame.checksumOk()) {
        rejectFrame(event, frame.checksum, frame.expectedChecksum);
        return;
    }
    if (m_writeProtected) {
        event.note = "write-protected: nothing stored";
        return;
    }
    // The copy keeps divisions, scale division, decimal point and ADC shift, which only "SP" sets.
    StoredParameters stored = m_stored;
    stored.swing = frame.swing;
    stored.adcZero = frame.adcZero;
    setStored(stored);
    event.note =
        "stored swing " + std::to_string(stored.swing) + ", ADC zero " + std::to_string(stored.adcZero);
}

} // namespace tarvik::sim
