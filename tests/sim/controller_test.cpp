/*
 * Feeds command bytes to a Controller and checks the bytes it answers and the values it keeps. A
 * poll turns the load, changed by the cell errors, into counts and adds the ADC zero; in weight
 * mode the counts above zero are scaled by divisions over swing, multiplied by the scale division,
 * and the tare is taken off. The first table writes the replies out byte by byte, and later tests
 * can then use adcFrame, weightLine and parametersLine for the expected side. Further tests follow
 * the state that lasts between commands: mode, tare, stored parameters, weighing counter and
 * unfinished input. The last group runs the cell errors over time and over a sequence of loads.
 */
#include "bytes_of.h"
#include "protocol/frames.h"
#include "protocol/reply_decoder.h"
#include "sim/controller.h"
#include "sim/replies.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace tarvik;
using namespace tarvik::sim;
using namespace tarvik::protocol;
using tarvik::sim::test::bytesOf;

namespace {

// The reply of the last event these bytes produce.
Bytes answer(Controller &controller, std::string_view command)
{
    // Several commands may be passed together: "G1CS1?" gives two events, a silent mode switch and
    // then the poll, and the poll's reply is returned. An empty result means either a silent
    // command or no finished command.
    const auto events = controller.feed(bytesOf(command));
    return events.empty() ? Bytes{} : events.back().reply;
}

// The setUp function changes the default settings, so a case names just what differs from them. An
// empty reply stands for a command that answers nothing.
struct ReplyCase {
    const char *name;
    std::function<void(ControllerSettings &)> setUp;
    std::string command;
    Bytes reply;
};

void PrintTo(const ReplyCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReplyBytes : public testing::TestWithParam<ReplyCase> {};

// The settings have to be complete before the controller is built from them; the case then sends
// its command once to a fresh controller.
TEST_P(ReplyBytes, AreTheControllers)
{
    ControllerSettings settings;
    GetParam().setUp(settings);
    Controller controller(settings);
    EXPECT_EQ(answer(controller, GetParam().command), GetParam().reply);
}

// Numbers go out high byte first, with the sign as a separate character and the magnitude after
// it: 1F 40 is 8000, and -400 is '-' 01 90. An ADC frame has two value bytes and no line end; a
// weight line has three and closes with CR LF. The case names become test names as they are, so
// they may hold letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReplyBytes,
    testing::Values(
        ReplyCase{"AdcEmpty", [](ControllerSettings &) {}, "CS1?", bytesOf({'S', '1', '+', 0x1F, 0x40})},
        ReplyCase{"AdcLoaded", [](ControllerSettings &s) { s.load = 2000; }, "CS1?",
                  bytesOf({'S', '1', '+', 0x46, 0x50})}, // 8000 + 2000 x 5 = 18000
        ReplyCase{"AdcNegative",
                  [](ControllerSettings &s) {
                      // The zero is lowered from 8000 so that a small negative load is enough to
                      // take the reading below 0.
                      s.stored.adcZero = 100;
                      s.load = -100;
                  },
                  "CS1?", bytesOf({'S', '1', '-', 0x01, 0x90})}, // 100 - 500 = -400
        ReplyCase{"AdcBeyond16Bits",
                  [](ControllerSettings &s) {
                      // 65000 + 1000 x 5 = 70000 does not fit in two bytes. The reading stops at
                      // 65535; cut to 16 bits it would be 4464 and look like a light load.
                      s.stored.adcZero = 65000;
                      s.load = 1000;
                  },
                  "CS1?", bytesOf({'S', '1', '+', 0xFF, 0xFF})},
        ReplyCase{"AdcFractionalCounts",
                  [](ControllerSettings &s) {
                      s.countsPerGram = 0.5;
                      s.load = 3;
                  },
                  "CS1?", bytesOf({'S', '1', '+', 0x1F, 0x42})}, // 8000 + 1.5 rounds to 8002
        ReplyCase{"WeightLoaded",
                  [](ControllerSettings &s) {
                      // The 10000 counts of the load x 3000 divisions / 15000 counts of swing are
                      // 2000 divisions of 1 g, and 2000 is 07 D0.
                      s.mode = Mode::Weight;
                      s.load = 2000;
                  },
                  "CS1?", bytesOf({'W', '+', 0x00, 0x07, 0xD0, 0x0D, 0x0A})},
        ReplyCase{"WeightNegative",
                  [](ControllerSettings &s) {
                      // The magnitude 250 is sent as 00 00 FA behind the minus sign, not as a
                      // two's complement number.
                      s.mode = Mode::Weight;
                      s.load = -250;
                  },
                  "CS1?", bytesOf({'W', '-', 0x00, 0x00, 0xFA, 0x0D, 0x0A})},
        ReplyCase{"WeightInScaleDivisions",
                  [](ControllerSettings &s) {
                      s.mode = Mode::Weight;
                      s.stored.scaleDivision = 5; // 3000 divisions of 5 g over 15000 counts:
                      s.load = 2000;              // 10000 counts are 2000 divisions, 10000 g
                  },
                  "CS1?", bytesOf({'W', '+', 0x00, 0x27, 0x10, 0x0D, 0x0A})},
        ReplyCase{"WeightBeyond24Bits",
                  [](ControllerSettings &s) {
                      s.mode = Mode::Weight;
                      // The values are divisions, scale division, ADC zero and swing, then two
                      // more that do not enter the weight here. 5000 counts x 60000 / 1 x 20000 is
                      // far beyond three bytes, so the line carries the largest value, FF FF FF.
                      s.stored = {60000, 20000, 0, 1, 0, 1};
                      s.load = 1000;
                  },
                  "CS1?", bytesOf({'W', '+', 0xFF, 0xFF, 0xFF, 0x0D, 0x0A})},
        ReplyCase{"WeightUncalibrated",
                  [](ControllerSettings &s) {
                      s.mode = Mode::Weight;
                      // The swing is the divisor of the weight formula. With a swing of 0 the
                      // weight is sent as 0 instead of dividing.
                      s.stored.swing = 0;
                      s.load = 1000;
                  },
                  "CS1?", bytesOf({'W', '+', 0x00, 0x00, 0x00, 0x0D, 0x0A})},
        // The first byte counts 4096: 1 x 4096 + 2 x 256 + 3.
        ReplyCase{"Counter", [](ControllerSettings &s) { s.counter = 4611; }, "RC",
                  bytesOf({'C', 0x01, 0x02, 0x03, 0x0D, 0x0A})},
        ReplyCase{"CounterZero", [](ControllerSettings &) {}, "RC",
                  bytesOf({'C', 0x00, 0x00, 0x00, 0x0D, 0x0A})},
        ReplyCase{"CounterLargest", [](ControllerSettings &s) { s.counter = kMaxCounter; }, "RC",
                  bytesOf({'C', 0xFF, 0x0F, 0xFF, 0x0D, 0x0A})},
        ReplyCase{"Parameters", [](ControllerSettings &s) { s.stored = {3000, 5, 500, 10000, 0, 1}; }, "E",
                  bytesOf({'E', 0x0B, 0xB8, 0x00, 0x05, 0x01, 0xF4, 0x27, 0x10, 0x0D, 0x0A})},
        ReplyCase{"ParametersDefault", [](ControllerSettings &) {}, "E",
                  bytesOf({'E', 0x0B, 0xB8, 0x00, 0x01, 0x1F, 0x40, 0x3A, 0x98, 0x0D, 0x0A})},
        ReplyCase{"WeightModeSilent", [](ControllerSettings &) {}, "G1", {}},
        ReplyCase{"AdcModeSilent", [](ControllerSettings &) {}, "G2", {}},
        ReplyCase{"ZeroSilent", [](ControllerSettings &s) { s.mode = Mode::Weight; }, "T1", {}}),
    [](const testing::TestParamInfo<ReplyCase> &info) { return info.param.name; });

// The two lower bytes carry at most 4095, so the largest count is 255 x 4096 + 15 x 256 + 255 =
// 1048575. One more has no form on the line and is sent as that same largest value, not wrapped to
// 0.
TEST(Controller, CounterLineAboveItsRangeSendsTheLargest)
{
    EXPECT_EQ(counterLine(kMaxCounter + 1), counterLine(kMaxCounter));
}

TEST(Controller, ModeCommandsSwitchThePollReply)
{
    // The same poll gets a different kind of reply after each mode command, and the mode stays
    // until the next one: 100 g is a weight of 100 or a reading of 8000 + 500 = 8500.
    Controller controller;
    controller.setLoad(100);
    EXPECT_EQ(answer(controller, "G1CS1?"), weightLine(100));
    EXPECT_EQ(controller.mode(), Mode::Weight);
    EXPECT_EQ(answer(controller, "G2CS1?"), adcFrame(8500));
    EXPECT_EQ(controller.mode(), Mode::Adc);
}

TEST(Controller, ZeroTaresTheWeightInWeightModeOnly)
{
    Controller controller;
    controller.setLoad(500);
    controller.feed(bytesOf("T1")); // ADC mode: ignored
    EXPECT_EQ(controller.tare(), 0);
    EXPECT_EQ(answer(controller, "G1CS1?"), weightLine(500));

    // Now in weight mode, the same command takes the shown 500 as tare. The poll gives 500 - 500 =
    // 0, and after the load drops to 300 it gives 300 - 500 = -200.
    controller.feed(bytesOf("T1"));
    EXPECT_EQ(answer(controller, "CS1?"), weightLine(0));
    controller.setLoad(300);
    EXPECT_EQ(answer(controller, "CS1?"), weightLine(-200));
    // The ADC reading is not tared.
    EXPECT_EQ(answer(controller, "G2CS1?"), adcFrame(8000 + 1500));

    // New calibration values make the old tare meaningless.
    controller.feed(BuildCalibrationFrame(15000, 8000));
    // The frame repeats the default calibration values, so it is the accepted frame that clears
    // the tare, not a difference in the numbers.
    EXPECT_EQ(controller.tare(), 0);
}

// For a refused frame the expected values are written as empty braces, which are the defaults:
// nothing may have changed.
struct FrameCase {
    const char *name;
    Bytes frame;
    bool accepted;
    StoredParameters after; // starting from the defaults
};

void PrintTo(const FrameCase &c, std::ostream *out)
{
    *out << c.name;
}

class Frames : public testing::TestWithParam<FrameCase> {};

TEST_P(Frames, AreStoredOnlyWithTheRightChecksum)
{
    const FrameCase &c = GetParam();
    Controller controller;
    const auto events = controller.feed(c.frame);
    // Exactly one event per frame, whether accepted or not. The assertion stops the test here,
    // because the lines below index the first event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type,
              c.accepted ? ControllerEvent::Type::Command : ControllerEvent::Type::FrameRejected);
    // The controller sends nothing back for either outcome, so the sender cannot tell from the
    // line whether its frame was stored; it has to ask with "E".
    EXPECT_TRUE(events[0].reply.empty());
    // The whole structure is compared here because the "E" line carries just the first four
    // values; a mistake in the last two would not show in the read-back.
    EXPECT_EQ(controller.stored(), c.after);
    if (!c.accepted) {
        EXPECT_NE(events[0].note.find("checksum"), std::string::npos) << events[0].note;
    }
    // "E" reads back exactly what is stored.
    EXPECT_EQ(answer(controller, "E"), parametersLine(c.after));
}

// The checksum is the low byte of the sum of the data bytes. A parameters frame replaces
// divisions, scale division and the last two values, and leaves zero and swing; a calibration
// frame carries the swing first and then the zero, and leaves the rest. In the last case one data
// byte is higher by one, so the sum is 3 + 233 + 0 + 20 = 256, checksum 00, and FF no longer fits.
INSTANTIATE_TEST_SUITE_P(
    Checksums, Frames,
    testing::Values(
        // 11 + 184 + 0 + 5 + 1 + 2 = 203 = CB
        FrameCase{"Parameters",
                  bytesOf({'S', 'P', 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCB}),
                  true,
                  {3000, 5, 8000, 15000, 1, 2}},
        FrameCase{
            "ParametersOffByOne", bytesOf({'S', 'P', 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCC}), false, {}},
        // The letters are not summed: a checksum that includes them is wrong.
        FrameCase{"ParametersSummingLetters",
                  bytesOf({'S', 'P', 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, (0xCB + 'S' + 'P') & 0xFF}),
                  false,
                  {}},
        // 3 + 232 + 0 + 20 = 255
        FrameCase{"Calibration",
                  bytesOf({'Q', 'R', 0x03, 0xE8, 0x00, 0x14, 0xFF}),
                  true,
                  {3000, 1, 20, 1000, 0, 1}},
        // A sum of exactly 256 has the checksum 00.
        FrameCase{"CalibrationSumWraps",
                  bytesOf({'Q', 'R', 0x00, 0xFF, 0x00, 0x01, 0x00}),
                  true,
                  {3000, 1, 1, 255, 0, 1}},
        FrameCase{"CalibrationUnwrappedSum", bytesOf({'Q', 'R', 0x00, 0xFF, 0x00, 0x01, 0x01}), false, {}},
        FrameCase{"CalibrationDataChanged", bytesOf({'Q', 'R', 0x03, 0xE9, 0x00, 0x14, 0xFF}), false, {}}),
    [](const testing::TestParamInfo<FrameCase> &info) { return info.param.name; });

// A write-protected controller takes both frames (no reject) but keeps what it held, so "E" reads
// back the old values; once the protection is off, the same frame is stored.
TEST(Controller, AWriteProtectedControllerStoresNothing)
{
    const Bytes parameters = bytesOf({'S', 'P', 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCB});
    const Bytes calibration = bytesOf({'Q', 'R', 0x03, 0xE8, 0x00, 0x14, 0xFF});
    Controller controller;
    // Taken before the protection is set, as the reference for both frames.
    const StoredParameters before = controller.stored();
    controller.setWriteProtected(true);
    for (const Bytes &frame : {parameters, calibration}) {
        const auto events = controller.feed(frame);
        ASSERT_EQ(events.size(), 1u);
        // The type is the same as for a stored frame, because the checksum was right. The note is
        // the one place in the event that tells the difference.
        EXPECT_EQ(events[0].type, ControllerEvent::Type::Command);
        EXPECT_NE(events[0].note.find("write-protected"), std::string::npos) << events[0].note;
    }
    EXPECT_EQ(controller.stored(), before);
    EXPECT_EQ(answer(controller, "E"), parametersLine(before));

    controller.setWriteProtected(false);
    controller.feed(parameters);
    // The frame's 3000 divisions equal the default, so they would prove nothing; the scale
    // division going from 1 to 5 shows that the frame was stored.
    EXPECT_EQ(controller.stored().scaleDivision, 5);
}

TEST(Controller, PlacingALoadOnTheEmptyPlatformCountsAWeighing)
{
    // A weighing is counted when the load leaves 0, not at each change: 0 to 100 counts one, 100
    // to 200 none, and 0 to 50 after unloading counts the second.
    Controller controller;
    controller.setLoad(100);
    controller.setLoad(200); // still on the platform
    EXPECT_EQ(controller.counter(), 1u);
    controller.setLoad(0);
    controller.setLoad(50);
    EXPECT_EQ(controller.counter(), 2u);
    // At its largest value the counter stays put; a further weighing does not wrap it to 0.
    controller.setCounter(kMaxCounter);
    controller.setLoad(0);
    controller.setLoad(10);
    EXPECT_EQ(controller.counter(), kMaxCounter);
}

TEST(Controller, PartialCommandIsReportedWhenDropped)
{
    Controller controller;
    // With nothing pending there is no event to report, and the result is empty.
    EXPECT_FALSE(controller.dropPartial());
    controller.feed(bytesOf("CS"));
    ASSERT_TRUE(controller.hasPartial());
    const auto dropped = controller.dropPartial();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->type, ControllerEvent::Type::PartialDropped);
    EXPECT_EQ(dropped->received, bytesOf("CS"));
    // If "CS" were still held, this 'E' would break a poll; the plain parameters line shows that
    // the controller is back at the start of a command.
    EXPECT_EQ(answer(controller, "E"), parametersLine(StoredParameters{}));
}

// The tool's own decoder reads what the simulator sends as the values the model holds.
TEST(Controller, ToolDecoderReadsTheSimulatorsReplies)
{
    Controller controller;
    // None of the first four values is a default, so a decoder or a controller that fell back to
    // defaults could not pass.
    controller.setStored({4000, 2, 1234, 20000, 0, 1});
    // Above 65535 on purpose, so that the first byte of the counter line matters: 17 x 4096 + 1 x
    // 256 + 112 = 70000.
    controller.setCounter(70000);
    controller.setLoad(-300);

    ReplyDecoder decoder;
    const DecodeResult adc = decoder.Feed(answer(controller, "CS1?"));
    ASSERT_TRUE(adc.measurement);
    // -300 g x 5 + 1234 = -266. The decoder gives the magnitude and a separate flag for negative,
    // so 266 and true are expected. The extra parentheses keep the commas inside the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(*adc.measurement, (Measurement{300 * 5 - 1234, true}));

    const DecodeResult weight = decoder.Feed(answer(controller, "G1CS1?"));
    ASSERT_TRUE(weight.measurement);
    // -1500 counts x 4000 / 20000 = -300 divisions of 2 g
    EXPECT_EQ(*weight.measurement, (Measurement{600, true, ReadingKind::Weight}));

    const DecodeResult count = decoder.Feed(answer(controller, "RC"));
    ASSERT_TRUE(count.count);
    EXPECT_EQ(*count.count, 70000);

    const DecodeResult parameters = decoder.Feed(answer(controller, "E"));
    ASSERT_TRUE(parameters.parameters);
    EXPECT_EQ(*parameters.parameters, (ScaleParameters{4000, 2, 1234, 20000}));
}

} // namespace

namespace {

// The cell's errors set at start reach the poll's answer; off, the answer is the linear one.
TEST(ControllerCellErrors, StartSettingsReachThePoll)
{
    // The errors act on the load in grams before it becomes counts, so both the ADC reading and
    // the weight show them.
    const struct {
        const char *name;
        std::function<void(ControllerSettings &)> setUp;
        Bytes reply;
    } cases[] = {
        {"linear", [](ControllerSettings &s) { s.load = 1500; }, adcFrame(8000 + 7500)},
        {"nonlinear",
         [](ControllerSettings &s) {
             s.load = 1500;
             // The error grows with the square of the load in kilograms: 2 x 1.5 x 1.5 = 4.5 g on
             // top of 1500.
             s.errors.nonlinearity = 2;
         },
         adcFrame(8000 + 7523)}, // 1504.5 g x 5, half a count rounded up
        {"corner",
         [](ControllerSettings &s) {
             s.load = 2000;
             s.corner = 3;
             // The load stands on this corner, which reads 0.5 percent high: 2000 g become 2010 g,
             // or 10050 counts.
             s.errors.cornerPercent[3] = 0.5;
         },
         adcFrame(8000 + 10050)},
        {"other corner",
         [](ControllerSettings &s) {
             s.load = 2000;
             // The error belongs to corner 3 and the load stands on corner 2, so the reading is
             // the linear one.
             s.corner = 2;
             s.errors.cornerPercent[3] = 0.5;
         },
         adcFrame(18000)},
        // Loaded before the start: settled, nothing to creep.
        {"creep",
         [](ControllerSettings &s) {
             s.load = 2000;
             s.errors.creepPercent = 1;
             s.errors.creepSeconds = 10;
         },
         adcFrame(18000)},
        {"weight",
         [](ControllerSettings &s) {
             // At 1 kg the nonlinearity adds its full 2 g, and the weight line shows 1002 g.
             s.mode = Mode::Weight;
             s.load = 1000;
             s.errors.nonlinearity = 2;
         },
         weightLine(1002)},
    };
    for (const auto &c : cases) {
        ControllerSettings settings;
        c.setUp(settings);
        Controller controller(settings);
        EXPECT_EQ(answer(controller, "CS1?"), c.reply) << c.name;
    }
}

// The caller's clock drives the creep; the same poll answers differently as its time passes.
TEST(ControllerCellErrors, CreepRunsOnTheCallersClock)
{
    Controller controller;
    double now = 100;
    // The lambda refers to the local variable, so assigning to it moves the controller's time
    // without any waiting. Clock and creep are set before the load, which makes the 2000 g a
    // change that happens at 100 s.
    controller.setTimeSource([&now] { return Seconds(now); });
    controller.setMode(Mode::Weight);
    controller.setCreep(1, 10);
    controller.setLoad(2000);
    // One percent of the change, 20 g, is held back at first and then fades in with a time
    // constant of 10 s, so the first reading is 2000 - 20.
    EXPECT_EQ(answer(controller, "CS1?"), weightLine(1980));
    EXPECT_EQ(controller.steadyWeight(), 1980);
    now = 110; // 20 x e^-1 = 7.4 g still to come
    EXPECT_EQ(answer(controller, "CS1?"), weightLine(1993));
    // Ten time constants after loading, 20 x e^-10 is about a thousandth of a gram, and the full
    // load shows.
    now = 200;
    EXPECT_EQ(answer(controller, "CS1?"), weightLine(2000));
    controller.setLoad(0);
    // Unloading is a change too, this time downwards: 20 g of it are still to come, so the empty
    // platform reads 20.
    EXPECT_EQ(answer(controller, "CS1?"), weightLine(20));
    // The tare is taken from the reading of the moment.
    controller.feed(bytesOf("T1"));
    EXPECT_EQ(controller.tare(), 20);
    now = 300;
    // The creep has died away and the cell reads 0, but the tare of 20 stays, which leaves -20.
    EXPECT_EQ(answer(controller, "CS1?"), weightLine(-20));
}

// Increasing and decreasing loads through the controller, with a corner: the same load reads
// differently on the way down, and the corner error only where the load stands.
TEST(ControllerCellErrors, LoadsGoingDownAndOnCorners)
{
    Controller controller;
    controller.setMode(Mode::Weight);
    controller.setHysteresis(3);
    controller.setCornerError(2, -1);
    // The order of the steps is part of the test, because the hysteresis depends on the loads
    // before. 1500 reads true on the way up and 3 g more after 3000. Going back to 0 ends that:
    // the next 1500 on corner 2 is an increasing load again and reads 1500 - 15 = 1485. The 2000
    // on corner 4 is untouched by the error of corner 2.
    const struct {
        double grams;
        int corner;
        std::int64_t shown;
    } steps[] = {
        {1500, 0, 1500}, {3000, 0, 3000}, {1500, 0, 1503}, {1500, 2, 1488}, // 1485 + 3
        {0, 0, 0},       {1500, 2, 1485}, {2000, 4, 2000},
    };
    for (const auto &step : steps) {
        controller.setLoad(step.grams, step.corner);
        EXPECT_EQ(controller.corner(), step.corner);
        EXPECT_EQ(answer(controller, "CS1?"), weightLine(step.shown)) << step.grams << " on " << step.corner;
    }
    // A corner outside the range throws before anything is changed, so the load of the last step
    // is still there.
    EXPECT_THROW(controller.setLoad(10, 5), std::invalid_argument);
    EXPECT_EQ(controller.load(), 2000);
    EXPECT_EQ(controller.cellErrors().hysteresis, 3);
    EXPECT_EQ(controller.cellErrors().cornerPercent[2], -1);
}

// Moving a load to another corner is not a new weighing.
TEST(ControllerCellErrors, MovingTheLoadCountsNoWeighing)
{
    Controller controller;
    // The load goes from 0 to 1000 once and then just changes its corner, so one weighing is
    // counted. It takes an unloading to 0 before the same 1000 g on the same corner count again.
    controller.setLoad(1000, 1);
    controller.setLoad(1000, 3);
    EXPECT_EQ(controller.counter(), 1u);
    controller.setLoad(0, 3);
    controller.setLoad(1000, 3);
    EXPECT_EQ(controller.counter(), 2u);
}

} // namespace
