/*
 * Feeds raw bytes to a CommandParser and compares the items it returns, commands and skipped runs,
 * with the expected ones, along with the unfinished tail it still holds. One table of inputs
 * drives two tests: the first passes each input in a single call, the second one byte at a time,
 * so the parser's memory between calls is tested against the same expectations. The two tests
 * after that use no table of inputs: one shows why a cut-off frame has to be dropped before the
 * next command, the other pins the name and length given for the command kinds.
 */
#include "bytes_of.h"
#include "sim/command_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace tarvik;
using namespace tarvik::sim;
using tarvik::sim::test::bytesOf;

namespace {

ParsedItem cmd(ControllerCommand kind, const Bytes &bytes)
{
    return {ParsedItem::Type::Command, kind, bytes};
}

// A skipped item is no command, but the kind field has to hold something; Poll is just the filler
// here. What matters in it is the type and the bytes.
ParsedItem skip(const Bytes &bytes)
{
    return {ParsedItem::Type::Skipped, ControllerCommand::Poll, bytes};
}

// Two letters (53 50 is "SP"), six data bytes and a checksum, nine bytes in all. The checksum is
// the sum of the data bytes: 11 + 184 + 0 + 5 + 1 + 2 = 203 = CB.
const Bytes kParameters = bytesOf({0x53, 0x50, 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCB});
// Data bytes that spell commands must stay data: 'E', "CS1?" and CR LF inside the frames.
const Bytes kParametersOfLetters = bytesOf({'S', 'P', 'E', 'C', 'S', '1', '?', 'E', 0x00});
// The data bytes sum to 13 + 10 + 71 + 49 = 143, not the closing 00, yet the table expects a
// complete frame. The parser finds the end of a frame by its length alone; judging the checksum is
// left to the controller.
const Bytes kCalibrationWithLineEnds = bytesOf({'Q', 'R', 0x0D, 0x0A, 'G', '1', 0x00});

// One input and its full account: the bytes of the items, in order, followed by the partial bytes
// give back the input. Keep that true in new rows, since the parser is expected to lose no byte.
struct ParseCase {
    const char *name;
    Bytes input;
    std::vector<ParsedItem> items;
    Bytes partial;
};

std::vector<ParseCase> parseCases()
{
    // Lets a row mix text with raw bytes or with one of the frames above in a single input.
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes &part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Neighbouring skipped bytes make one item when they arrive in one call, so 00 FF 'x' is a
    // single skip of three bytes. A failed command is skipped with the byte that broke it if that
    // byte cannot start another: in "CS1!E" the four bytes "CS1!" go together and 'E' is read as a
    // command.
    return {
        {"poll", bytesOf("CS1?"), {cmd(ControllerCommand::Poll, bytesOf("CS1?"))}, {}},
        {"weight mode", bytesOf("G1"), {cmd(ControllerCommand::WeightMode, bytesOf("G1"))}, {}},
        {"adc mode", bytesOf("G2"), {cmd(ControllerCommand::AdcMode, bytesOf("G2"))}, {}},
        {"zero", bytesOf("T1"), {cmd(ControllerCommand::Zero, bytesOf("T1"))}, {}},
        {"counter", bytesOf("RC"), {cmd(ControllerCommand::ReadCounter, bytesOf("RC"))}, {}},
        {"parameters", bytesOf("E"), {cmd(ControllerCommand::ReadParameters, bytesOf("E"))}, {}},
        {"parameters frame", kParameters, {cmd(ControllerCommand::ParametersFrame, kParameters)}, {}},
        {"frame data spelling commands",
         kParametersOfLetters,
         {cmd(ControllerCommand::ParametersFrame, kParametersOfLetters)},
         {}},
        {"calibration frame with CR LF",
         kCalibrationWithLineEnds,
         {cmd(ControllerCommand::CalibrationFrame, kCalibrationWithLineEnds)},
         {}},
        {"back to back",
         bytesOf("G1CS1?ERC"),
         {cmd(ControllerCommand::WeightMode, bytesOf("G1")), cmd(ControllerCommand::Poll, bytesOf("CS1?")),
          cmd(ControllerCommand::ReadParameters, bytesOf("E")),
          cmd(ControllerCommand::ReadCounter, bytesOf("RC"))},
         {}},
        {"garbage before",
         join({bytesOf({0x00, 0xFF, 'x'}), bytesOf("E")}),
         {skip(bytesOf({0x00, 0xFF, 'x'})), cmd(ControllerCommand::ReadParameters, bytesOf("E"))},
         {}},
        {"repeated first letter",
         bytesOf("CCS1?"),
         {skip(bytesOf("C")), cmd(ControllerCommand::Poll, bytesOf("CS1?"))},
         {}},
        {"poll gone wrong at its last byte",
         bytesOf("CS1!E"),
         {skip(bytesOf("CS1!")), cmd(ControllerCommand::ReadParameters, bytesOf("E"))},
         {}},
        // After "CS" fails, the 'S' could start "SP"; it is examined again, not thrown away with the C.
        {"restart inside a failed command",
         join({bytesOf("C"), kParameters}),
         {skip(bytesOf("C")), cmd(ControllerCommand::ParametersFrame, kParameters)},
         {}},
        {"unknown mode",
         bytesOf("G3G2"),
         {skip(bytesOf("G3")), cmd(ControllerCommand::AdcMode, bytesOf("G2"))},
         {}},
        {"lower case is not a command", bytesOf("cs1?e"), {skip(bytesOf("cs1?e"))}, {}},
        {"ends inside a poll",
         bytesOf("ECS1"),
         {cmd(ControllerCommand::ReadParameters, bytesOf("E"))},
         bytesOf("CS1")},
        {"ends inside a frame", bytesOf({'Q', 'R', 0x03, 0xE8}), {}, bytesOf({'Q', 'R', 0x03, 0xE8})},
        {"nothing", {}, {}, {}},
    };
}

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of a
// dump of the structure.
void PrintTo(const ParseCase &c, std::ostream *out)
{
    *out << c.name;
}

class ParserCase : public testing::TestWithParam<ParseCase> {};

TEST_P(ParserCase, WholeInput)
{
    const ParseCase &c = GetParam();
    CommandParser parser;
    EXPECT_EQ(parser.feed(c.input), c.items);
    EXPECT_EQ(parser.partial(), c.partial);
}

// However the bytes are cut, the same commands come out in the same order and the same bytes are
// skipped; only the grouping of skipped bytes follows the cuts.
TEST_P(ParserCase, ByteByByte)
{
    const ParseCase &c = GetParam();
    CommandParser parser;
    std::vector<ParsedItem> commands;
    Bytes skipped;
    // The span below points at this loop's own copy of the byte, which is gone on the next turn.
    // The parser must therefore hold its own copy of the bytes of an unfinished command.
    for (const std::uint8_t byte : c.input) {
        for (const ParsedItem &item : parser.feed(std::span(&byte, 1))) {
            if (item.type == ParsedItem::Type::Skipped)
                skipped.insert(skipped.end(), item.bytes.begin(), item.bytes.end());
            else
                commands.push_back(item);
        }
    }
    // The expected items are regrouped in the same way, commands in one list and skipped bytes in
    // one run. Where a skipped run stands between the commands is lost by this; WholeInput checks
    // that order.
    std::vector<ParsedItem> expectedCommands;
    Bytes expectedSkipped;
    for (const ParsedItem &item : c.items) {
        if (item.type == ParsedItem::Type::Skipped)
            expectedSkipped.insert(expectedSkipped.end(), item.bytes.begin(), item.bytes.end());
        else
            expectedCommands.push_back(item);
    }
    EXPECT_EQ(commands, expectedCommands);
    EXPECT_EQ(skipped, expectedSkipped);
    EXPECT_EQ(parser.partial(), c.partial);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ParserCase, testing::ValuesIn(parseCases()),
                         [](const testing::TestParamInfo<ParseCase> &info) {
                             // GoogleTest takes letters, digits and underscores in a test name, so
                             // "back to back" becomes "back_to_back". Row names must still differ
                             // after this replacement. The cast is needed because isalnum is
                             // undefined for negative char values.
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(CommandParser, ACutOffFrameSwallowsTheNextCommandsUntilDropped)
{
    CommandParser parser;
    parser.feed(bytesOf({'S', 'P', 0x0B}));
    // Without a drop, the frame takes the next bytes as its data.
    CommandParser kept = parser;
    EXPECT_TRUE(kept.feed(bytesOf("E")).empty());

    // Three of the nine bytes are in, and a copy of the parser has just taken 'E' as the fourth.
    // Dropping returns the three bytes and leaves the parser at the start of a command, so the
    // same 'E' now asks for the parameters.
    EXPECT_EQ(parser.dropPartial(), bytesOf({'S', 'P', 0x0B}));
    EXPECT_TRUE(parser.partial().empty());
    EXPECT_EQ(parser.feed(bytesOf("E")), std::vector{cmd(ControllerCommand::ReadParameters, bytesOf("E"))});
}

TEST(CommandParser, NamesAndLengthsAreTheLineBytes)
{
    // For the frames the name is just the two letters, while the length covers the whole frame: 2
    // + 6 + 1 = 9 for "SP" and 2 + 4 + 1 = 7 for "QR". For the other kinds the length is that of
    // the name.
    const struct {
        ControllerCommand kind;
        std::string_view name;
        std::size_t length;
    } cases[] = {
        {ControllerCommand::Poll, "CS1?", 4},          {ControllerCommand::WeightMode, "G1", 2},
        {ControllerCommand::AdcMode, "G2", 2},         {ControllerCommand::Zero, "T1", 2},
        {ControllerCommand::ReadCounter, "RC", 2},     {ControllerCommand::ReadParameters, "E", 1},
        {ControllerCommand::ParametersFrame, "SP", 9}, {ControllerCommand::CalibrationFrame, "QR", 7},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(commandName(c.kind), c.name);
        EXPECT_EQ(commandLength(c.kind), c.length) << c.name;
    }
}

} // namespace
