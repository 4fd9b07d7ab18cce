#include "calibrate_command.h"

#include "calibration/calibration_checks.h"
#include "calibration/calibration_steps.h"
#include "controller_writes.h"
#include "exit_status.h"
#include "metrology/adc_resolution.h"
#include "protocol/commands.h"
#include "protocol/core_error.h"
#include "protocol/frames.h"
#include "reading_text.h"
#include "verification.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace tarvik::cli {

namespace {

// Every refusal comes before the first frame is sent.
constexpr std::string_view kNothingWritten = " (nothing was written)";

QString FromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

QJsonObject ParametersUsed(std::int32_t divisions, std::int32_t scaleDivision, const QString &source)
{
    return StepJson(QStringLiteral("parameters"), {{QStringLiteral("divisions"), divisions},
                                                   {QStringLiteral("scale_division_g"), scaleDivision},
                                                   {QStringLiteral("source"), source}});
}

} // namespace

CalibrateCommand::CalibrateCommand(CommandContext &context)
    : m_context(context), m_conversation(context.conversation),
      m_output(context.console, context.arguments.json),
      m_steps(m_conversation, m_output, context.arguments), m_arguments(context.arguments),
      m_weight(*context.arguments.weight)
{
}

Reading CalibrateCommand::stableAdcReading(ControllerConversation::TimePoint changedAt, const char *what)
{
    const Reading reading = m_steps.stableReading(ReadingKind::Adc, changedAt);
    if (const auto refusal = RefuseReading({reading.kind == ReadingKind::Weight, true}))
        Refuse(*refusal, kNothingWritten);
    if (const auto refusal = RefuseAdcReading(reading.value, what))
        Refuse(*refusal, kNothingWritten);
    return reading;
}

void CalibrateCommand::checkGiven()
{
    if (m_arguments.divisions)
        checkPlan(chooseParameters());
}

void CalibrateCommand::run()
{
    m_record.command = QStringLiteral("calibrate");
    m_record.started = QDateTime::currentDateTimeUtc();
    checkLink();
    m_asFound = m_conversation.requestParameters();
    m_record.asFound = m_asFound;
    try {
        runRecorded();
    } catch (const CommandFailure &failure) {
        saveRecord(FailureVerdict(failure.status()), QString::fromStdString(failure.what()));
        throw;
    } catch (const CoreError &error) {
        saveRecord(FailureVerdict(ExitStatus::Refused), QString::fromStdString(error.what()));
        throw;
    }
    saveRecord(QStringLiteral("pass"), {});
}

void CalibrateCommand::saveRecord(const QString &verdict, const QString &message)
{
    m_record.verdict = verdict;
    m_record.message = message;
    m_record.finished = QDateTime::currentDateTimeUtc();
    if (verdict == QStringLiteral("pass"))
        SaveRecord(m_context, m_record);
    else
        SaveRecordOfFailedRun(m_context, m_record);
}

void CalibrateCommand::runRecorded()
{
    m_output.parameters(m_asFound, QStringLiteral("as_found"));
    const Parameters parameters = chooseParameters();
    if (!m_arguments.divisions)
        checkPlan(parameters);
    try {
        calibrate(parameters);
    } catch (const CommandFailure &failure) {
        // Nothing can be sent over a failed link.
        if (m_inAdcMode && failure.status() != ExitStatus::LinkFailure)
            leaveInWeightMode();
        throw;
    } catch (const CoreError &) {
        if (m_inAdcMode)
            leaveInWeightMode();
        throw;
    }
}

// One answered poll before the first question: a silent controller ends the command now, not
// after a technician has emptied the platform and waited for a stable reading.
void CalibrateCommand::checkLink()
{
    const Reading reading = m_conversation.nextReading(ControllerConversation::now());
    m_record.readings.push_back(RecordReading(reading, QStringLiteral("link check")));
    m_output.show(QStringLiteral("The controller answers: %1.").arg(ReadingLine(reading)),
                  ReadingFields(reading, {{QStringLiteral("step"), QStringLiteral("link")},
                                          {QStringLiteral("kind"), KindText(reading.kind).toLower()}}));
}

// Given, checked as "Save in scale" checks them, and written; or the controller's own, as
// "load old calibration" would give the window.
CalibrateCommand::Parameters CalibrateCommand::chooseParameters()
{
    if (m_arguments.divisions) {
        const std::int32_t divisions = *m_arguments.divisions;
        const std::int32_t scaleDivision = *m_arguments.scaleDivision;
        return {divisions, scaleDivision,
                Passed(CheckParameters(
                           {divisions, scaleDivision, *m_arguments.decimalPoint, *m_arguments.adcShift}),
                       kNothingWritten)};
    }
    m_output.show(QStringLiteral("Using the controller's %1 divisions of %2 g.")
                      .arg(m_asFound.divisions)
                      .arg(m_asFound.scaleDivision),
                  ParametersUsed(m_asFound.divisions, m_asFound.scaleDivision, QStringLiteral("controller")));
    return {m_asFound.divisions, m_asFound.scaleDivision, std::nullopt};
}

// What can only end in a refused or wrong calibration is said now, before any weight is moved.
void CalibrateCommand::checkPlan(const Parameters &parameters)
{
    RefuseOutsideClass(m_arguments, parameters.divisions, parameters.scaleDivision, kNothingWritten);
    if (m_arguments.manualSwing)
        checkCountsPerDivision(parameters, *m_arguments.manualSwing);
    try {
        const auto refusal =
            RefusePlan({m_weight, parameters.divisions, parameters.scaleDivision, m_arguments.manualSwing});
        if (refusal)
            Refuse(*refusal, kNothingWritten);
    } catch (const DivisionByZeroError &error) {
        throw CommandFailure(ExitStatus::Refused,
                             std::string(error.what()) +
                                 ": the calibration weight must be at least one scale division" +
                                 std::string(kNothingWritten));
    }
}

// With --class, a swing too coarse for the class's smallest limit (metrology/adc_resolution.h).
void CalibrateCommand::checkCountsPerDivision(const Parameters &parameters, std::int32_t swing)
{
    if (!m_arguments.accuracyClass)
        return;
    if (const auto refusal = RefuseCountsPerDivision(
            swing, parameters.divisions,
            m_arguments.minimumCountsPerDivision.value_or(kDefaultMinimumCountsPerDivision)))
        Refuse(*refusal + " (--min-counts)", kNothingWritten);
}

void CalibrateCommand::calibrate(const Parameters &parameters)
{
    m_conversation.send(command::kAdcMode);
    m_inAdcMode = true;
    m_steps.ask(QStringLiteral("1. Empty the platform, then press Enter."));
    // Counted from the answer, which comes after the switch: no reading of the old mode is taken.
    const std::int32_t zero = captureZero();
    const std::int32_t swing = computeSwing(parameters, zero);
    writeAndVerify(parameters, zero, swing);
}

// Zero and swing are ADC counts.
std::int32_t CalibrateCommand::captureZero()
{
    const Reading empty = stableAdcReading(ControllerConversation::now(), "zero");
    // Readings are 32-bit values of the controller.
    const auto zero = static_cast<std::int32_t>(empty.value);
    m_record.readings.push_back(RecordReading(empty, QStringLiteral("zero, empty platform")));
    m_record.zero = zero;
    m_output.show(QStringLiteral("Zero: %1").arg(zero),
                  StepJson(QStringLiteral("zero"), {{QStringLiteral("adc_counts"), zero}}));
    return zero;
}

std::int32_t CalibrateCommand::computeSwing(const Parameters &parameters, std::int32_t zero)
{
    m_steps.ask(QStringLiteral("2. Put %1 g on the platform, then press Enter.").arg(m_arguments.weightText));
    const Reading loaded = stableAdcReading(ControllerConversation::now(), "loaded");
    m_record.readings.push_back(RecordReading(loaded, QStringLiteral("span, %1 g on").arg(m_weight)));
    m_output.show(QStringLiteral("Reading with the weight on: %1").arg(ValueText(loaded)),
                  StepJson(QStringLiteral("loaded"),
                           {{QStringLiteral("adc_counts"), static_cast<qint64>(loaded.value)}}));
    if (const auto refusal = RefuseLoadSpan(zero, loaded.value, m_weight, parameters.scaleDivision))
        Refuse(*refusal, kNothingWritten);
    const std::int32_t swing =
        Passed(ComputeSwing({zero, static_cast<std::int32_t>(loaded.value), parameters.divisions,
                             parameters.scaleDivision, m_weight}),
               kNothingWritten);
    m_output.show(FromStd(SwingLabel(swing)),
                  StepJson(QStringLiteral("swing"), {{QStringLiteral("swing_counts"), swing}}));
    return swing;
}

void CalibrateCommand::writeAndVerify(const Parameters &parameters, std::int32_t zero,
                                      std::int32_t computedSwing)
{
    const std::int32_t swing = m_arguments.manualSwing.value_or(computedSwing);
    m_record.swing = swing;
    const Bytes calibration = Passed(CheckCalibration(swing, zero), kNothingWritten);
    checkCountsPerDivision(parameters, swing);
    if (m_arguments.manualSwing) {
        m_output.show(QStringLiteral("Manual swing %1 replaces the computed one.").arg(swing),
                      StepJson(QStringLiteral("manual_swing"), {{QStringLiteral("swing_counts"), swing}}));
    }

    WrittenParameters written{std::nullopt, std::nullopt, zero, swing};
    QString sent;
    try {
        if (parameters.frame) {
            m_conversation.send(FrameBytes(*parameters.frame));
            sent = QStringLiteral("the parameters frame (%1 divisions of %2 g) and ")
                       .arg(parameters.divisions)
                       .arg(parameters.scaleDivision);
            written.divisions = parameters.divisions;
            written.scaleDivision = parameters.scaleDivision;
        }
        m_conversation.send(FrameBytes(calibration));
        sent += QStringLiteral("the calibration frame (swing %1, zero %2)").arg(swing).arg(zero);
        VerifyReadBack(m_conversation, m_output, written, &m_record.asLeft);
        m_output.show(QStringLiteral("Calibration written and read back."),
                      StepJson(QStringLiteral("written"), {{QStringLiteral("swing_counts"), swing},
                                                           {QStringLiteral("adc_zero_counts"), zero}}));
        verifyWeight(parameters.scaleDivision);
    } catch (const CommandFailure &failure) {
        if (failure.status() == ExitStatus::Refused || failure.status() == ExitStatus::ReadBackDiffers)
            restoreAsFound(parameters, failure.what());
        if (failure.status() == ExitStatus::Interrupted && !sent.isEmpty()) {
            throw CommandFailure(
                ExitStatus::Interrupted,
                ("interrupted after " + sent +
                 QStringLiteral(" had been written: the controller holds the new calibration, "
                                "not verified by the weight"))
                    .toStdString());
        }
        throw WithWhatWasWritten(failure, sent);
    }
    m_output.show({}, StepJson(QStringLiteral("result"), {{QStringLiteral("verified"), true}}));
}

// The weight is still on: in weight mode the controller should now show it.
void CalibrateCommand::verifyWeight(std::int32_t scaleDivision)
{
    const auto switched = ControllerConversation::now();
    m_conversation.send(command::kWeightMode);
    const Reading check = m_steps.stableReading(ReadingKind::Weight, switched);
    m_record.readings.push_back(
        RecordReading(check, QStringLiteral("check, %1 g on in weight mode").arg(m_weight)));
    // Only a weight reading shows that "G1" arrived; an end before it sends "G1" again and waits.
    m_inAdcMode = false;
    const WeightVerification verification =
        VerifyWeight(check.value, m_weight, scaleDivision, m_arguments.toleranceDivisions);
    const QString summary =
        QStringLiteral("Verification: %1 g on, weight mode shows %2, %3 scale divisions off")
            .arg(m_weight)
            .arg(ValueText(check))
            .arg(DecimalText(verification.divisionsOff));
    m_record.outcomes.push_back(
        {QStringLiteral("weight check"),
         summary + QStringLiteral(" (%1 allowed)").arg(m_arguments.toleranceDivisions),
         verification.withinTolerance});
    m_output.show(summary + (verification.withinTolerance ? QStringLiteral(".") : QString()),
                  StepJson(QStringLiteral("verification"),
                           {{QStringLiteral("weight_g"), m_weight},
                            {QStringLiteral("shown_weight_g"), static_cast<qint64>(check.value)},
                            {QStringLiteral("divisions_off"), verification.divisionsOff},
                            {QStringLiteral("tolerance_divisions"), m_arguments.toleranceDivisions},
                            {QStringLiteral("within_tolerance"), verification.withinTolerance}}));
    if (!verification.withinTolerance) {
        throw CommandFailure(
            ExitStatus::Refused,
            (summary + QStringLiteral(" (more than %1 allowed)").arg(m_arguments.toleranceDivisions))
                .toStdString());
    }
}

// The as-found words go back as they came, unchecked: they are what the controller held (an
// uncalibrated swing of 0 included). The decimal point and the ADC shift are never reported, so the
// parameters frame carries the ones given.
void CalibrateCommand::restoreAsFound(const Parameters &parameters, const std::string &reason)
{
    const ScaleParameters &p = m_asFound;
    const QString asFound = QStringLiteral("%1 divisions of %2 g, zero %3, swing %4")
                                .arg(p.divisions)
                                .arg(p.scaleDivision)
                                .arg(p.adcZero)
                                .arg(p.swing);
    m_output.show(QStringLiteral("The verification failed: writing back the parameters found before (%1)...")
                      .arg(asFound),
                  StepJson(QStringLiteral("restoring"), ParametersJson(p)));
    WrittenParameters restored{std::nullopt, std::nullopt, p.adcZero, p.swing};
    try {
        if (parameters.frame) {
            m_conversation.send(FrameBytes(BuildParametersFrame(
                p.divisions, p.scaleDivision, *m_arguments.decimalPoint, *m_arguments.adcShift)));
            restored.divisions = p.divisions;
            restored.scaleDivision = p.scaleDivision;
        }
        m_conversation.send(FrameBytes(BuildCalibrationFrame(p.swing, p.adcZero)));
        VerifyReadBack(m_conversation, m_output, restored, &m_record.asLeft);
    } catch (const CommandFailure &failure) {
        throw CommandFailure(ExitStatus::RestoreFailed,
                             reason + "; writing back the parameters found before (" + asFound.toStdString() +
                                 ") failed too: " + failure.what() +
                                 ". The controller may hold the new calibration: check it with tarvik-cli "
                                 "parameters");
    }
    throw CommandFailure(ExitStatus::WrittenRestored, reason + "; the parameters found before (" +
                                                          asFound.toStdString() +
                                                          ") were written back and read back");
}

void CalibrateCommand::leaveInWeightMode()
{
    ControllerSession &session = m_conversation.session();
    if (!session.isOpen())
        return;
    const auto sentAt = ControllerConversation::now();
    try {
        session.send(
            QByteArray(command::kWeightMode.data(), static_cast<qsizetype>(command::kWeightMode.size())));
    } catch (const LinkError &) {
        return;
    }
    m_inAdcMode = false;
    // Waited for without the conversation, which ends every wait on an interrupt: the command is
    // ending anyway, and the port must not close before "G1" has left.
    const auto confirmed = [&] {
        const std::optional<Reading> last = session.lastReading();
        return last && last->at > sentAt && last->kind == ReadingKind::Weight;
    };
    if (!confirmed() && session.isOpen()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(
            &session, &ControllerSession::replyDecoded, &loop,
            [&] {
                if (confirmed())
                    loop.quit();
            },
            Qt::QueuedConnection);
        QObject::connect(&session, &ControllerSession::failed, &loop, &QEventLoop::quit);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(static_cast<int>(m_arguments.replyTimeoutMs));
        loop.exec();
    }
    m_output.show(confirmed()
                      ? QStringLiteral("The controller is back in weight mode.")
                      : QStringLiteral("Weight mode (\"G1\") was sent; no weight reading confirmed it."),
                  StepJson(QStringLiteral("weight_mode"), {{QStringLiteral("confirmed"), confirmed()}}));
}

PortWork StartCalibrate(CommandContext &context)
{
    auto command = std::make_shared<CalibrateCommand>(context);
    command->checkGiven();
    // A record that could not be written would be found missing only at the end.
    PrepareRecordFolder(context);
    return [command] { command->run(); };
}

} // namespace tarvik::cli
