// tarvik-cli as a technician's script runs it: the real program, started as a child process,
// against tarvik-sim on a pseudo-terminal. What it prints, its exit status, and what the controller
// received.

#include "cli_run.h"
#include "protocol/frames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace tarvik;
using namespace tarvik::test;
using namespace tarvik::protocol;
using namespace std::chrono_literals;

namespace {

// Runs the command-line program as a child process against a simulated controller, then compares
// its printed text and exit status with what the controller received and now stores. Commands that
// need no answers go through `run`, while calibrations and watching use a `Cli` object, so that a
// test can change the load or the input while the program is still running. The simulated
// controller keeps its state and history from one run to the next within a test, so tests that
// look at a single run's commands clear the history first. The statuses checked here are 0 for
// success, 1 for a refused value or measurement, 2 for bad usage and 3 for a failed link.
class CliWithSimulator : public testing::Test {
protected:
    void SetUp() override { simulator.start(); }

    // Returns the program's exit status. A caller passes null for a stream it does not check.
    // There is no way to answer a question here, so calibrations use `Cli` instead.
    int run(const QStringList &arguments, QString *output = nullptr, QString *error = nullptr)
    {
        return RunToEnd(simulator, arguments, output, error);
    }

    // The tests count on its starting state: ADC mode, 8000 counts with nothing on, 5 counts per
    // gram, and 3000 divisions of 1 g with a swing of 15000.
    sim::PtySimulator simulator{Quiet()};
    // Removed with its contents when the test ends, so fixed file names in it do not collide
    // between tests.
    QTemporaryDir dir;
};

TEST_F(CliWithSimulator, ReadPrintsEachReadingWithItsKind)
{
    simulator.state()->controller.setLoad(400); // 8000 + 400 g x 5 counts
    QString output;
    ASSERT_EQ(run({QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("2")}, &output), 0);
    EXPECT_EQ(output, QStringLiteral("ADC 10000\nADC 10000\n"));
    const std::vector<sim::ReceivedCommand> commands = simulator.history().commands;
    // A lower bound, because the program may poll more often than it prints.
    EXPECT_GE(std::count_if(commands.begin(), commands.end(),
                            [](const auto &c) { return c.kind == sim::ControllerCommand::Poll; }),
              2);

    // The mode is set on the controller and not through the program, so the kind it prints has to
    // come from the reading. At 5 counts per gram 1500 g gives 7500 counts, and 7500 x 3000 /
    // 15000 is 1500 again.
    simulator.state()->controller.setMode(sim::Mode::Weight);
    simulator.state()->controller.setLoad(1500);
    ASSERT_EQ(run({QStringLiteral("read"), QStringLiteral("--json")}, &output), 0);
    // Parsing gives an empty object if anything follows the first one, so this also shows that a
    // plain `read` prints a single reading.
    const QJsonObject reading = QJsonDocument::fromJson(output.toUtf8()).object();
    EXPECT_EQ(reading.value("kind").toString(), QStringLiteral("weight"));
    EXPECT_EQ(reading.value("value").toInt(), 1500);
}

TEST_F(CliWithSimulator, ButtonCommandsSendTheirBytesAndShowTheReply)
{
    struct Case {
        const char *command;
        sim::ControllerCommand sent;
        const char *output;
    };
    simulator.state()->controller.setLoad(250); // a load on an empty platform counts a weighing
    // Set after the load, so that the weighing which the load counts cannot alter the expected
    // 4611.
    simulator.state()->controller.setCounter(4611);
    // The order matters, because the cases share one controller. `zero` needs the weight mode that
    // the first case sets, and `adc-mode` then shows 8000 + 250 x 5 = 9250, so zeroing the weight
    // has not moved the raw counts. The parameters still report an ADC zero of 8000 for the same
    // reason.
    const Case cases[] = {
        {"weight-mode", sim::ControllerCommand::WeightMode, "weight mode: weight 250\n"},
        {"zero", sim::ControllerCommand::Zero, "weight 0\n"},
        {"adc-mode", sim::ControllerCommand::AdcMode, "ADC mode: ADC 9250\n"},
        {"counter", sim::ControllerCommand::ReadCounter, "Credits counted: 4611\n"},
        {"parameters", sim::ControllerCommand::ReadParameters,
         "Current scale parameters:\nNumber of scale divisions: 3000\nScale value, gr. : 1\n"
         "ADC zero value: 8000\nSwing in ADC divisions: 15000\n"},
    };
    for (const Case &c : cases) {
        // Without this the exact comparison below would also see the commands of the earlier
        // cases.
        simulator.clearHistory();
        QString output;
        QString error;
        EXPECT_EQ(run({QString::fromLatin1(c.command)}, &output, &error), 0)
            << c.command << error.toStdString();
        EXPECT_EQ(output, QString::fromLatin1(c.output)) << c.command;
        // Compares the whole list, so an extra command fails the case just as a wrong one does.
        EXPECT_EQ(UserCommands(simulator), std::vector<sim::ControllerCommand>{c.sent}) << c.command;
    }
    // `adc-mode` was the last case to change the mode; reading the counter and the parameters must
    // leave it alone.
    EXPECT_EQ(simulator.state()->controller.mode(), sim::Mode::Adc);

    QString json;
    ASSERT_EQ(run({QStringLiteral("parameters"), QStringLiteral("--json")}, &json), 0);
    const QJsonObject parameters = QJsonDocument::fromJson(json.toUtf8()).object();
    // `toInt` gives 0 for a JSON string, so these checks also require the values to be written as
    // numbers.
    EXPECT_EQ(parameters.value("divisions").toInt(), 3000);
    EXPECT_EQ(parameters.value("swing").toInt(), 15000);
}

TEST_F(CliWithSimulator, WriteParametersSendsTheExactFrameAndVerifiesIt)
{
    QString output;
    ASSERT_EQ(run({QStringLiteral("write-parameters"), QStringLiteral("--divisions"), QStringLiteral("600"),
                   QStringLiteral("--scale-division"), QStringLiteral("5"), QStringLiteral("--decimal-point"),
                   QStringLiteral("2"), QStringLiteral("--adc-shift"), QStringLiteral("3")},
                  &output),
              0);
    // Comparing the whole frame catches swapped fields as well as wrong ones, since the four
    // values all differ.
    EXPECT_EQ(Frames(simulator, sim::ControllerCommand::ParametersFrame), BuildParametersFrame(600, 5, 2, 3));
    const sim::StoredParameters stored = simulator.state()->controller.stored();
    EXPECT_EQ(stored.divisions, 600);
    EXPECT_EQ(stored.scaleDivision, 5);
    // The controller's parameter report carries neither the decimal point nor the ADC shift, so
    // the program's own read-back cannot confirm them. Only the simulator's stored values prove
    // these two.
    EXPECT_EQ(stored.decimalPoint, 2);
    EXPECT_EQ(stored.adcShift, 3);
    EXPECT_TRUE(output.contains(QStringLiteral("Verified")));
}

TEST_F(CliWithSimulator, ARefusedValueWritesNothing)
{
    // Well formed as a backup, so the restore gets past reading the file and is refused for its
    // swing, with status 1 and not the 2 of a damaged file.
    QFile backup(dir.filePath(QStringLiteral("uncalibrated.json")));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write(R"({"format":"tarvik-setting backup 1","parameters":)"
                 R"({"divisions":3000,"scaleDivision":1,"adcZero":8000,"swing":0}})");
    // Closing flushes the buffered text, which the child process has to find on disk.
    backup.close();

    struct Case {
        QStringList arguments;
        const char *message;
    };
    // The first two rows are one step over their limits: 60001 divisions against 60000, and 20001
    // g against 20 kg. Their other arguments are acceptable, so only the value under test can
    // cause the refusal.
    const Case cases[] = {
        {{"write-parameters", "--divisions", "60001", "--scale-division", "5", "--decimal-point", "0",
          "--adc-shift", "1"},
         "The divisions can not exceed 60 000"},
        {{"write-parameters", "--divisions", "3000", "--scale-division", "20001", "--decimal-point", "0",
          "--adc-shift", "1"},
         "The scale division can not exceed 20 kg"},
        // The parameters would pass; the swing of 0 is refused, so neither frame leaves.
        {{"restore", backup.fileName()}, "Swing of scale is not correct..."},
    };
    const sim::StoredParameters before = simulator.state()->controller.stored();
    // The log records each command as it is handed to the link, so it also shows a frame queued
    // and lost when the program ended before it left.
    const QString log = dir.filePath(QStringLiteral("refused.log"));
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(run(QStringList{QStringLiteral("--log"), log} + c.arguments, nullptr, &error), 1)
            << c.message;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << error.toStdString();
    }
    QFile record(log);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray sent = record.readAll();
    // All three runs append to the same log. Finding three endings shows that the log really
    // covers each run, without which the two searches below would prove nothing.
    EXPECT_EQ(sent.count("ended with status 1"), 3);
    EXPECT_FALSE(sent.contains(" send 53 50 ")) << sent.toStdString();
    EXPECT_FALSE(sent.contains(" send 51 52 ")) << sent.toStdString();
    EXPECT_TRUE(Frames(simulator, sim::ControllerCommand::ParametersFrame).empty());
    EXPECT_TRUE(Frames(simulator, sim::ControllerCommand::CalibrationFrame).empty());
    EXPECT_EQ(simulator.state()->controller.stored(), before);
}

TEST_F(CliWithSimulator, RestoreReproducesABackup)
{
    // In order: divisions, scale division, ADC zero, swing, decimal point and ADC shift. The
    // values are all different, so a restore that mixed up two fields would show.
    const sim::StoredParameters original{1234, 2, 7000, 12345, 0, 1};
    simulator.state()->controller.setStored(original);
    const QString file = dir.filePath(QStringLiteral("scale.json"));
    QString output;
    ASSERT_EQ(run({QStringLiteral("backup"), file}, &output), 0);

    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(root.value("port").toString(), QString::fromStdString(simulator.devicePath()));
    EXPECT_TRUE(root.value("tool").toString().startsWith(QStringLiteral("tarvik-cli ")));
    EXPECT_TRUE(QDateTime::fromString(root.value("time").toString(), Qt::ISODate).isValid());

    // Each field differs from the original, so none can match after the restore merely by having
    // been left alone.
    simulator.state()->controller.setStored({3000, 1, 8000, 15000, 3, 8});
    ASSERT_EQ(run({QStringLiteral("restore"), file}, &output), 0) << output.toStdString();
    EXPECT_EQ(simulator.state()->controller.stored(), original)
        << "the window's starting decimal point 0 and shift 1 included";
    EXPECT_TRUE(output.contains(
        QStringLiteral("Decimal point 0 and ADC shift 1, from the window's starting values")));
    // The swing comes first and the ADC zero second, the reverse of their order in
    // `StoredParameters`.
    EXPECT_EQ(Frames(simulator, sim::ControllerCommand::CalibrationFrame),
              BuildCalibrationFrame(12345, 7000));

    // The decimal point and shift start at 0 and 1 here, so the 3 and 8 expected below can only
    // have come from the options.
    simulator.state()->controller.setStored({3000, 1, 8000, 15000, 0, 1});
    ASSERT_EQ(run({QStringLiteral("restore"), file, QStringLiteral("--decimal-point"), QStringLiteral("3"),
                   QStringLiteral("--adc-shift"), QStringLiteral("8")}),
              0);
    EXPECT_EQ(simulator.state()->controller.stored(), (sim::StoredParameters{1234, 2, 7000, 12345, 3, 8}));
}

TEST_F(CliWithSimulator, AScriptedCalibrationIsVerifiedByTheWeightItPutOn)
{
    // A cell of 4 counts per gram with a little noise: the stored swing of 15000 is wrong for it,
    // and weight mode shows 1600 for 2000 g before the calibration.
    simulator.state()->controller.setCountsPerGram(4);
    // One count of noise makes the captured zero and swing vary slightly from run to run, hence
    // the tolerances below.
    simulator.state()->controller.setNoise(1);
    Cli cli(simulator,
            {QStringLiteral("calibrate"), QStringLiteral("--weight"), QStringLiteral("2000"),
             QStringLiteral("--divisions"), QStringLiteral("600"), QStringLiteral("--scale-division"),
             QStringLiteral("5"), QStringLiteral("--decimal-point"), QStringLiteral("0"),
             QStringLiteral("--adc-shift"), QStringLiteral("1")});
    // The load has to stay off until the zero is captured. Waiting for each question keeps the
    // test in step with the program.
    ASSERT_TRUE(cli.waitForOutput(QStringLiteral("1. Empty the platform"))) << cli.output().toStdString();
    // An empty answer is a bare line, which is enough to go on.
    cli.answer({});
    ASSERT_TRUE(cli.waitForOutput(QStringLiteral("2. Put 2000 g on the platform")))
        << cli.output().toStdString();
    EXPECT_TRUE(Frames(simulator, sim::ControllerCommand::ParametersFrame).empty())
        << "written before every check passed";
    // Put on before the answer, because the answer is what lets the program start the second
    // capture.
    simulator.state()->controller.setLoad(2000);
    cli.answer({});
    ASSERT_EQ(cli.finish(), 0) << cli.output().toStdString() << cli.error().toStdString();

    const QString output = cli.output();
    // With the new swing the 8000 counts of the load give 8000 x 600 x 5 / 12000 = 2000 g, so the
    // weight shown agrees with the weight entered.
    EXPECT_TRUE(output.contains(
        QStringLiteral("Verification: 2000 g on, weight mode shows 2000, 0 scale divisions off")))
        << output.toStdString();
    const sim::StoredParameters stored = simulator.state()->controller.stored();
    EXPECT_EQ(stored.divisions, 600);
    EXPECT_EQ(stored.scaleDivision, 5);
    EXPECT_NEAR(stored.adcZero, 8000, 1);
    // The factor 600 x 5 / 2000 is 1.5. One count of error at each end changes the span by 2, and
    // 2 x 1.5 gives the tolerance of 3.
    EXPECT_NEAR(stored.swing, 12000, 3); // (8000 counts) x 600 x 5 / 2000 g, give or take the noise
    // Uses the stored swing because noise makes the exact figure unpredictable; what is printed
    // must be what was written.
    EXPECT_TRUE(output.contains(QStringLiteral("Swing of scale: %1 divisions").arg(stored.swing)));
    EXPECT_EQ(simulator.state()->controller.mode(), sim::Mode::Weight);
    // The parameters as found, ADC mode for the captures, both frames only after the last answer,
    // then the read-back.
    const std::vector<sim::ControllerCommand> expected{
        sim::ControllerCommand::ReadParameters,  sim::ControllerCommand::AdcMode,
        sim::ControllerCommand::ParametersFrame, sim::ControllerCommand::CalibrationFrame,
        sim::ControllerCommand::ReadParameters,  sim::ControllerCommand::WeightMode};
    // Order counts as well as content: a frame sent before the captures, or a missing read-back,
    // would change this list. The polls behind the readings are not part of it.
    EXPECT_EQ(UserCommands(simulator), expected);
}

TEST_F(CliWithSimulator, ACalibrationWithoutTheWeightOnIsRefusedAndWritesNothing)
{
    const sim::StoredParameters before = simulator.state()->controller.stored();
    // No `--divisions` is given, so the program has to take the divisions from the controller,
    // which the message checked below confirms.
    Cli cli(simulator, {QStringLiteral("calibrate"), QStringLiteral("--weight"), QStringLiteral("2000")});
    // A script may write all its answers at once; each question takes one line.
    cli.answer({});
    // The load is never set, so the second capture finds the same counts as the first and there is
    // no span to compute a swing from.
    cli.answer({});
    EXPECT_EQ(cli.finish(), 1);
    EXPECT_TRUE(cli.output().contains(QStringLiteral("Using the controller's 3000 divisions of 1 g.")));
    EXPECT_TRUE(cli.error().contains(QStringLiteral("Put entered weight on the scale platform")))
        << cli.error().toStdString();
    EXPECT_TRUE(Frames(simulator, sim::ControllerCommand::CalibrationFrame).empty());
    EXPECT_EQ(simulator.state()->controller.stored(), before);
}

TEST_F(CliWithSimulator, ACalibrationWhoseInputEndsStopsAsBadUsage)
{
    Cli cli(simulator, {QStringLiteral("calibrate"), QStringLiteral("--weight"), QStringLiteral("2000")});
    // The end of input is not the same as an empty line: an empty line answers the question, while
    // this leaves it unanswered.
    cli.endInput();
    EXPECT_EQ(cli.finish(), 2);
    EXPECT_TRUE(cli.error().contains(
        QStringLiteral("standard input ended before the answer to: 1. Empty the platform")));
    EXPECT_TRUE(Frames(simulator, sim::ControllerCommand::CalibrationFrame).empty());
}

TEST_F(CliWithSimulator, AManualSwingReplacesTheComputedOne)
{
    // The computed swing would be 10000 counts x 3000 x 1 / 2000 = 15000 as well, so the manual
    // value also passes the verification. The printed message is therefore what shows that the
    // option was used.
    Cli cli(simulator, {QStringLiteral("calibrate"), QStringLiteral("--weight"), QStringLiteral("2000"),
                        QStringLiteral("--manual-swing"), QStringLiteral("15000")});
    ASSERT_TRUE(cli.waitForOutput(QStringLiteral("1. Empty")));
    cli.answer({});
    ASSERT_TRUE(cli.waitForOutput(QStringLiteral("2. Put")));
    simulator.state()->controller.setLoad(2000);
    cli.answer({});
    ASSERT_EQ(cli.finish(), 0) << cli.error().toStdString();
    EXPECT_TRUE(cli.output().contains(QStringLiteral("Manual swing 15000 replaces the computed one.")));
    EXPECT_EQ(simulator.state()->controller.stored().swing, 15000);
    EXPECT_TRUE(Frames(simulator, sim::ControllerCommand::ParametersFrame).empty())
        << "no parameters were given";
}

TEST_F(CliWithSimulator, AReadingThatNeverSettlesStopsTheCalibrationBeforeAnyWrite)
{
    simulator.state()->controller.setNoise(
        50); // a draught on the platform: readings spread far beyond 5 counts
    // The short limit keeps the test quick, and its value reappears in the expected message.
    Cli cli(simulator, {QStringLiteral("calibrate"), QStringLiteral("--weight"), QStringLiteral("2000"),
                        QStringLiteral("--stable-timeout"), QStringLiteral("3")});
    cli.answer({});
    cli.answer({});
    EXPECT_EQ(cli.finish(), 1);
    EXPECT_TRUE(cli.error().contains(QStringLiteral("the ADC reading was not stable within 3 s (spread ")))
        << cli.error().toStdString();
    // No zero was reported, so the run stopped at the first capture and the second answer was
    // never needed.
    EXPECT_FALSE(cli.output().contains(QStringLiteral("Zero:")));
    EXPECT_TRUE(Frames(simulator, sim::ControllerCommand::CalibrationFrame).empty());

    // The same platform passes once the rule allows its spread.
    simulator.clearHistory();
    // The noise matters twice: it widens the spread during a capture, and at 5 counts per gram 50
    // counts also shift the verified weight by about 10 g. That is why both the stability rule and
    // the tolerance are relaxed.
    Cli lenient(simulator, {QStringLiteral("calibrate"), QStringLiteral("--weight"), QStringLiteral("2000"),
                            QStringLiteral("--stable-counts"), QStringLiteral("100"),
                            QStringLiteral("--tolerance"), QStringLiteral("100")});
    lenient.answer({});
    // Here the wait is needed, since a load put on earlier would be captured as part of the zero.
    ASSERT_TRUE(lenient.waitForOutput(QStringLiteral("2. Put")));
    simulator.state()->controller.setLoad(2000);
    lenient.answer({});
    EXPECT_EQ(lenient.finish(), 0) << lenient.error().toStdString();
}

TEST_F(CliWithSimulator, AWeightBelowOneScaleDivisionIsRefusedBeforeTheFirstQuestion)
{
    // In whole divisions 4 g / 5 g is 0, and the swing calculation would have to divide by it.
    Cli cli(simulator,
            {QStringLiteral("calibrate"), QStringLiteral("--weight"), QStringLiteral("4"),
             QStringLiteral("--divisions"), QStringLiteral("600"), QStringLiteral("--scale-division"),
             QStringLiteral("5"), QStringLiteral("--decimal-point"), QStringLiteral("0"),
             QStringLiteral("--adc-shift"), QStringLiteral("1")});
    EXPECT_EQ(cli.finish(), 1);
    EXPECT_TRUE(cli.error().contains(QStringLiteral("Division by zero"))) << cli.error().toStdString();
    EXPECT_FALSE(cli.output().contains(QStringLiteral("1. Empty")));
    // Even the parameters are not read: the arguments alone are enough to refuse the run.
    EXPECT_TRUE(UserCommands(simulator).empty());
}

TEST_F(CliWithSimulator, WatchShowsSpreadAndStabilityUntilInterrupted)
{
    // Small enough for the readings to stay within the default limit of 5 counts, yet not a
    // constant reading.
    simulator.state()->controller.setNoise(2);
    Cli cli(simulator, {QStringLiteral("watch")});
    // The wait of 10 s leaves ample room for the 2 s that must pass before a first judgement.
    ASSERT_TRUE(cli.waitForOutput(QStringLiteral("stable"), 10000)) << cli.output().toStdString();
    EXPECT_TRUE(cli.output().contains(QStringLiteral("settling"))) << "the first 2 s cannot be judged";
    EXPECT_FALSE(cli.output().contains(QLatin1Char('\r'))) << "no live line into a pipe";
    cli.interrupt();
    // Interrupting is the normal way to end `watch`, so it counts as success.
    EXPECT_EQ(cli.finish(), 0);
    EXPECT_TRUE(simulator.waitForPeer(sim::PeerState::Closed, 2s)) << "the port is closed on the way out";
}

TEST_F(CliWithSimulator, AnUnpluggedAdapterEndsWithStatus3AndItsCause)
{
    // The port is named by a link of this test's own, which the hang-up removes, as a USB
    // adapter's name goes with it. The pseudo-terminal's own name would be given to the next new
    // pseudo-terminal, often another test's simulator, which the second command would then open.
    sim::SimulatorOptions options = Quiet();
    const QString port = dir.filePath(QStringLiteral("ttyUSB-unplugged"));
    options.linkPath = port.toStdString();
    // A second simulator next to the fixture's, because this one is hung up and its link
    // disappears.
    sim::PtySimulator adapter(options);
    adapter.start();
    Cli cli(port, {QStringLiteral("watch")});
    // Waiting for a reading makes sure the port is open and in use, so the hang-up hits a running
    // link and not the opening of the port.
    ASSERT_TRUE(cli.waitForOutput(QStringLiteral("ADC 8000")));
    adapter.hangUp();
    EXPECT_EQ(cli.finish(10000), 3);
    EXPECT_TRUE(cli.error().startsWith(QStringLiteral("tarvik-cli: "))) << cli.error().toStdString();
    // Exactly one line break, so the failure is reported once and not again for each read that
    // fails.
    EXPECT_EQ(cli.error().count(QLatin1Char('\n')), 1) << "one clear line: " << cli.error().toStdString();

    // Gone for good: the next command cannot open it, and says that it is gone.
    Cli again(port, {QStringLiteral("read")});
    EXPECT_EQ(again.finish(), 3);
    EXPECT_TRUE(again.error().contains(QStringLiteral(": no such port"))) << again.error().toStdString();
}

TEST_F(CliWithSimulator, ASilentControllerIsALinkFailure)
{
    simulator.state()->fault = *sim::parseFault("silent");
    QString error;
    // The 700 ms keep the test short and are quoted in the expected message.
    EXPECT_EQ(run({QStringLiteral("--reply-timeout"), QStringLiteral("700"), QStringLiteral("counter")},
                  nullptr, &error),
              3);
    EXPECT_TRUE(error.contains(QStringLiteral("no counter from the controller within 700 ms")));
}

TEST_F(CliWithSimulator, TheLogRecordsEveryCommandAndReplyAcrossRuns)
{
    const QString log = dir.filePath(QStringLiteral("traffic.log"));
    ASSERT_EQ(run({QStringLiteral("--log"), log, QStringLiteral("parameters")}), 0);
    // The option stands after the command here and before it in the run above; both places have to
    // work. The second run must also add to the log and not replace it.
    ASSERT_EQ(run({QStringLiteral("counter"), QStringLiteral("--log"), log}), 0);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(" send 45  |E|\n")));
    // The four values follow the letter E as two bytes each, high byte first: 0B B8 is 3000, 00 01
    // is 1, 1F 40 is 8000 and 3A 98 is 15000. A carriage return and line feed end the reply.
    EXPECT_TRUE(text.contains(QStringLiteral(" recv 45 0B B8 00 01 1F 40 3A 98 0D 0A  |E.....@:...|\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" send 52 43  |RC|\n")));
    EXPECT_EQ(text.count(QStringLiteral("ended with status 0")), 2);
    // Without the multiline option `^` matches only at the start of the text, so this checks the
    // first line's stamp: UTC, with milliseconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z "))
                    .match(text)
                    .hasMatch());
}

TEST_F(CliWithSimulator, LineSettingsComeFromTheWindowsSettingsFile)
{
    QFile settings(dir.filePath(QStringLiteral("tarvik-setting.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The simulator's device path is known only at run time, so the file is put together here,
    // with Windows line endings.
    settings.write("[Com port]\r\nName=" + QByteArray::fromStdString(simulator.devicePath()) +
                   "\r\nSpeed=9600\r\n");
    settings.close();
    // No --port: the settings file names the port and its speed.
    QProcess process;
    process.start(QStringLiteral(TARVIK_CLI_PATH),
                  {QStringLiteral("--settings"), settings.fileName(), QStringLiteral("read")});
    // Returns false if the program is still running after 10 s, so a hang fails the test instead
    // of blocking it.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("ADC 8000\n"));
}

TEST_F(CliWithSimulator, BadUsageIsStatus2BeforeThePortIsTouched)
{
    QString error;
    EXPECT_EQ(
        run({QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("none")}, nullptr, &error), 2);
    EXPECT_TRUE(error.contains(QStringLiteral("'none' is not a valid integer value")));
    EXPECT_EQ(run({QStringLiteral("restore"), dir.filePath(QStringLiteral("missing.json"))}), 2);
    // A backup that holds no usable parameters, with the backup format's own words.
    const QString damaged = dir.filePath(QStringLiteral("damaged.json"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 3000.5 is valid JSON but not a whole number; rounding it silently would restore a value that
    // the backup does not hold.
    file.write(R"({"format":"tarvik-setting backup 1","parameters":{"divisions":3000.5}})");
    file.close();
    EXPECT_EQ(run({QStringLiteral("restore"), damaged}, nullptr, &error), 2);
    // Compares the complete text, so an additional line of output would fail too.
    EXPECT_EQ(error, QStringLiteral("tarvik-cli: backup file: \"divisions\" must be a whole number from 0 to 65535\n"));
    // Looks at the full history, which includes polls, so it proves that the controller received
    // nothing at all from the three runs.
    EXPECT_TRUE(simulator.history().commands.empty());
}

} // namespace

// The tests need their own `main` because Qt's process and event handling rely on an application
// object. It is created first and outlives all the tests.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
