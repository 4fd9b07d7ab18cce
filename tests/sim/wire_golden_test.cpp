// The tool and the simulator are written apart and meet only on the wire. These literal bytes pin
// both to it: the tool's builders must produce exactly them, and the simulator must read them as
// the same values, and keep nothing of a frame with any byte after the letters changed. A fault on
// either side fails here even if the other side made the same one.

#include "bytes_of.h"
#include "protocol/commands.h"
#include "protocol/frames.h"
#include "sim/command_parser.h"
#include "sim/controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

using namespace tarvik::sim;
using tarvik::sim::test::bytesOf;

namespace {

// Two tables of literal bytes drive the tests, one for short commands and one for checksummed
// frames. Each command goes both ways in one test: the tool's constant must equal the bytes, and a
// new parser must turn them back into the same kind. Frames are split over three tests, which
// build them with the tool, feed them intact to a controller, and feed them with one byte altered.
// Every controller starts from the same known memory, so what it holds afterwards depends on that
// single feed.
struct CommandVector {
    std::string_view toolCommand;
    Bytes bytes;
    ControllerCommand kind;
};

// No entry carries a terminator or checksum, so the parser has to recognise a command from its own
// bytes alone, as with the single byte 0x45.
const CommandVector kCommands[] = {
    {tarvik::protocol::command::kPoll, bytesOf({0x43, 0x53, 0x31, 0x3F}), ControllerCommand::Poll},
    {tarvik::protocol::command::kWeightMode, bytesOf({0x47, 0x31}), ControllerCommand::WeightMode},
    {tarvik::protocol::command::kAdcMode, bytesOf({0x47, 0x32}), ControllerCommand::AdcMode},
    {tarvik::protocol::command::kZero, bytesOf({0x54, 0x31}), ControllerCommand::Zero},
    {tarvik::protocol::command::kReadCounter, bytesOf({0x52, 0x43}), ControllerCommand::ReadCounter},
    {tarvik::protocol::command::kReadParameters, bytesOf({0x45}), ControllerCommand::ReadParameters},
};

struct FrameVector {
    const char *name;
    Bytes bytes;
    // Deferred so that the builder runs only in the test that calls it; the simulator's tests work
    // from the literal bytes and don't depend on the tool's code.
    std::function<Bytes()> toolBuilds;
    ControllerCommand kind;
    // What the controller holds after it, starting from a memory unlike every vector's values.
    std::function<void(StoredParameters &)> stores;
};

// The six numbers also differ from one another, so a value written to the wrong field shows up in
// the comparison.
const StoredParameters kBefore{111, 22, 333, 444, 5, 6};

std::vector<FrameVector> frameVectors()
{
    using C = ControllerCommand;
    // Sets only the four fields this frame carries. The calibration fields keep their earlier
    // values in the expected memory, so a frame that disturbed them would fail too. The inner
    // lambda must capture by value, because it runs after these arguments are gone.
    auto parameters = [](std::uint16_t d, std::uint16_t s, std::uint8_t p, std::uint8_t a) {
        return [=](StoredParameters &m) {
            m.divisions = d;
            m.scaleDivision = s;
            m.decimalPoint = p;
            m.adcShift = a;
        };
    };
    auto calibration = [](std::uint16_t w, std::uint16_t z) {
        return [=](StoredParameters &m) {
            m.swing = w;
            m.adcZero = z;
        };
    };
    // Numbers travel high byte first, and the last byte is the low byte of the sum of the data
    // bytes, without the two letters. For 3000 and 5: 0x0B + 0xB8 + 0x00 + 0x05 + 0x01 + 0x02 =
    // 0xCB; with the letters it would be 0x6E. For 60000 the sum is 0x14C and 0x4C is sent, while
    // a sum of exactly 256 sends 0x00.
    return {
        {"parameters 3000 x 5 g", bytesOf({0x53, 0x50, 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCB}),
         [] { return tarvik::protocol::BuildParametersFrame(3000, 5, 1, 2); }, C::ParametersFrame,
         parameters(3000, 5, 1, 2)},
        {"parameters with a sum above one byte",
         bytesOf({0x53, 0x50, 0xEA, 0x60, 0x00, 0x01, 0x00, 0x01, 0x4C}),
         [] { return tarvik::protocol::BuildParametersFrame(60000, 1, 0, 1); }, C::ParametersFrame,
         parameters(60000, 1, 0, 1)},
        {"parameters holding CR and LF", bytesOf({0x53, 0x50, 0x0A, 0x0D, 0x0D, 0x0A, 0x03, 0x08, 0x39}),
         [] { return tarvik::protocol::BuildParametersFrame(2573, 3338, 3, 8); }, C::ParametersFrame,
         parameters(2573, 3338, 3, 8)},
        {"parameters whose sum is 256", bytesOf({0x53, 0x50, 0x00, 0xFA, 0x00, 0x01, 0x02, 0x03, 0x00}),
         [] { return tarvik::protocol::BuildParametersFrame(250, 1, 2, 3); }, C::ParametersFrame,
         parameters(250, 1, 2, 3)},
        {"parameters spelling commands", bytesOf({0x53, 0x50, 'E', 'C', 'S', '1', '?', 'E', 0x90}),
         [] { return tarvik::protocol::BuildParametersFrame(17731, 21297, '?', 'E'); }, C::ParametersFrame,
         parameters(17731, 21297, '?', 'E')},
        {"calibration 1000 from 20", bytesOf({0x51, 0x52, 0x03, 0xE8, 0x00, 0x14, 0xFF}),
         [] { return tarvik::protocol::BuildCalibrationFrame(1000, 20); }, C::CalibrationFrame,
         calibration(1000, 20)},
        {"calibration of the demo scale", bytesOf({0x51, 0x52, 0x3A, 0x98, 0x1F, 0x40, 0x31}),
         [] { return tarvik::protocol::BuildCalibrationFrame(15000, 8000); }, C::CalibrationFrame,
         calibration(15000, 8000)},
        {"calibration whose sum is 256", bytesOf({0x51, 0x52, 0x80, 0x80, 0x00, 0x00, 0x00}),
         [] { return tarvik::protocol::BuildCalibrationFrame(32896, 0); }, C::CalibrationFrame,
         calibration(32896, 0)},
        {"calibration at the top", bytesOf({0x51, 0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC}),
         [] { return tarvik::protocol::BuildCalibrationFrame(65535, 65535); }, C::CalibrationFrame,
         calibration(65535, 65535)},
        {"calibration holding CR and LF", bytesOf({0x51, 0x52, 0x0D, 0x0A, 0x00, 0x0A, 0x21}),
         [] { return tarvik::protocol::BuildCalibrationFrame(3338, 10); }, C::CalibrationFrame,
         calibration(3338, 10)},
    };
}

Controller controllerBefore()
{
    ControllerSettings settings;
    settings.stored = kBefore;
    return Controller(settings);
}

std::string hex(const Bytes &bytes)
{
    std::string text;
    // The second digit is made a string first, since adding two chars would give an integer
    // instead of text. 0xCB becomes "CB ".
    for (const std::uint8_t byte : bytes)
        text += "0123456789ABCDEF"[byte >> 4] + std::string(1, "0123456789ABCDEF"[byte & 15]) + ' ';
    return text;
}

TEST(WireGolden, TheToolWritesEachCommandAsTheSimulatorKnowsIt)
{
    for (const CommandVector &v : kCommands) {
        EXPECT_EQ(bytesOf(v.toolCommand), v.bytes) << v.toolCommand;
        CommandParser parser;
        const auto items = parser.feed(v.bytes);
        // Must stop the test here on a wrong count, because the next check reads items[0].
        ASSERT_EQ(items.size(), 1u) << v.toolCommand;
        EXPECT_EQ(items[0], (ParsedItem{ParsedItem::Type::Command, v.kind, v.bytes})) << v.toolCommand;
        EXPECT_EQ(commandName(v.kind), v.toolCommand);
    }
}

TEST(WireGolden, TheToolBuildsEachFrame)
{
    for (const FrameVector &v : frameVectors())
        EXPECT_EQ(hex(v.toolBuilds()), hex(v.bytes)) << v.name;
}

TEST(WireGolden, TheSimulatorStoresEachFrameAsItsValues)
{
    for (const FrameVector &v : frameVectors()) {
        Controller controller = controllerBefore();
        const auto events = controller.feed(v.bytes);
        ASSERT_EQ(events.size(), 1u) << v.name;
        EXPECT_EQ(events[0].type, ControllerEvent::Type::Command) << v.name << ": " << events[0].note;
        EXPECT_EQ(events[0].kind, v.kind) << v.name;
        // The whole memory is compared, both the fields the frame sets and those it must leave
        // alone.
        StoredParameters expected = kBefore;
        v.stores(expected);
        EXPECT_EQ(controller.stored(), expected) << v.name;
    }
}

// A changed data or checksum byte leaves a frame whose checksum is wrong; a changed letter leaves
// no frame at all. Either way the controller's memory stays as it was.
TEST(WireGolden, TheSimulatorKeepsNothingOfAFrameWithOneByteChanged)
{
    for (const FrameVector &v : frameVectors()) {
        for (std::size_t at = 0; at < v.bytes.size(); ++at) {
            // Neither step is a multiple of 256, so changing one data or checksum byte always
            // breaks the match between them. Adding 0x80 flips just the top bit.
            for (const int delta : {1, 0x80}) {
                Bytes changed = v.bytes;
                // The sum is computed as int and the cast wraps it: 0xFF + 1 becomes 0x00, which
                // lowers the data sum by 255 and so still shifts it by 1 modulo 256.
                changed[at] = static_cast<std::uint8_t>(changed[at] + delta);
                Controller controller = controllerBefore();
                const auto events = controller.feed(changed);
                const std::string where =
                    std::string(v.name) + ", byte " + std::to_string(at) + " + " + std::to_string(delta);
                EXPECT_EQ(controller.stored(), kBefore) << where;
                // With a letter changed, the number of events isn't fixed, since the remaining
                // bytes may be read as commands: the data of one vector contains 'E' and "CS1?".
                // Only the memory is checked then.
                if (at >= 2) {
                    ASSERT_EQ(events.size(), 1u) << where;
                    EXPECT_EQ(events[0].type, ControllerEvent::Type::FrameRejected) << where;
                }
            }
        }
    }
}

} // namespace
