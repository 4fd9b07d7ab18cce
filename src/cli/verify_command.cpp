#include "verify_command.h"

#include "controller_writes.h"
#include "exit_status.h"
#include "metrology/test_loads.h"
#include "protocol/commands.h"
#include "reading_text.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tarvik::cli {

namespace {

QString FromStd(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Grams(std::int64_t grams)
{
    return QStringLiteral("%1 g").arg(grams);
}

// What ended a run that reached no verdict, for the record.
QString EndedBy(ExitStatus status)
{
    switch (status) {
    case ExitStatus::Interrupted: return QStringLiteral("interrupted");
    case ExitStatus::BadUsage: return QStringLiteral("input ended");
    case ExitStatus::LinkFailure: return QStringLiteral("link failed");
    case ExitStatus::OutputFailed: return QStringLiteral("output failed");
    case ExitStatus::RecordFailed: return QStringLiteral("log failed");
    default: return QStringLiteral("refused");
    }
}

// The columns of the table: the test, then the numbers right-aligned.
QString TableLine(const QString &test, const QStringList &cells)
{
    QString line = test.leftJustified(16);
    for (const QString &cell : cells)
        line += cell.rightJustified(9);
    return line;
}

QString RowLabel(const VerificationRow &row)
{
    return row.position ? QStringLiteral("%1 %2").arg(row.test).arg(*row.position) : row.test;
}

} // namespace

VerifyCommand::VerifyCommand(CommandContext &context)
    : m_context(context), m_conversation(context.conversation),
      m_output(context.console, context.arguments.json), m_steps(m_conversation, m_output, context.arguments),
      m_arguments(context.arguments), m_class(*context.arguments.accuracyClass),
      m_stage(context.arguments.stage)
{
    m_record.command = QStringLiteral("verify");
    m_record.port = context.line.portName;
    m_record.accuracyClass = FromStd(ClassName(m_class));
    m_record.stage = FromStd(StageName(m_stage));
}

void VerifyCommand::run()
{
    m_record.started = QDateTime::currentDateTimeUtc();
    try {
        checkScale();
        verify();
    } catch (const CommandFailure &failure) {
        m_record.finished = QDateTime::currentDateTimeUtc();
        m_record.verdict = EndedBy(failure.status());
        SaveRecordOfFailedRun(m_context, m_record);
        throw;
    }
    const QString failed = verdict();
    m_record.finished = QDateTime::currentDateTimeUtc();
    if (failed.isEmpty())
        SaveRecord(m_context, m_record);
    else
        SaveRecordOfFailedRun(m_context, m_record);
    if (!failed.isEmpty()) {
        throw CommandFailure(ExitStatus::Refused,
                             QStringLiteral("the scale fails class %1 %2 verification: %3")
                                 .arg(m_record.accuracyClass, m_record.stage, failed)
                                 .toStdString());
    }
}

void VerifyCommand::checkScale()
{
    m_scale = m_conversation.requestParameters();
    m_output.parameters(m_scale, QStringLiteral("as_found"));
    // Verifying writes nothing: what was found is what is left.
    m_record.asFound = m_scale;
    m_record.asLeft = m_scale;
    const std::int32_t n = m_scale.divisions;
    const std::int32_t e = m_scale.scaleDivision;
    if (const auto refusal = RefuseForClass(m_class, n, e))
        Refuse(*refusal + " by the controller (nothing was asked)");
    m_loads = m_arguments.loads;
    for (const std::int64_t load : m_loads) {
        if (const auto refusal = RefuseTestLoad(load, n, e))
            Refuse(*refusal + " (nothing was asked)");
    }
    if (m_loads.empty())
        m_loads = DefaultLoadPlan(m_class, n, e);
    std::sort(m_loads.begin(), m_loads.end());
    m_loads.erase(std::unique(m_loads.begin(), m_loads.end()), m_loads.end());

    QStringList loads;
    QJsonArray loadsJson;
    for (const std::int64_t load : m_loads) {
        loads << QString::number(load);
        loadsJson.append(static_cast<qint64>(load));
    }
    QString plan = QStringLiteral("Verifying class %1 (%2) on %3 divisions of %4 g, Max %5: zero and "
                                  "discrimination, increasing loads %6 g, decreasing back to zero")
                       .arg(m_record.accuracyClass, m_record.stage)
                       .arg(n)
                       .arg(e)
                       .arg(Grams(static_cast<std::int64_t>(n) * e), loads.join(QStringLiteral(", ")));
    QJsonObject planJson{{QStringLiteral("class"), m_record.accuracyClass},
                         {QStringLiteral("stage"), m_record.stage},
                         {QStringLiteral("max_g"), static_cast<qint64>(n) * e},
                         {QStringLiteral("loads_g"), loadsJson}};
    if (m_arguments.eccentricity) {
        const std::int64_t load = EccentricityLoad(*m_arguments.eccentricity, n, e);
        const int positions = EccentricityPositions(*m_arguments.eccentricity);
        plan += QStringLiteral(", eccentricity %1 at %2 positions").arg(Grams(load)).arg(positions);
        planJson.insert(QStringLiteral("eccentricity_g"), static_cast<qint64>(load));
        planJson.insert(QStringLiteral("eccentricity_positions"), positions);
    }
    if (m_arguments.repeatability) {
        const std::int64_t load = RepeatabilityLoad(n, e);
        plan +=
            QStringLiteral(", repeatability %1 %2 times").arg(Grams(load)).arg(*m_arguments.repeatability);
        planJson.insert(QStringLiteral("repeatability_g"), static_cast<qint64>(load));
        planJson.insert(QStringLiteral("repeatability_runs"), *m_arguments.repeatability);
    }
    m_output.show(plan + QLatin1Char('.'), StepJson(QStringLiteral("plan"), planJson));
}

void VerifyCommand::verify()
{
    // The indications are weights: the controller shows them only in weight mode.
    m_conversation.send(command::kWeightMode);
    zeroAndDiscrimination();
    loadSeries();
    if (m_arguments.eccentricity)
        eccentricity();
    if (m_arguments.repeatability)
        repeatability();
}

QString VerifyCommand::numbered(const QString &question)
{
    return QStringLiteral("%1. %2, then press Enter.").arg(++m_step).arg(question);
}

std::int64_t VerifyCommand::measure(const QString &question, const QString &step)
{
    m_steps.ask(numbered(question));
    const Reading reading = m_steps.stableReading(ReadingKind::Weight, ControllerConversation::now());
    m_record.readings.push_back({QDateTime::currentDateTimeUtc(), step, true, reading.value});
    return reading.value;
}

const VerificationRow &VerifyCommand::addRow(const QString &test, std::optional<int> position,
                                             std::int64_t load, std::int64_t indication)
{
    const std::int32_t e = m_scale.scaleDivision;
    VerificationRow row;
    row.test = test;
    row.position = position;
    row.load = load;
    row.indication = indication;
    row.error = static_cast<double>(indication - load);
    row.errorE = e > 0 ? row.error / e : row.error;
    row.limitE = PermissibleErrorE(m_class, m_stage, load, e);
    row.pass = e > 0 && WithinLimit(indication - load, row.limitE, e);
    m_record.table.push_back(row);

    if (!m_tableShown && !m_output.json()) {
        m_output.show(
            TableLine(QStringLiteral("test"),
                      {QStringLiteral("load g"), QStringLiteral("shows g"), QStringLiteral("error g"),
                       QStringLiteral("error e"), QStringLiteral("limit e"), QStringLiteral("result")}),
            {});
    }
    m_tableShown = true;
    QJsonObject json{{QStringLiteral("test"), test},
                     {QStringLiteral("load_g"), static_cast<qint64>(load)},
                     {QStringLiteral("indication_g"), static_cast<qint64>(indication)},
                     {QStringLiteral("error_g"), row.error},
                     {QStringLiteral("error_e"), row.errorE},
                     {QStringLiteral("limit_e"), row.limitE},
                     {QStringLiteral("pass"), row.pass}};
    if (position)
        json.insert(QStringLiteral("position"), *position);
    m_output.show(
        TableLine(RowLabel(row), {QString::number(load), QString::number(indication), DecimalText(row.error),
                                  DecimalText(row.errorE), DecimalText(row.limitE),
                                  row.pass ? QStringLiteral("pass") : QStringLiteral("FAIL")}),
        StepJson(QStringLiteral("row"), json));
    return m_record.table.back();
}

void VerifyCommand::addOutcome(const QString &test, const QString &detail, bool pass)
{
    m_record.outcomes.push_back({test, detail, pass});
    m_output.show(QStringLiteral("%1: %2: %3")
                      .arg(test, detail, pass ? QStringLiteral("pass") : QStringLiteral("FAIL")),
                  StepJson(QStringLiteral("outcome"), {{QStringLiteral("test"), test},
                                                       {QStringLiteral("detail"), detail},
                                                       {QStringLiteral("pass"), pass}}));
}

// The zero first, as every error is read from it; then 1.4 e on the empty platform must move the
// indication, or the scale cannot tell loads a division apart.
std::int64_t VerifyCommand::zeroAndDiscrimination()
{
    const std::int64_t zero = measure(QStringLiteral("Zero: empty the platform"), QStringLiteral("zero"));
    addRow(QStringLiteral("zero"), std::nullopt, 0, zero);
    // 1.4 e in grams, e being whole grams: "1.4 g", "7 g".
    const QString added = DecimalText(1.4 * m_scale.scaleDivision) + QStringLiteral(" g");
    const std::int64_t shown =
        measure(QStringLiteral("Discrimination: put %1 (1.4 e) on the empty platform").arg(added),
                QStringLiteral("discrimination"));
    addOutcome(QStringLiteral("discrimination"),
               QStringLiteral("%1 added to the empty platform: the indication went from %2 to %3")
                   .arg(added, Grams(zero), Grams(shown)),
               shown != zero);
    return zero;
}

// Up to Max, then down through the same loads to the empty platform: a scale with hysteresis
// reads differently on the way down.
void VerifyCommand::loadSeries()
{
    for (const std::int64_t load : m_loads) {
        const std::int64_t shown =
            measure(QStringLiteral("Increasing: load the platform with %1 in all").arg(Grams(load)),
                    QStringLiteral("increasing %1").arg(Grams(load)));
        addRow(QStringLiteral("increasing"), std::nullopt, load, shown);
    }
    std::vector<std::int64_t> down(m_loads.rbegin() + 1, m_loads.rend());
    if (down.empty() || down.back() != 0)
        down.push_back(0);
    for (const std::int64_t load : down) {
        const QString question =
            load == 0 ? QStringLiteral("Decreasing: empty the platform")
                      : QStringLiteral("Decreasing: unload the platform to %1 in all").arg(Grams(load));
        const std::int64_t shown = measure(question, QStringLiteral("decreasing %1").arg(Grams(load)));
        addRow(QStringLiteral("decreasing"), std::nullopt, load, shown);
    }
}

void VerifyCommand::eccentricity()
{
    const int supports = *m_arguments.eccentricity;
    const std::int64_t load = EccentricityLoad(supports, m_scale.divisions, m_scale.scaleDivision);
    const int positions = EccentricityPositions(supports);
    const QString where = positions == 4 ? QStringLiteral("quarter") : QStringLiteral("support");
    bool pass = true;
    VerificationRow worst;
    for (int position = 1; position <= positions; ++position) {
        const std::int64_t shown =
            measure(QStringLiteral("Eccentricity: put %1 on %2 %3 of the platform alone")
                        .arg(Grams(load), where)
                        .arg(position),
                    QStringLiteral("eccentricity %1 %2").arg(where).arg(position));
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
void VerifyCommand::repeatability()
{
    const int runs = *m_arguments.repeatability;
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
        const std::int64_t shown = measure(question, QStringLiteral("repeatability run %1").arg(run));
        addRow(QStringLiteral("repeatability"), run, load, shown);
        lowest = run == 1 ? shown : std::min(lowest, shown);
        highest = run == 1 ? shown : std::max(highest, shown);
    }
    const std::int32_t e = m_scale.scaleDivision;
    const double limit = PermissibleErrorE(m_class, VerificationStage::InService, load, e);
    const std::int64_t spread = highest - lowest;
    addOutcome(QStringLiteral("repeatability"),
               QStringLiteral("spread %1 (%2 e) over %3 runs of %4, limit %5 e (in service)")
                   .arg(Grams(spread), DecimalText(e > 0 ? static_cast<double>(spread) / e : 0))
                   .arg(runs)
                   .arg(Grams(load), DecimalText(limit)),
               e > 0 && WithinLimit(spread, limit, e));
}

QString VerifyCommand::verdict()
{
    QStringList failed;
    for (const VerificationRow &row : m_record.table) {
        if (!row.pass) {
            failed << QStringLiteral("%1 %2: error %3 e, limit %4 e")
                          .arg(RowLabel(row), Grams(row.load), DecimalText(row.errorE),
                               DecimalText(row.limitE));
        }
    }
    for (const TestOutcome &outcome : m_record.outcomes) {
        if (!outcome.pass)
            failed << outcome.test + QStringLiteral(": ") + outcome.detail;
    }
    const bool pass = failed.isEmpty();
    m_record.verdict = pass ? QStringLiteral("pass") : QStringLiteral("fail");
    const QString line = QStringLiteral("Verdict: %1 (class %2, %3 verification, %4 readings)")
                             .arg(pass ? QStringLiteral("pass") : QStringLiteral("FAIL"),
                                  m_record.accuracyClass, m_record.stage)
                             .arg(m_record.readings.size());
    m_output.show(line, StepJson(QStringLiteral("verdict"),
                                 {{QStringLiteral("verdict"), m_record.verdict},
                                  {QStringLiteral("class"), m_record.accuracyClass},
                                  {QStringLiteral("stage"), m_record.stage},
                                  {QStringLiteral("failed"), QJsonArray::fromStringList(failed)}}));
    return failed.join(QStringLiteral("; "));
}

PortWork StartVerify(CommandContext &context)
{
    auto command = std::make_shared<VerifyCommand>(context);
    return [command] { command->run(); };
}

} // namespace tarvik::cli
