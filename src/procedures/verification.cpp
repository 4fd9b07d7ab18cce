#include "procedures/verification.h"

#include "metrology/test_loads.h"
#include "procedures/value_text.h"
#include "protocol/commands.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace tarvik::procedures {

using metrology::ClassName;
using metrology::DefaultLoadPlan;
using metrology::EccentricityLoad;
using metrology::EccentricityPositions;
using metrology::PermissibleErrorE;
using metrology::RefuseForClass;
using metrology::RefuseTestLoad;
using metrology::RepeatabilityLoad;
using metrology::StageName;
using metrology::VerificationStage;
using metrology::WithinLimit;
using records::TestOutcome;
using records::VerificationRow;
using session::Failure;
using session::FailureKind;
using session::Task;

namespace {

QString FromStd(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// A verification leaves its record however it ends, once it has begun.
Verification::Verification(session::Conversation &conversation, Technician &technician, VerificationPlan plan,
                           QObject *parent)
    : Procedure(conversation, technician, parent), m_plan(std::move(plan)),
      m_record(m_end.record.emplace())
{
    m_record.command = QStringLiteral("verify");
    m_record.accuracyClass = FromStd(ClassName(m_plan.accuracyClass));
    m_record.stage = FromStd(StageName(m_plan.stage));
}

Task<> Verification::run()
{
    m_record.started = QDateTime::currentDateTimeUtc();
    co_await checkScale();
    // The indications are weights: the controller shows them only in weight mode.
    co_await m_conversation.send(protocol::command::kWeightMode);
    co_await zeroAndDiscrimination();
    co_await loadSeries();
    if (m_plan.eccentricity)
        co_await eccentricity();
    if (m_plan.repeatability)
        co_await repeatability();
    const QString failed = verdict();
    if (!failed.isEmpty()) {
        throw Failure(FailureKind::Refused, QStringLiteral("the scale fails class %1 %2 verification: %3")
                                                .arg(m_record.accuracyClass, m_record.stage, failed));
    }
}

Task<> Verification::checkScale()
{
    m_scale = co_await m_conversation.requestParameters();
    m_technician.parametersRead(m_scale, ParametersStep::AsFound);
    // Verifying writes nothing: what was found is what is left.
    m_record.asFound = m_scale;
    m_record.asLeft = m_scale;
    const std::int32_t n = m_scale.divisions;
    const std::int32_t e = m_scale.scaleDivision;
    if (const auto refusal = RefuseForClass(m_plan.accuracyClass, n, e))
        throw Failure(FailureKind::Refused, *refusal + " by the controller (nothing was asked)");
    m_loads = m_plan.loads;
    for (const std::int64_t load : m_loads) {
        if (const auto refusal = RefuseTestLoad(load, n, e))
            throw Failure(FailureKind::Refused, *refusal + " (nothing was asked)");
    }
    if (m_loads.empty())
        m_loads = DefaultLoadPlan(m_plan.accuracyClass, n, e);
    std::sort(m_loads.begin(), m_loads.end());
    m_loads.erase(std::unique(m_loads.begin(), m_loads.end()), m_loads.end());

    VerificationPlanned planned{m_record.accuracyClass, m_record.stage, n, e, m_loads, std::nullopt, std::nullopt};
    if (m_plan.eccentricity)
        planned.eccentricity = {{EccentricityLoad(*m_plan.eccentricity, n, e),
                                 EccentricityPositions(*m_plan.eccentricity)}};
    if (m_plan.repeatability)
        planned.repeatability = {{RepeatabilityLoad(n, e), *m_plan.repeatability}};
    m_technician.verificationPlanned(planned);
}

Question Verification::numbered(Question question)
{
    question.text = QStringLiteral("%1. %2, then press Enter.").arg(++m_step).arg(question.instruction);
    return question;
}

Task<std::int64_t> Verification::measure(Question question, QString step)
{
    co_await ask(numbered(question));
    const link::Reading reading =
        co_await stableReading(protocol::ReadingKind::Weight, m_conversation.now(), m_plan.stable);
    m_record.readings.push_back(take(reading, step));
    co_return reading.value;
}

const VerificationRow &Verification::addRow(const QString &test, std::optional<int> position, std::int64_t load,
                                            std::int64_t indication)
{
    const std::int32_t e = m_scale.scaleDivision;
    VerificationRow row;
    row.test = test;
    row.position = position;
    row.load = load;
    row.indication = indication;
    row.error = static_cast<double>(indication - load);
    row.errorE = e > 0 ? row.error / e : row.error;
    row.limitE = PermissibleErrorE(m_plan.accuracyClass, m_plan.stage, load, e);
    row.pass = e > 0 && WithinLimit(indication - load, row.limitE, e);
    m_record.table.push_back(row);
    m_technician.rowJudged(row);
    return m_record.table.back();
}

void Verification::addOutcome(const QString &test, const QString &detail, bool pass)
{
    m_record.outcomes.push_back({test, detail, pass});
    m_technician.outcomeJudged(m_record.outcomes.back());
}

// The zero first, as every error is read from it; then 1.4 e on the empty platform must move the
// indication, or the scale cannot tell loads a division apart.
Task<> Verification::zeroAndDiscrimination()
{
    // Each question is named before its co_await: GCC 12 destroys a braced temporary there twice.
    const Question empty{.instruction = QStringLiteral("Zero: empty the platform"), .load = 0};
    const std::int64_t zero = co_await measure(empty, QStringLiteral("zero"));
    addRow(QStringLiteral("zero"), std::nullopt, 0, zero);
    // 1.4 e in grams, e being whole grams: "1.4 g", "7 g".
    const QString added = DecimalText(1.4 * m_scale.scaleDivision) + QStringLiteral(" g");
    const Question small{.instruction = QStringLiteral("Discrimination: put %1 (1.4 e) on the empty platform").arg(added)};
    const std::int64_t shown = co_await measure(small, QStringLiteral("discrimination"));
    addOutcome(QStringLiteral("discrimination"),
               QStringLiteral("%1 added to the empty platform: the indication went from %2 to %3")
                   .arg(added, Grams(zero), Grams(shown)),
               shown != zero);
}

// Up to Max, then down through the same loads to the empty platform: a scale with hysteresis
// reads differently on the way down.
Task<> Verification::loadSeries()
{
    for (const std::int64_t load : m_loads) {
        const Question up{.instruction = QStringLiteral("Increasing: load the platform with %1 in all").arg(Grams(load)),
                          .load = load};
        const std::int64_t shown = co_await measure(up, QStringLiteral("increasing %1").arg(Grams(load)));
        addRow(QStringLiteral("increasing"), std::nullopt, load, shown);
    }
    std::vector<std::int64_t> down(m_loads.rbegin() + 1, m_loads.rend());
    if (down.empty() || down.back() != 0)
        down.push_back(0);
    for (const std::int64_t load : down) {
        const QString question =
            load == 0 ? QStringLiteral("Decreasing: empty the platform")
                      : QStringLiteral("Decreasing: unload the platform to %1 in all").arg(Grams(load));
        const Question down{.instruction = question, .load = load};
        const std::int64_t shown = co_await measure(down, QStringLiteral("decreasing %1").arg(Grams(load)));
        addRow(QStringLiteral("decreasing"), std::nullopt, load, shown);
    }
}

Task<> Verification::eccentricity()
{
    const int supports = *m_plan.eccentricity;
    const std::int64_t load = EccentricityLoad(supports, m_scale.divisions, m_scale.scaleDivision);
    const int positions = EccentricityPositions(supports);
    const QString where = positions == 4 ? QStringLiteral("quarter") : QStringLiteral("support");
    bool pass = true;
    VerificationRow worst;
    for (int position = 1; position <= positions; ++position) {
        const Question placed{.instruction = QStringLiteral("Eccentricity: put %1 on %2 %3 of the platform alone")
                                                 .arg(Grams(load), where)
                                                 .arg(position),
                              .load = load,
                              .position = position,
                              .positions = positions};
        const std::int64_t shown =
            co_await measure(placed, QStringLiteral("eccentricity %1 %2").arg(where).arg(position));
        const VerificationRow &row = addRow(QStringLiteral("eccentricity"), position, load, shown);
        pass = pass && row.pass;
        if (position == 1 || std::abs(row.errorE) > std::abs(worst.errorE))
            worst = row;
    }
    addOutcome(QStringLiteral("eccentricity"),
               QStringLiteral("largest error %1 e at %2 %3, limit %4 e")
                   .arg(DecimalText(worst.errorE), where)
                   .arg(*worst.position)
                   .arg(DecimalText(worst.limitE)),
               pass);
}

// The spread of the runs may not exceed the in-service limit at that load, whatever the stage.
Task<> Verification::repeatability()
{
    const int runs = *m_plan.repeatability;
    const std::int64_t load = RepeatabilityLoad(m_scale.divisions, m_scale.scaleDivision);
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    for (int run = 1; run <= runs; ++run) {
        const QString question =
            run == 1 ? QStringLiteral("Repeatability, run 1 of %1: put %2 on the middle of the platform, "
                                      "nothing else on it")
                           .arg(runs)
                           .arg(Grams(load))
                     : QStringLiteral("Repeatability, run %1 of %2: take the %3 off and put it back on the "
                                      "middle")
                           .arg(run)
                           .arg(runs)
                           .arg(Grams(load));
        const Question again{.instruction = question, .load = load};
        const std::int64_t shown = co_await measure(again, QStringLiteral("repeatability run %1").arg(run));
        addRow(QStringLiteral("repeatability"), run, load, shown);
        lowest = run == 1 ? shown : std::min(lowest, shown);
        highest = run == 1 ? shown : std::max(highest, shown);
    }
    const std::int32_t e = m_scale.scaleDivision;
    const double limit = PermissibleErrorE(m_plan.accuracyClass, VerificationStage::InService, load, e);
    const std::int64_t spread = highest - lowest;
    addOutcome(QStringLiteral("repeatability"),
               QStringLiteral("spread %1 (%2 e) over %3 runs of %4, limit %5 e (in service)")
                   .arg(Grams(spread), DecimalText(e > 0 ? static_cast<double>(spread) / e : 0))
                   .arg(runs)
                   .arg(Grams(load), DecimalText(limit)),
               e > 0 && WithinLimit(spread, limit, e));
}

QString Verification::verdict()
{
    QStringList failed;
    for (const VerificationRow &row : m_record.table) {
        if (!row.pass) {
            failed << QStringLiteral("%1 %2: error %3 e, limit %4 e")
                          .arg(RowLabel(row), Grams(row.load), DecimalText(row.errorE), DecimalText(row.limitE));
        }
    }
    for (const TestOutcome &outcome : m_record.outcomes) {
        if (!outcome.pass)
            failed << outcome.test + QStringLiteral(": ") + outcome.detail;
    }
    const bool pass = failed.isEmpty();
    m_record.verdict = records::Verdict(pass ? records::RunEnd::Pass : records::RunEnd::Fail);
    m_technician.verdict({pass, m_record.accuracyClass, m_record.stage, m_record.readings.size(), failed});
    return failed.join(QStringLiteral("; "));
}

} // namespace tarvik::procedures
