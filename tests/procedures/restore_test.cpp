// Writing a backup back on the bench: where the decimal point and the ADC shift come from, both
// frames and the read-back, the refusals that leave the controller untouched, and every way the
// write can be cut short, each end saying what the controller may hold.

#include "procedure_bench.h"

#include "procedures/restore.h"
#include "procedures/writes.h"
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace tarvik;
using namespace tarvik::test;
using namespace tarvik::metrology;
using namespace tarvik::protocol;
using procedures::ControllerLeft;
using procedures::End;
using procedures::RestorePlan;
using session::FailureKind;

namespace {

const QByteArray kRead = "E";
const FakeController::Held kBefore{3000, 1, 8000, 15000, 3, 8};

QByteArray ParametersFrame(std::int32_t divisions, std::int32_t scaleDivision, int decimalPoint, int adcShift)
{
    return procedures::FrameBytes(BuildParametersFrame(divisions, scaleDivision, decimalPoint, adcShift));
}

const QByteArray kBackupParameters = ParametersFrame(1234, 2, 0, 1);
const QByteArray kBackupCalibration = procedures::FrameBytes(BuildCalibrationFrame(12345, 7000));

// A backup of 1234 divisions of 2 g, zero 7000, swing 12345, as the tool makes it: without the
// decimal point and the ADC shift.
RestorePlan BackupPlan()
{
    RestorePlan plan;
    plan.backup.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    plan.backup.port = QStringLiteral("COM3");
    plan.backup.tool = QStringLiteral("tarvik-cli 1.4.0");
    plan.backup.parameters = {1234, 2, 7000, 12345};
    plan.file = QStringLiteral("scale.json");
    return plan;
}

void AsMade(RestorePlan &)
{
}

// --- Where the two values the controller never reports come from ---------------------------------

struct Source {
    const char *name;
    std::function<void(RestorePlan &)> plan;
    int decimalPoint;
    int adcShift;
    const char *source;
};

void PrintTo(const Source &row, std::ostream *out)
{
    *out << row.name;
}

const Source kSources[] = {
    {"TheWindowsStartingValuesForABackupAsMade", AsMade, 0, 1, "the window's starting values"},
    {"TheBackupFileEditedByHand", [](RestorePlan &plan) { plan.backup.decimalPoint = 2; }, 2, 1,
     "the backup file"},
    {"TheOptionsOverTheBackupFile",
     [](RestorePlan &plan) {
         plan.backup.decimalPoint = 2;
         plan.decimalPoint = 3;
         plan.adcShift = 8;
     },
     3, 8, "the options"},
};

class RestoreSource : public testing::TestWithParam<Source> {};

TEST_P(RestoreSource, WritesBothFramesAndReadsThemBack)
{
    const Source &row = GetParam();
    ProcedureBench bench;
    bench.controller.held = kBefore;
    RestorePlan plan = BackupPlan();
    row.plan(plan);
    procedures::Restore restore(bench.conversation, bench.technician, plan);
    const End &end = bench.run(restore);

    EXPECT_FALSE(end.failure) << end.failure->message().toStdString();
    EXPECT_EQ(end.controller, ControllerLeft::Written);
    EXPECT_EQ(bench.commands(),
              (QList<QByteArray>{kRead, ParametersFrame(1234, 2, row.decimalPoint, row.adcShift),
                                 kBackupCalibration, kRead}));
    EXPECT_EQ(bench.controller.held,
              (FakeController::Held{1234, 2, 7000, 12345, row.decimalPoint, row.adcShift}));
    const QString values = QStringLiteral("decimal point %1 and ADC shift %2 from %3")
                               .arg(row.decimalPoint)
                               .arg(row.adcShift)
                               .arg(QLatin1String(row.source));
    EXPECT_EQ(bench.events,
              (QStringList{values,
                           QStringLiteral("parameters read back: 1234 divisions of 2 g, zero 7000, "
                                          "swing 12345"),
                           QStringLiteral("written and read back")}));

    ASSERT_TRUE(end.record);
    const records::CalibrationRecord &record = *end.record;
    EXPECT_EQ(record.command, QStringLiteral("restore"));
    EXPECT_EQ(record.verdict, QStringLiteral("pass"));
    EXPECT_EQ(record.message, QString());
    EXPECT_EQ(record.asFound, kBefore.parameters());
    EXPECT_EQ(record.asLeft, (ScaleParameters{1234, 2, 7000, 12345}));
    EXPECT_EQ(record.zero, 7000);
    EXPECT_EQ(record.swing, 12345);
    ASSERT_EQ(record.outcomes.size(), 2U);
    EXPECT_EQ(record.outcomes[0].test, QStringLiteral("restore"));
    EXPECT_EQ(
        record.outcomes[0].detail,
        QStringLiteral("the parameters frame (1234 divisions of 2 g, decimal point %1, ADC shift %2) and the "
                       "calibration frame (swing 12345, zero 7000) from scale.json (tarvik-cli 1.4.0, "
                       "2026-01-02T03:04:05Z); ")
                .arg(row.decimalPoint)
                .arg(row.adcShift) +
            values);
    EXPECT_EQ(record.outcomes[1].test, QStringLiteral("read-back"));
    EXPECT_EQ(record.outcomes[1].detail, QStringLiteral("the controller holds what was written"));
    EXPECT_TRUE(record.outcomes[1].pass);
    EXPECT_LE(record.started, record.finished);
}

INSTANTIATE_TEST_SUITE_P(Backups, RestoreSource, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source> &info) {
                             return std::string(info.param.name);
                         });

// --- Refusals: both checks before either frame, and before the controller is asked -----------------

struct Refusal {
    const char *name;
    std::function<void(RestorePlan &)> plan;
    QString message;
};

void PrintTo(const Refusal &row, std::ostream *out)
{
    *out << row.name;
}

const Refusal kRefusals[] = {
    {"DivisionsAboveTheLimit", [](RestorePlan &plan) { plan.backup.parameters.divisions = 60001; },
     QStringLiteral("The divisions can not exceed 60 000")},
    {"AScaleDivisionAboveTheLimit", [](RestorePlan &plan) { plan.backup.parameters.scaleDivision = 20001; },
     QStringLiteral("The scale division can not exceed 20 kg")},
    // The parameters would pass: the calibration frame's refusal keeps them back too.
    {"AnUncalibratedSwing", [](RestorePlan &plan) { plan.backup.parameters.swing = 0; },
     QStringLiteral("Swing of scale is not correct...")},
    {"ParametersOutsideTheClass", [](RestorePlan &plan) { plan.accuracyClass = AccuracyClass::IIII; },
     QStringLiteral("class IIII needs a scale division of at least 5 g: 2 g given")},
};

class RestoreRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RestoreRefusal, SendsNothingAtAll)
{
    const Refusal &row = GetParam();
    ProcedureBench bench;
    bench.controller.held = kBefore;
    RestorePlan plan = BackupPlan();
    row.plan(plan);
    procedures::Restore restore(bench.conversation, bench.technician, plan);
    const End &end = bench.run(restore);

    ASSERT_TRUE(end.failure);
    EXPECT_EQ(end.failure->kind(), FailureKind::Refused);
    EXPECT_EQ(end.failure->message(), row.message);
    EXPECT_EQ(end.controller, ControllerLeft::Unchanged);
    EXPECT_TRUE(bench.commands().isEmpty()) << bench.happenings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(bench.controller.held, kBefore);
    EXPECT_TRUE(bench.events.isEmpty());
    EXPECT_FALSE(end.record) << "a refused backup changed and found nothing";
}

INSTANTIATE_TEST_SUITE_P(Backups, RestoreRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             return std::string(info.param.name);
                         });

// --- Writes cut short ------------------------------------------------------------------------------

struct CutShort {
    const char *name;
    std::function<void(ProcedureBench &)> setUp;
    FailureKind kind;
    QString message;
    ControllerLeft left;
    bool recorded;
    QList<QByteArray> commands;
    FakeController::Held heldAfter;
};

void PrintTo(const CutShort &row, std::ostream *out)
{
    *out << row.name;
}

std::function<void(ProcedureBench &)> At(Moment moment, Act act)
{
    return [moment, act](ProcedureBench &bench) { bench.at(moment, act); };
}

const QString kNoParameters =
    kPortText + QStringLiteral(": no parameters from the controller within 500 ms: nothing arrived");
const QString kMayHold =
    QStringLiteral(" had been sent: the controller may hold it, as tarvik-cli parameters shows)");
const QString kParametersFrameSent =
    QStringLiteral(" (the parameters frame (1234 divisions of 2 g, decimal point 0, ADC shift 1)") + kMayHold;
const QString kBothFramesSent =
    QStringLiteral(" (the parameters frame (1234 divisions of 2 g, decimal point 0, ADC "
                   "shift 1) and the calibration frame (swing 12345, zero 7000)") +
    kMayHold;
const QList<QByteArray> kEveryCommand{kRead, kBackupParameters, kBackupCalibration, kRead};
const FakeController::Held kRestored{1234, 2, 7000, 12345, 0, 1};

const CutShort kCutsShort[] = {
    // Before the first frame: nothing was written, and the end says no more.
    {"ASilentControllerAtTheParametersAsFound",
     At({"write E"}, Act::Silence),
     FailureKind::LinkFailure,
     kNoParameters,
     ControllerLeft::Unchanged,
     false,
     {kRead},
     kBefore},
    {"TheAdapterPulledAtTheParametersAsFound",
     At({"write E"}, Act::PullTheAdapter),
     FailureKind::LinkFailure,
     kPulledOut,
     ControllerLeft::Unchanged,
     false,
     {kRead},
     kBefore},
    {"ACancelAtTheParametersAsFound",
     At({"write E"}, Act::Cancel),
     FailureKind::Interrupted,
     QStringLiteral("interrupted"),
     ControllerLeft::Unchanged,
     false,
     {kRead},
     kBefore},
    // From the first frame on: what had been sent is said.
    {"TheAdapterPulledAtTheParametersFrame",
     At({"write SP"}, Act::PullTheAdapter),
     FailureKind::LinkFailure,
     kPulledOut + kParametersFrameSent,
     ControllerLeft::Unknown,
     true,
     {kRead, kBackupParameters},
     {1234, 2, 8000, 15000, 0, 1}},
    {"TheAdapterPulledAtTheCalibrationFrame", At({"write QR"}, Act::PullTheAdapter), FailureKind::LinkFailure,
     kPulledOut + kBothFramesSent, ControllerLeft::Unknown, true, kEveryCommand.mid(0, 3), kRestored},
    {"TheAdapterPulledAtTheReadBack", At({"write E", 2}, Act::PullTheAdapter), FailureKind::LinkFailure,
     kPulledOut + kBothFramesSent, ControllerLeft::Unknown, true, kEveryCommand, kRestored},
    {"ASilentControllerAtTheReadBack", At({"write E", 2}, Act::Silence), FailureKind::LinkFailure,
     kNoParameters + kBothFramesSent, ControllerLeft::Unknown, true, kEveryCommand, kRestored},
    {"ACancelAtTheReadBack", At({"write E", 2}, Act::Cancel), FailureKind::Interrupted,
     QStringLiteral("interrupted"), ControllerLeft::Unknown, true, kEveryCommand, kRestored},
    {"AControllerThatKeepsNoFrame", [](ProcedureBench &bench) { bench.controller.keepsFrames = false; },
     FailureKind::ReadBackDiffers,
     QStringLiteral(
         "read-back differs: divisions: wrote 1234, read back 3000; scale division: wrote 2, read back 1; "
         "ADC zero: wrote 7000, read back 8000; swing: wrote 12345, read back 15000"),
     ControllerLeft::Unknown, true, kEveryCommand, kBefore},
};

class RestoreCutShort : public testing::TestWithParam<CutShort> {};

TEST_P(RestoreCutShort, SaysWhatTheControllerMayHold)
{
    const CutShort &row = GetParam();
    ProcedureBench bench;
    bench.controller.held = kBefore;
    row.setUp(bench);
    procedures::Restore restore(bench.conversation, bench.technician, BackupPlan());
    const End &end = bench.run(restore);

    ASSERT_TRUE(end.failure);
    EXPECT_EQ(end.failure->kind(), row.kind);
    EXPECT_EQ(end.failure->message(), row.message);
    EXPECT_EQ(end.controller, row.left);
    EXPECT_EQ(bench.commands(), row.commands);
    EXPECT_EQ(bench.controller.held, row.heldAfter);
    EXPECT_FALSE(bench.events.contains(QStringLiteral("written and read back")));
    if (!row.recorded) {
        EXPECT_FALSE(end.record) << "a record of a run that found nothing";
        return;
    }
    ASSERT_TRUE(end.record);
    EXPECT_EQ(end.record->verdict, records::Verdict(procedures::RunEndOf(row.kind)));
    EXPECT_EQ(end.record->message, end.failure->message());
    EXPECT_EQ(end.record->asFound, kBefore.parameters());
    ASSERT_EQ(end.record->outcomes.size(), 2U);
    EXPECT_EQ(end.record->outcomes[1].test, QStringLiteral("read-back"));
    EXPECT_EQ(end.record->outcomes[1].detail, end.failure->message());
    EXPECT_FALSE(end.record->outcomes[1].pass);
}

INSTANTIATE_TEST_SUITE_P(Steps, RestoreCutShort, testing::ValuesIn(kCutsShort),
                         [](const testing::TestParamInfo<CutShort> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
