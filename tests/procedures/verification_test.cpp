// The verification on the bench: a technician who puts on each load the question asks for, a
// scale whose indication the case decides, and the verdict, the table and the record that come of
// it; the refusals before the first question, and every way a run can be cut short.

#include "procedure_bench.h"

#include "procedures/verification.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tarvik;
using namespace tarvik::test;
using namespace tarvik::metrology;
using procedures::ControllerLeft;
using procedures::End;
using procedures::VerificationPlan;
using session::FailureKind;

namespace {

const QList<QByteArray> kReadAndWeightMode{"E", "G1"};

VerificationPlan MaxOnly()
{
    VerificationPlan plan;
    plan.loads = {3000};
    plan.stable = QuickStableWait();
    return plan;
}

// The load a question asks to be on the platform, in grams.
double LoadOf(const QString &question)
{
    if (question.contains(QStringLiteral("empty the platform")))
        return 0;
    const QRegularExpressionMatch grams =
        QRegularExpression(QStringLiteral("(\\d+(?:\\.\\d+)?) g\\b")).match(question);
    EXPECT_TRUE(grams.hasMatch()) << "no load in: " << question.toStdString();
    return grams.captured(1).toDouble();
}

// A scale that shows each load to the nearest gram.
std::int64_t Linear(const QString &, double load)
{
    return std::llround(load);
}

// The technician puts on what each question asks for; the scale shows what the case says.
void LoadAsAsked(ProcedureBench &bench, std::function<std::int64_t(const QString &, double)> shows)
{
    bench.beforeEachAnswer([&bench, shows](const QString &question) {
        bench.controller.platform.weight = shows(question, LoadOf(question));
    });
}

// A row of the table as one line: "increasing 3000 g: 3002 fail".
QStringList TableLines(const records::CalibrationRecord &record)
{
    QStringList lines;
    for (const records::VerificationRow &row : record.table)
        lines << QStringLiteral("%1%2 %3 g: %4 %5")
                     .arg(row.test, row.position ? QStringLiteral(" %1").arg(*row.position) : QString())
                     .arg(row.load)
                     .arg(row.indication)
                     .arg(row.pass ? QStringLiteral("pass") : QStringLiteral("fail"));
    return lines;
}

QStringList OutcomeLines(const records::CalibrationRecord &record)
{
    QStringList lines;
    for (const records::TestOutcome &outcome : record.outcomes)
        lines << outcome.test + (outcome.pass ? QStringLiteral(": pass") : QStringLiteral(": fail"));
    return lines;
}

void ExpectRecordOfTheEnd(const End &end, const ProcedureBench &bench)
{
    ASSERT_TRUE(end.record) << "a verification leaves its record however it ends";
    EXPECT_EQ(end.record->command, QStringLiteral("verify"));
    EXPECT_EQ(end.record->accuracyClass, QStringLiteral("III"));
    EXPECT_EQ(end.record->message, end.failure ? end.failure->message() : QString());
    EXPECT_LE(end.record->started, end.record->finished);
    for (const records::RecordedReading &reading : end.record->readings) {
        EXPECT_TRUE(reading.weight) << "a verification reads weights only";
        EXPECT_TRUE(bench.stampedOnArrival(reading));
    }
}

// --- Verdicts ----------------------------------------------------------------------------------

struct Verdict {
    const char *name;
    std::function<void(VerificationPlan &)> plan;
    std::function<std::int64_t(const QString &question, double load)> shows;
    QString failed; // what the end names after "the scale fails class III STAGE verification: "; empty: pass
    QString planned;
    QStringList table;
    QStringList outcomes;
};

void PrintTo(const Verdict &row, std::ostream *out)
{
    *out << row.name;
}

void MaxAlone(VerificationPlan &)
{
}

const QString kDiscriminationPass = QStringLiteral("discrimination: pass");

const Verdict kVerdicts[] = {
    {"ALinearScalePassesTheDefaultPlan",
     [](VerificationPlan &plan) { plan.loads.clear(); },
     Linear,
     {},
     QStringLiteral("planned: class III initial, 3000 divisions of 1 g, loads 20, 500, 1250, 2000, 3000 g"),
     {QStringLiteral("zero 0 g: 0 pass"), QStringLiteral("increasing 20 g: 20 pass"),
      QStringLiteral("increasing 500 g: 500 pass"), QStringLiteral("increasing 1250 g: 1250 pass"),
      QStringLiteral("increasing 2000 g: 2000 pass"), QStringLiteral("increasing 3000 g: 3000 pass"),
      QStringLiteral("decreasing 2000 g: 2000 pass"), QStringLiteral("decreasing 1250 g: 1250 pass"),
      QStringLiteral("decreasing 500 g: 500 pass"), QStringLiteral("decreasing 20 g: 20 pass"),
      QStringLiteral("decreasing 0 g: 0 pass")},
     {kDiscriminationPass}},
    // 1.5 e allowed above 2000 e at initial verification.
    {"AScaleTwoDivisionsHighAtMaxFails",
     MaxAlone,
     [](const QString &, double load) { return std::llround(load) + (load == 3000 ? 2 : 0); },
     QStringLiteral("increasing 3000 g: error 2 e, limit 1.5 e"),
     QStringLiteral("planned: class III initial, 3000 divisions of 1 g, loads 3000 g"),
     {QStringLiteral("zero 0 g: 0 pass"), QStringLiteral("increasing 3000 g: 3002 fail"),
      QStringLiteral("decreasing 0 g: 0 pass")},
     {kDiscriminationPass}},
    {"TheSameScalePassesInService",
     [](VerificationPlan &plan) { plan.stage = VerificationStage::InService; },
     [](const QString &, double load) { return std::llround(load) + (load == 3000 ? 2 : 0); },
     {},
     QStringLiteral("planned: class III in-service, 3000 divisions of 1 g, loads 3000 g"),
     {QStringLiteral("zero 0 g: 0 pass"), QStringLiteral("increasing 3000 g: 3002 pass"),
      QStringLiteral("decreasing 0 g: 0 pass")},
     {kDiscriminationPass}},
    {"AnIndicationThatDoesNotMoveFailsTheDiscrimination",
     MaxAlone,
     [](const QString &question, double load) {
         return question.contains(QStringLiteral("Discrimination")) ? 0 : std::llround(load);
     },
     QStringLiteral("discrimination: 1.4 g added to the empty platform: the indication went from 0 g to 0 g"),
     QStringLiteral("planned: class III initial, 3000 divisions of 1 g, loads 3000 g"),
     {QStringLiteral("zero 0 g: 0 pass"), QStringLiteral("increasing 3000 g: 3000 pass"),
      QStringLiteral("decreasing 0 g: 0 pass")},
     {QStringLiteral("discrimination: fail")}},
    // On the way down 500 g reads 501: 0.5 e allowed up to 500 e.
    {"HysteresisOnTheWayDownFails",
     [](VerificationPlan &plan) {
         plan.loads = {3000, 500};
     },
     [](const QString &question, double load) {
         return std::llround(load) + (question.contains(QStringLiteral("Decreasing")) && load == 500 ? 1 : 0);
     },
     QStringLiteral("decreasing 500 g: error 1 e, limit 0.5 e"),
     QStringLiteral("planned: class III initial, 3000 divisions of 1 g, loads 500, 3000 g"),
     {QStringLiteral("zero 0 g: 0 pass"), QStringLiteral("increasing 500 g: 500 pass"),
      QStringLiteral("increasing 3000 g: 3000 pass"), QStringLiteral("decreasing 500 g: 501 fail"),
      QStringLiteral("decreasing 0 g: 0 pass")},
     {kDiscriminationPass}},
    {"AZeroBelowTheEmptyPlatformFails",
     MaxAlone,
     [](const QString &, double load) { return load == 0 ? -1 : std::llround(load); },
     QStringLiteral("zero 0 g: error -1 e, limit 0.5 e; decreasing 0 g: error -1 e, limit 0.5 e"),
     QStringLiteral("planned: class III initial, 3000 divisions of 1 g, loads 3000 g"),
     {QStringLiteral("zero 0 g: -1 fail"), QStringLiteral("increasing 3000 g: 3000 pass"),
      QStringLiteral("decreasing 0 g: -1 fail")},
     {kDiscriminationPass}},
    // A third of Max on each quarter; quarter 3 reads 0.3 % more.
    {"AnEccentricQuarterFails",
     [](VerificationPlan &plan) { plan.eccentricity = 4; },
     [](const QString &question, double load) {
         return std::llround(load) + (question.contains(QStringLiteral("quarter 3")) ? 3 : 0);
     },
     QStringLiteral(
         "eccentricity 3 1000 g: error 3 e, limit 1 e; eccentricity: largest error 3 e at quarter 3, "
         "limit 1 e"),
     QStringLiteral(
         "planned: class III initial, 3000 divisions of 1 g, loads 3000 g, eccentricity 1000 g at 4 "
         "positions"),
     {QStringLiteral("zero 0 g: 0 pass"), QStringLiteral("increasing 3000 g: 3000 pass"),
      QStringLiteral("decreasing 0 g: 0 pass"), QStringLiteral("eccentricity 1 1000 g: 1000 pass"),
      QStringLiteral("eccentricity 2 1000 g: 1000 pass"), QStringLiteral("eccentricity 3 1000 g: 1003 fail"),
      QStringLiteral("eccentricity 4 1000 g: 1000 pass")},
     {kDiscriminationPass, QStringLiteral("eccentricity: fail")}},
    // Each run within the 2 e allowed at half of Max in service, their spread of 4 e beyond it.
    {"ARepeatabilitySpreadBeyondTheInServiceLimitFails",
     [](VerificationPlan &plan) {
         plan.stage = VerificationStage::InService;
         plan.repeatability = 3;
     },
     [](const QString &question, double load) {
         return std::llround(load) + (question.contains(QStringLiteral("run 2 of")) ? 2 : 0) -
                (question.contains(QStringLiteral("run 3 of")) ? 2 : 0);
     },
     QStringLiteral("repeatability: spread 4 g (4 e) over 3 runs of 1500 g, limit 2 e (in service)"),
     QStringLiteral(
         "planned: class III in-service, 3000 divisions of 1 g, loads 3000 g, repeatability 1500 g 3 "
         "times"),
     {QStringLiteral("zero 0 g: 0 pass"), QStringLiteral("increasing 3000 g: 3000 pass"),
      QStringLiteral("decreasing 0 g: 0 pass"), QStringLiteral("repeatability 1 1500 g: 1500 pass"),
      QStringLiteral("repeatability 2 1500 g: 1502 pass"),
      QStringLiteral("repeatability 3 1500 g: 1498 pass")},
     {kDiscriminationPass, QStringLiteral("repeatability: fail")}},
};

class VerificationVerdict : public testing::TestWithParam<Verdict> {};

TEST_P(VerificationVerdict, JudgesEveryLoadAndWritesNothing)
{
    const Verdict &row = GetParam();
    ProcedureBench bench;
    LoadAsAsked(bench, row.shows);
    VerificationPlan plan = MaxOnly();
    row.plan(plan);
    procedures::Verification verification(bench.conversation, bench.technician, plan);
    const End &end = bench.run(verification);

    const bool pass = row.failed.isEmpty();
    const QString stage =
        plan.stage == VerificationStage::Initial ? QStringLiteral("initial") : QStringLiteral("in-service");
    if (pass) {
        EXPECT_FALSE(end.failure) << end.failure->message().toStdString();
    } else {
        ASSERT_TRUE(end.failure);
        EXPECT_EQ(end.failure->kind(), FailureKind::Refused);
        EXPECT_EQ(end.failure->message(),
                  QStringLiteral("the scale fails class III %1 verification: ").arg(stage) + row.failed);
    }
    EXPECT_EQ(end.controller, ControllerLeft::Unchanged);
    EXPECT_EQ(bench.commands(), kReadAndWeightMode);
    EXPECT_EQ(bench.controller.held, FakeController::Held{});
    EXPECT_TRUE(bench.events.contains(row.planned)) << bench.events.join(QLatin1Char('\n')).toStdString();
    const std::size_t readings = row.table.size() + 1; // and the discrimination's
    EXPECT_EQ(bench.events.back(), QStringLiteral("verdict %1 (class III %2, %3 readings)")
                                       .arg(pass ? QStringLiteral("pass") : QStringLiteral("fail"), stage)
                                       .arg(readings));

    ExpectRecordOfTheEnd(end, bench);
    const records::CalibrationRecord &record = *end.record;
    EXPECT_EQ(record.verdict, pass ? QStringLiteral("pass") : QStringLiteral("fail"));
    EXPECT_EQ(record.stage, stage);
    EXPECT_EQ(record.asFound, FakeController::Held{}.parameters());
    EXPECT_EQ(record.asLeft, record.asFound) << "verifying writes nothing";
    EXPECT_EQ(TableLines(record), row.table);
    EXPECT_EQ(OutcomeLines(record), row.outcomes);
    EXPECT_EQ(record.readings.size(), readings);

    // A window shows the same task without the console's wording, and knows the load and the corner.
    std::vector<int> positions;
    for (const procedures::Question &question : bench.technician.questions) {
        EXPECT_TRUE(question.text.endsWith(QStringLiteral(". ") + question.instruction +
                                           QStringLiteral(", then press Enter.")))
            << question.text.toStdString();
        if (question.load)
            EXPECT_EQ(*question.load, LoadOf(question.text)) << question.text.toStdString();
        else
            EXPECT_TRUE(question.text.contains(QStringLiteral("Discrimination"))) << question.text.toStdString();
        if (question.position) {
            EXPECT_EQ(question.positions, *plan.eccentricity);
            positions.push_back(*question.position);
        }
    }
    const std::vector<int> corners = plan.eccentricity ? std::vector<int>{1, 2, 3, 4} : std::vector<int>();
    EXPECT_EQ(positions, corners);
}

INSTANTIATE_TEST_SUITE_P(Scales, VerificationVerdict, testing::ValuesIn(kVerdicts),
                         [](const testing::TestParamInfo<Verdict> &info) {
                             return std::string(info.param.name);
                         });

// --- Refusals before the first question ----------------------------------------------------------

struct Refusal {
    const char *name;
    std::function<void(VerificationPlan &)> plan;
    FakeController::Held held;
    QString message;
};

void PrintTo(const Refusal &row, std::ostream *out)
{
    *out << row.name;
}

const Refusal kRefusals[] = {
    {"TheControllersDivisionsOutsideTheClass",
     MaxAlone,
     {12000, 1, 8000, 15000, 0, 1},
     QStringLiteral(
         "class III allows 100 to 10000 divisions: 12000 given by the controller (nothing was asked)")},
    {"AScaleDivisionTheClassDoesNotKnow",
     MaxAlone,
     {1000, 3, 8000, 15000, 0, 1},
     QStringLiteral("class III needs a scale division of 1, 2 or 5 g times a power of ten: 3 g given by the "
                    "controller (nothing was asked)")},
    {"ALoadAboveMax",
     [](VerificationPlan &plan) { plan.loads = {3010}; },
     {},
     QStringLiteral("load 3010 g is above Max 3000 g (3000 divisions of 1 g) (nothing was asked)")},
    {"ALoadBelowZero",
     [](VerificationPlan &plan) {
         plan.loads = {500, -5};
     },
     {},
     QStringLiteral("load -5 g is below zero (nothing was asked)")},
    {"ALoadThatIsNoMultipleOfE",
     [](VerificationPlan &plan) { plan.loads = {1002}; },
     {600, 5, 8000, 15000, 0, 1},
     QStringLiteral("load 1002 g is not a multiple of e = 5 g (nothing was asked)")},
};

class VerificationRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(VerificationRefusal, AsksNothing)
{
    const Refusal &row = GetParam();
    ProcedureBench bench;
    bench.controller.held = row.held;
    VerificationPlan plan = MaxOnly();
    row.plan(plan);
    procedures::Verification verification(bench.conversation, bench.technician, plan);
    const End &end = bench.run(verification);

    ASSERT_TRUE(end.failure);
    EXPECT_EQ(end.failure->kind(), FailureKind::Refused);
    EXPECT_EQ(end.failure->message(), row.message);
    EXPECT_EQ(end.controller, ControllerLeft::Unchanged);
    EXPECT_EQ(bench.commands(), QList<QByteArray>{"E"});
    EXPECT_EQ(bench.events,
              QStringList{QStringLiteral("parameters as found: ") + ParametersText(row.held.parameters())});
    ExpectRecordOfTheEnd(end, bench);
    EXPECT_EQ(end.record->verdict, QStringLiteral("refused"));
    EXPECT_TRUE(end.record->table.empty());
    EXPECT_TRUE(end.record->readings.empty());
}

INSTANTIATE_TEST_SUITE_P(Plans, VerificationRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             return std::string(info.param.name);
                         });

// --- Runs cut short --------------------------------------------------------------------------------

struct CutShort {
    const char *name;
    Moment moment;
    Act act;
    FailureKind kind;
    QString message; // %1: the bytes the controller garbled
    QList<QByteArray> commands;
    std::size_t rows;
    const char *verdict;
};

void PrintTo(const CutShort &row, std::ostream *out)
{
    *out << row.name;
}

const QString kNoParameters =
    kPortText + QStringLiteral(": no parameters from the controller within 500 ms: ");

const CutShort kCutsShort[] = {
    {"TheAdapterPulledAtTheParameters",
     {"write E"},
     Act::PullTheAdapter,
     FailureKind::LinkFailure,
     kPulledOut,
     {"E"},
     0,
     "link failure"},
    {"TheAdapterPulledAtTheSwitchToWeightMode",
     {"write G1"},
     Act::PullTheAdapter,
     FailureKind::LinkFailure,
     kPulledOut,
     kReadAndWeightMode,
     0,
     "link failure"},
    {"TheAdapterPulledAtTheSecondQuestion",
     {"ask 2."},
     Act::PullTheAdapter,
     FailureKind::LinkFailure,
     kPulledOut,
     kReadAndWeightMode,
     1,
     "link failure"},
    {"TheAdapterPulledDuringTheIncreasingLoad",
     {"wait for a stable weight reading", 3},
     Act::PullTheAdapter,
     FailureKind::LinkFailure,
     kPulledOut,
     kReadAndWeightMode,
     1,
     "link failure"},
    {"ACancelAtTheParameters",
     {"write E"},
     Act::Cancel,
     FailureKind::Interrupted,
     QStringLiteral("interrupted"),
     {"E"},
     0,
     "interrupted"},
    {"ACancelAtTheSwitchToWeightMode",
     {"write G1"},
     Act::Cancel,
     FailureKind::Interrupted,
     QStringLiteral("interrupted"),
     kReadAndWeightMode,
     0,
     "interrupted"},
    {"ACancelAtTheFirstQuestion",
     {"ask 1."},
     Act::Cancel,
     FailureKind::Interrupted,
     QStringLiteral("interrupted"),
     kReadAndWeightMode,
     0,
     "interrupted"},
    {"ACancelDuringTheLastReading",
     {"wait for a stable weight reading", 4},
     Act::Cancel,
     FailureKind::Interrupted,
     QStringLiteral("interrupted"),
     kReadAndWeightMode,
     2,
     "interrupted"},
    {"TheAnswersEndAtTheFirstQuestion",
     {"ask 1."},
     Act::EndTheAnswers,
     FailureKind::Unanswered,
     kInputEnded + QStringLiteral(" before the answer to: 1. Zero: empty the platform, then press Enter."),
     kReadAndWeightMode,
     0,
     "refused"},
    {"TheAnswersEndAtTheLastQuestion",
     {"ask 4."},
     Act::EndTheAnswers,
     FailureKind::Unanswered,
     kInputEnded +
         QStringLiteral(" before the answer to: 4. Decreasing: empty the platform, then press Enter."),
     kReadAndWeightMode,
     2,
     "refused"},
    {"ASilentControllerAtTheParameters",
     {"write E"},
     Act::Silence,
     FailureKind::LinkFailure,
     kNoParameters + QStringLiteral("nothing arrived"),
     {"E"},
     0,
     "link failure"},
    {"AGarblingControllerAtTheParameters",
     {"write E"},
     Act::Garble,
     FailureKind::LinkFailure,
     kNoParameters +
         QStringLiteral("%1 bytes arrived, but none of them made one (a wrong line speed or framing, "
                        "or noise on the line)"),
     {"E"},
     0,
     "link failure"},
    {"ASilentControllerDuringAReading",
     {"ask 3."},
     Act::Silence,
     FailureKind::Refused,
     QStringLiteral("the weight reading was not stable within 1 s (no weight reading)"),
     kReadAndWeightMode,
     1,
     "refused"},
};

class VerificationCutShort : public testing::TestWithParam<CutShort> {};

TEST_P(VerificationCutShort, RecordsWhatEndedItAndWhatWasFoundBefore)
{
    const CutShort &row = GetParam();
    ProcedureBench bench;
    LoadAsAsked(bench, Linear);
    bench.at(row.moment, row.act);
    procedures::Verification verification(bench.conversation, bench.technician, MaxOnly());
    const End &end = bench.run(verification);

    ASSERT_TRUE(end.failure);
    EXPECT_EQ(end.failure->kind(), row.kind);
    const QString message =
        row.message.contains(QStringLiteral("%1")) ? row.message.arg(bench.garbledBytes()) : row.message;
    EXPECT_EQ(end.failure->message(), message);
    EXPECT_EQ(end.controller, ControllerLeft::Unchanged);
    EXPECT_EQ(bench.commands(), row.commands);
    ExpectRecordOfTheEnd(end, bench);
    EXPECT_EQ(end.record->verdict, QLatin1String(row.verdict));
    EXPECT_EQ(end.record->table.size(), row.rows);
    EXPECT_EQ(end.record->asFound.has_value(), bench.commands().contains("G1"));
    EXPECT_TRUE(bench.events.filter(QStringLiteral("verdict ")).isEmpty())
        << "a verdict without every reading";
}

INSTANTIATE_TEST_SUITE_P(Steps, VerificationCutShort, testing::ValuesIn(kCutsShort),
                         [](const testing::TestParamInfo<CutShort> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
