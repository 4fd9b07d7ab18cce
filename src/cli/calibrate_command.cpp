#include "calibrate_command.h"

#include "calibration/calibration_checks.h"
#include "calibration/calibration_steps.h"
#include "controller_writes.h"
#include "exit_status.h"
#include "protocol/commands.h"
#include "protocol/core_error.h"
#include "reading_text.h"
#include "verification.h"

namespace tarvik::cli {

namespace {

// Every refusal comes before the first frame is sent.
constexpr std::string_view kNothingWritten = " (nothing was written)";

} // namespace

CalibrateCommand::CalibrateCommand(CommandContext &context)
    : m_conversation(context.conversation), m_console(context.console), m_arguments(context.arguments),
      m_weight(*context.arguments.weight)
{
}

void CalibrateCommand::show(const QString &text)
{
    m_console.line(text);
}

Reading CalibrateCommand::stableReading(ReadingKind kind, ControllerConversation::TimePoint changedAt)
{
    const StabilityRule &rule = m_arguments.stability;
    show(QStringLiteral("Waiting for a stable %1 reading (spread of the last %2 s within %3, at least %4 "
                        "readings)...")
             .arg(KindText(kind))
             .arg(static_cast<double>(rule.window.count()) / 1000.0)
             .arg(rule.maxSpread)
             .arg(rule.minReadings));
    return m_conversation.waitStable(kind, rule, changedAt,
                                     std::chrono::seconds(m_arguments.stableTimeoutSeconds));
}

Reading CalibrateCommand::stableAdcReading(ControllerConversation::TimePoint changedAt)
{
    const Reading reading = stableReading(ReadingKind::Adc, changedAt);
    if (const auto refusal = RefuseReading({reading.kind == ReadingKind::Weight, true}))
        Refuse(*refusal, kNothingWritten);
    return reading;
}

void CalibrateCommand::run()
{
    const Parameters parameters = chooseParameters();
    checkWeight(parameters.scaleDivision);
    const std::int32_t zero = captureZero();
    const std::int32_t swing = computeSwing(parameters, zero);
    write(parameters, zero, swing);
    verifyWeight(parameters.scaleDivision);
}

// Given, checked as "Save in scale" checks them, and written last; or the controller's own, as
// "load old calibration" would give the window.
CalibrateCommand::Parameters CalibrateCommand::chooseParameters()
{
    if (m_arguments.divisions) {
        const std::int32_t divisions = *m_arguments.divisions;
        const std::int32_t scaleDivision = *m_arguments.scaleDivision;
        return {divisions, scaleDivision,
                Passed(CheckParameters({divisions, scaleDivision, m_arguments.decimalPoint.value_or(0),
                                        m_arguments.adcShift.value_or(1)}),
                       kNothingWritten)};
    }
    const ScaleParameters stored = m_conversation.requestParameters();
    show(QStringLiteral("Using the controller's %1 divisions of %2 g.")
             .arg(stored.divisions)
             .arg(stored.scaleDivision));
    return {stored.divisions, stored.scaleDivision, std::nullopt};
}

// A weight below one scale division (or a scale division of 0) can give no swing: said now, before
// the technician moves any weight.
void CalibrateCommand::checkWeight(std::int32_t scaleDivision)
{
    try {
        CheckCalibrationWeight(m_weight, scaleDivision);
    } catch (const DivisionByZeroError &error) {
        throw CommandFailure(ExitStatus::Refused,
                             std::string(error.what()) +
                                 ": the calibration weight must be at least one scale division");
    }
}

// Zero and swing are ADC counts.
std::int32_t CalibrateCommand::captureZero()
{
    const auto changedAt = ControllerConversation::now();
    m_conversation.send(command::kAdcMode);
    m_conversation.ask(QStringLiteral("1. Empty the platform, then press Enter."),
                       [this](const QString &q) { show(q); });
    const Reading empty = stableAdcReading(std::max(changedAt, ControllerConversation::now()));
    // Readings are 32-bit values of the controller.
    const auto zero = static_cast<std::int32_t>(empty.value);
    show(QStringLiteral("Zero: %1").arg(zero));
    return zero;
}

std::int32_t CalibrateCommand::computeSwing(const Parameters &parameters, std::int32_t zero)
{
    m_conversation.ask(
        QStringLiteral("2. Put %1 g on the platform, then press Enter.").arg(m_arguments.weightText),
        [this](const QString &q) { show(q); });
    const Reading loaded = stableAdcReading(ControllerConversation::now());
    show(QStringLiteral("Reading with the weight on: %1").arg(ValueText(loaded)));
    const std::int32_t swing =
        Passed(ComputeSwing({zero, static_cast<std::int32_t>(loaded.value), parameters.divisions,
                             parameters.scaleDivision, m_weight}),
               kNothingWritten);
    show(QString::fromStdString(SwingLabel(swing)));
    return swing;
}

void CalibrateCommand::write(const Parameters &parameters, std::int32_t zero, std::int32_t computedSwing)
{
    const std::int32_t swing = m_arguments.manualSwing.value_or(computedSwing);
    const Bytes calibration = Passed(CheckCalibration(swing, zero), kNothingWritten);
    if (m_arguments.manualSwing)
        show(QStringLiteral("Manual swing %1 replaces the computed one.").arg(swing));

    WrittenParameters written{std::nullopt, std::nullopt, zero, swing};
    if (parameters.frame) {
        m_conversation.send(FrameBytes(*parameters.frame));
        written.divisions = parameters.divisions;
        written.scaleDivision = parameters.scaleDivision;
    }
    m_conversation.send(FrameBytes(calibration));
    VerifyReadBack(m_conversation, m_console, written);
    show(QStringLiteral("Calibration written and read back."));
}

// The weight is still on: in weight mode the controller should now show it.
void CalibrateCommand::verifyWeight(std::int32_t scaleDivision)
{
    const auto switched = ControllerConversation::now();
    m_conversation.send(command::kWeightMode);
    const Reading check = stableReading(ReadingKind::Weight, switched);
    const WeightVerification verification =
        VerifyWeight(check.value, m_weight, scaleDivision, m_arguments.toleranceDivisions);
    const QString summary =
        QStringLiteral("Verification: %1 g on, weight mode shows %2, %3 scale divisions off")
            .arg(m_weight)
            .arg(ValueText(check))
            .arg(verification.divisionsOff, 0, 'g', 4);
    if (!verification.withinTolerance) {
        throw CommandFailure(
            ExitStatus::Refused,
            (summary + QStringLiteral(" (more than %1 allowed)").arg(m_arguments.toleranceDivisions))
                .toStdString());
    }
    show(summary + QLatin1Char('.'));
}

void RunCalibrate(CommandContext &context)
{
    CalibrateCommand(context).run();
}

} // namespace tarvik::cli
