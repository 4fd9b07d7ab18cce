// tarvik-cli never leaves a scale wrong: one row per way a run could write a wrong value, keep a
// controller in the wrong mode or say too little, each against tarvik-sim. The simulator's stored
// parameters and received frames prove what was and was not written.

#include "cli_run.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace tarvik;
using namespace tarvik::test;

namespace {

QStringList Words(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *word : words)
        list << QString::fromUtf8(word);
    return list;
}

// What the controller holds after the run, against what it held before.
enum class Stored {
    Untouched, // no parameters or calibration frame was received at all
    AsBefore,  // frames were received, and the controller holds what it held before (written back)
    Changed,   // the controller holds something new, and the run says so
};

struct RunOf {
    Cli &cli;
    sim::PtySimulator &simulator;
    QTemporaryDir &dir;
};

struct Row {
    const char *name;
    std::function<QStringList(const QTemporaryDir &)> arguments;
    std::function<void(sim::PtySimulator &)> setUp;
    std::function<void(RunOf &)> drive; // answers, loads put on, faults, interrupts
    int status;
    const char *message; // in standard error, or in standard output for a run that succeeds
    Stored stored;
    std::optional<sim::Mode> modeAfter;
    std::function<void(RunOf &)> check = {};
};

// A row by its name in test listings.
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

void Nothing(sim::PtySimulator &)
{
}

void WriteProtected(sim::PtySimulator &simulator)
{
    simulator.state()->controller.setWriteProtected(true);
}

void NoAnswer(RunOf &)
{
}

// Answers the two questions of a calibration; `loaded` runs once the second is asked.
std::function<void(RunOf &)> Answer(std::function<void(RunOf &)> loaded)
{
    return [loaded](RunOf &run) {
        ASSERT_TRUE(run.cli.waitForOutput(QStringLiteral("1. Empty"))) << run.cli.output().toStdString();
        run.cli.answer({});
        ASSERT_TRUE(run.cli.waitForOutput(QStringLiteral("2. Put"))) << run.cli.output().toStdString();
        loaded(run);
        run.cli.answer({});
    };
}

std::function<void(RunOf &)> Load(double grams)
{
    return [grams](RunOf &run) { run.simulator.state()->controller.setLoad(grams); };
}

// Waits for a text, then does something to the simulator or the run.
std::function<void(RunOf &)> After(const char *text, std::function<void(RunOf &)> then)
{
    return [text, then](RunOf &run) {
        ASSERT_TRUE(run.cli.waitForOutput(QString::fromUtf8(text))) << run.cli.output().toStdString();
        then(run);
    };
}

std::function<void(RunOf &)> Both(std::function<void(RunOf &)> first, std::function<void(RunOf &)> second)
{
    return [first, second](RunOf &run) {
        first(run);
        second(run);
    };
}

void Silence(RunOf &run)
{
    run.simulator.state()->fault = *sim::parseFault("silent");
}

void NoQuestionAsked(RunOf &run)
{
    EXPECT_FALSE(run.cli.output().contains(QStringLiteral("1. Empty"))) << "asked before the refusal";
    const std::vector<sim::ControllerCommand> sent = UserCommands(run.simulator);
    EXPECT_TRUE(std::find(sent.begin(), sent.end(), sim::ControllerCommand::AdcMode) == sent.end());
}

const QStringList kCalibrate600 =
    Words({"calibrate", "--weight", "2000", "--divisions", "600", "--scale-division", "5", "--decimal-point",
           "0", "--adc-shift", "1"});

const Row kRows[] = {
    // 1: a weight never put on; the platform drifts two counts.
    {"AWeightNeverPutOnIsRefusedBeforeWriting", [](const QTemporaryDir &) { return kCalibrate600; }, Nothing,
     Answer(Load(0.4)), 1, "must give at least 400 counts", Stored::Untouched, sim::Mode::Weight},
    {"AWeightAboveTheCapacityIsRefusedBeforeTheFirstQuestion",
     [](const QTemporaryDir &) {
         return Words({"calibrate", "--weight", "70000"});
     },
     Nothing,
     [](RunOf &run) {
         if (run.cli.waitForOutput(QStringLiteral("1. Empty"), 5000))
             Answer(Load(70000))(run);
     },
     1, "above the scale's capacity of 3000 g", Stored::Untouched, sim::Mode::Adc, NoQuestionAsked},
    {"AReadingAtTheConvertersLimitIsRefused",
     [](const QTemporaryDir &) {
         return Words({"calibrate", "--weight", "2900"});
     },
     [](sim::PtySimulator &simulator) { simulator.state()->controller.setCountsPerGram(30); },
     Answer(Load(2900)), 1, "at the converter's limit", Stored::Untouched, sim::Mode::Weight},
    {"AManualSwingOutOfRangeIsRefusedBeforeTheFirstQuestion",
     [](const QTemporaryDir &) {
         return Words({"calibrate", "--weight", "2000", "--manual-swing", "70000"});
     },
     Nothing,
     [](RunOf &run) {
         if (run.cli.waitForOutput(QStringLiteral("1. Empty"), 5000))
             Answer(Load(2000))(run);
     },
     1, "Swing of scale is not correct", Stored::Untouched, sim::Mode::Adc, NoQuestionAsked},
    // 1, 7: a verification that fails writes the parameters found before back.
    {"AFailedVerificationWritesTheAsFoundParametersBack", [](const QTemporaryDir &) { return kCalibrate600; },
     Nothing, Both(Answer(Load(2000)), After("Calibration written and read back.", Load(2500))), 4,
     "were written back and read back", Stored::AsBefore, sim::Mode::Weight,
     [](RunOf &run) {
         EXPECT_TRUE(run.cli.output().contains(QStringLiteral("100 scale divisions off")))
             << run.cli.output().toStdString();
     }},
    {"ARestoreThatFailsHasItsOwnStatus",
     [](const QTemporaryDir &) {
         return kCalibrate600 + Words({"--stable-timeout", "3", "--reply-timeout", "700"});
     },
     // Silent from the verification on: no weight, and no read-back of what is written back
     // (which the simulator still carries out).
     Nothing, Both(Answer(Load(2000)), After("Calibration written and read back.", Silence)), 5, "failed too",
     Stored::AsBefore, std::nullopt},
    // 2: the decimal point and the ADC shift are never reported, so they are not guessed.
    {"WriteParametersWithoutDecimalPointAndShiftIsRefused",
     [](const QTemporaryDir &) {
         return Words({"write-parameters", "--divisions", "3000", "--scale-division", "1"});
     },
     [](sim::PtySimulator &simulator) {
         simulator.state()->controller.setStored({3000, 1, 8000, 15000, 2, 3});
     },
     NoAnswer, 2, "--decimal-point and --adc-shift", Stored::Untouched, std::nullopt},
    {"CalibrateWithDivisionsWithoutDecimalPointAndShiftIsRefused",
     [](const QTemporaryDir &) {
         return Words({"calibrate", "--weight", "2000", "--divisions", "600", "--scale-division", "5"});
     },
     Nothing,
     [](RunOf &run) {
         if (run.cli.waitForOutput(QStringLiteral("1. Empty"), 5000))
             Answer(Load(2000))(run);
     },
     2, "--decimal-point and --adc-shift", Stored::Untouched, sim::Mode::Adc},
    // 3: a backup goes to a regular file or to standard output only.
    {"ABackupToANamedPipeIsRefusedBeforeThePortIsOpened",
     [](const QTemporaryDir &dir) {
         const QString fifo = dir.filePath(QStringLiteral("pipe"));
         ::mkfifo(fifo.toLocal8Bit().constData(), 0600);
         return QStringList{QStringLiteral("backup"), fifo};
     },
     Nothing, NoAnswer, 2, "a named pipe", Stored::Untouched, std::nullopt,
     [](RunOf &run) {
         struct stat status {};
         ASSERT_EQ(::stat(run.dir.filePath(QStringLiteral("pipe")).toLocal8Bit().constData(), &status), 0);
         EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
         EXPECT_TRUE(UserCommands(run.simulator).empty());
     }},
    {"ABackupToADashGoesToStandardOutput",
     [](const QTemporaryDir &) {
         return Words({"backup", "-"});
     },
     Nothing, NoAnswer, 0, "\"format\"", Stored::Untouched, std::nullopt,
     [](RunOf &run) {
         EXPECT_FALSE(QFileInfo::exists(run.dir.filePath(QStringLiteral("-"))));
         const QJsonObject backup = QJsonDocument::fromJson(run.cli.output().toUtf8()).object();
         EXPECT_EQ(backup.value("parameters").toObject().value("swing").toInt(), 15000)
             << run.cli.output().toStdString();
     }},
    // 4: a controller that does not answer ends the run before the first question.
    {"ASilentControllerEndsCalibrateBeforeTheFirstQuestion",
     [](const QTemporaryDir &) {
         return Words({"--reply-timeout", "700"}) + kCalibrate600;
     },
     [](sim::PtySimulator &simulator) { simulator.state()->fault = *sim::parseFault("silent"); }, NoAnswer, 3,
     "", Stored::Untouched, sim::Mode::Adc, NoQuestionAsked},
    {"AGarblingControllerEndsCalibrateBeforeTheFirstQuestion",
     [](const QTemporaryDir &) {
         return Words({"--reply-timeout", "700"}) + kCalibrate600;
     },
     [](sim::PtySimulator &simulator) { simulator.state()->fault = *sim::parseFault("garbage"); }, NoAnswer,
     3, "", Stored::Untouched, sim::Mode::Adc, NoQuestionAsked},
    // 7: what was written is said when the run ends early.
    {"ASilentControllerAfterWriteParametersSaysTheFrameWasSent",
     [](const QTemporaryDir &) {
         return Words({"--reply-timeout", "700", "write-parameters", "--divisions", "600", "--scale-division",
                       "5", "--decimal-point", "0", "--adc-shift", "1"});
     },
     [](sim::PtySimulator &simulator) { simulator.state()->fault = *sim::parseFault("silent"); }, NoAnswer, 3,
     "had been sent", Stored::Changed, std::nullopt},
    {"AnInterruptDuringTheVerificationSaysTheCalibrationIsWritten",
     [](const QTemporaryDir &) { return kCalibrate600; }, Nothing,
     Both(Answer(Load(2000)),
          After("Calibration written and read back.", [](RunOf &run) { run.cli.interrupt(); })),
     130, "had been written", Stored::Changed, sim::Mode::Weight},
    // A controller that does not keep what it is sent: the write is said, never taken for verified.
    {"AWriteParametersReadBackThatDiffersHasItsOwnStatus",
     [](const QTemporaryDir &) {
         return Words({"write-parameters", "--divisions", "600", "--scale-division", "5", "--decimal-point",
                       "0", "--adc-shift", "1"});
     },
     WriteProtected, NoAnswer, 6, "read-back differs", Stored::AsBefore, std::nullopt},
    {"ACalibrationTheControllerDoesNotKeepIsPutBack", [](const QTemporaryDir &) { return kCalibrate600; },
     WriteProtected, Answer(Load(2000)), 4, "were written back and read back", Stored::AsBefore,
     sim::Mode::Weight},
    // 8: zero in ADC mode, and the mode a calibration leaves.
    {"ZeroInAdcModeIsRefusedWithoutSendingIt", [](const QTemporaryDir &) { return Words({"zero"}); }, Nothing,
     NoAnswer, 1, "ADC mode", Stored::Untouched, sim::Mode::Adc,
     [](RunOf &run) { EXPECT_TRUE(UserCommands(run.simulator).empty()); }},
    {"CalibrateLeavesWeightModeWhenStandardInputEnds",
     [](const QTemporaryDir &) {
         return Words({"calibrate", "--weight", "2000"});
     },
     Nothing, After("1. Empty", [](RunOf &run) { run.cli.endInput(); }), 2, "standard input ended",
     Stored::Untouched, sim::Mode::Weight},
    {"CalibrateLeavesWeightModeWhenNotStable",
     [](const QTemporaryDir &) {
         return Words({"calibrate", "--weight", "2000", "--stable-timeout", "2"});
     },
     [](sim::PtySimulator &simulator) { simulator.state()->controller.setNoise(50); },
     After("1. Empty", [](RunOf &run) { run.cli.answer({}); }), 1, "not stable", Stored::Untouched,
     sim::Mode::Weight},
    {"CalibrateLeavesWeightModeWhenInterrupted",
     [](const QTemporaryDir &) {
         return Words({"calibrate", "--weight", "2000"});
     },
     Nothing, After("1. Empty", [](RunOf &run) { run.cli.interrupt(); }), 130, "interrupted",
     Stored::Untouched, sim::Mode::Weight},
    // 10: every line of a --json run is one object with named units.
    {"CalibrateWithJsonPrintsOneObjectALine",
     [](const QTemporaryDir &) { return kCalibrate600 + Words({"--json"}); }, Nothing, Answer(Load(2000)), 0,
     "\"step\":\"verification\"", Stored::Changed, sim::Mode::Weight,
     [](RunOf &run) {
         bool zero = false;
         for (const QString &line : run.cli.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
             QJsonParseError error;
             const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
             EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
             zero = zero ||
                    (object.value("step") == QStringLiteral("zero") && object.value("adc_counts") == 8000);
         }
         EXPECT_TRUE(zero) << run.cli.output().toStdString();
     }},
    {"CounterWithJsonNamesItsValue", [](const QTemporaryDir &) { return Words({"counter", "--json"}); },
     Nothing, NoAnswer, 0, "{\"counter\":0}", Stored::Untouched, std::nullopt},
};

class WritesTable : public testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // A backup to "-" must not leave a file named so where the run stands.
        m_previousDirectory = QDir::currentPath();
        QDir::setCurrent(dir.path());
        simulator.start();
    }
    void TearDown() override { QDir::setCurrent(m_previousDirectory); }

    sim::PtySimulator simulator{Quiet()};
    QTemporaryDir dir;

private:
    QString m_previousDirectory;
};

TEST_P(WritesTable, LeavesTheControllerAsItSays)
{
    const Row &row = GetParam();
    row.setUp(simulator);
    const sim::StoredParameters before = simulator.state()->controller.stored();
    Cli cli(simulator, row.arguments(dir));
    RunOf run{cli, simulator, dir};
    row.drive(run);
    const int status = cli.finish(20000);
    EXPECT_EQ(status, row.status) << cli.output().toStdString() << cli.error().toStdString();
    const QString said = row.status == 0 ? cli.output() : cli.error();
    EXPECT_TRUE(said.contains(QString::fromUtf8(row.message))) << said.toStdString();

    const sim::StoredParameters after = simulator.state()->controller.stored();
    const bool framesReceived = !Frames(simulator, sim::ControllerCommand::ParametersFrame).empty() ||
                                !Frames(simulator, sim::ControllerCommand::CalibrationFrame).empty();
    switch (row.stored) {
    case Stored::Untouched:
        EXPECT_FALSE(framesReceived);
        EXPECT_EQ(after, before);
        break;
    case Stored::AsBefore:
        EXPECT_TRUE(framesReceived);
        EXPECT_EQ(after, before);
        break;
    case Stored::Changed: EXPECT_NE(after, before); break;
    }
    if (row.modeAfter) {
        EXPECT_EQ(simulator.state()->controller.mode(), *row.modeAfter);
    }
    if (row.check)
        row.check(run);
}

INSTANTIATE_TEST_SUITE_P(Faults, WritesTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
