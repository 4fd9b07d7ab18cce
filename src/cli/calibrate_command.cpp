#include "calibrate_command.h"

#include "calibration/calibration_steps.h"
#include "exit_status.h"
#include "protocol/commands.h"
#include "protocol/core_error.h"
#include "protocol/int_convert.h"
#include "protocol/reply_text.h"
#include "reading_text.h"
#include "verification.h"

namespace tarvik::cli {

namespace {

QByteArray FrameBytes(const Bytes &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
}

[[noreturn]] void Refuse(const std::string &logLine)
{
    throw CommandFailure(ExitStatus::Refused, logLine + " (nothing was written)");
}

} // namespace

CalibrateCommand::CalibrateCommand(ControllerConversation &conversation, ConsoleOutput &console,
                                   const CliArguments &arguments)
    : m_conversation(conversation), m_console(console), m_arguments(arguments)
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

void CalibrateCommand::run()
{
    ControllerSession &session = m_conversation.session();
    const std::string weightText = m_arguments.weight.toStdString();

    // The parameters: given, checked as "Save in scale" checks them, and written last; or the
    // controller's own, as "load old calibration" would give the window.
    std::string divisionsText;
    std::string scaleDivisionText;
    std::optional<Bytes> parametersFrame;
    if (m_arguments.divisions) {
        divisionsText = m_arguments.divisions->toStdString();
        scaleDivisionText = m_arguments.scaleDivision->toStdString();
        const SaveInScaleOutcome outcome =
            SaveInScale({divisionsText, scaleDivisionText, session.isOpen(),
                         m_arguments.decimalPoint.value_or(0), m_arguments.adcShift.value_or(1)});
        if (outcome.logLine)
            Refuse(*outcome.logLine);
        parametersFrame = outcome.frame;
    } else {
        const ScaleParameters stored = m_conversation.requestParameters();
        divisionsText = std::to_string(stored.divisions);
        scaleDivisionText = std::to_string(stored.scaleDivision);
        show(QStringLiteral("Using the controller's %1 divisions of %2 g.")
                 .arg(stored.divisions)
                 .arg(stored.scaleDivision));
    }

    // A weight below one scale division (or a scale division of 0) can give no swing; the swing's
    // own function says so now, with a stand-in reading, before the technician moves any weight.
    try {
        Calculate({weightText, divisionsText, scaleDivisionText, "1", 0, {}, true});
    } catch (const DivisionByZeroError &error) {
        throw CommandFailure(ExitStatus::Refused,
                             std::string(error.what()) +
                                 ": the calibration weight must be at least one scale division");
    }

    // Zero and swing are ADC counts.
    auto changedAt = ControllerConversation::now();
    m_conversation.send(command::kAdcMode);

    m_conversation.ask(QStringLiteral("1. Empty the platform, then press Enter."),
                       [this](const QString &q) { show(q); });
    changedAt = std::max(changedAt, ControllerConversation::now());
    const Reading empty = stableReading(ReadingKind::Adc, changedAt);
    const std::string emptyText = ValueText(empty).toStdString();
    if (const auto refusal = RefuseReading({empty.kind == ReadingKind::Weight, true}))
        Refuse(*refusal);
    const SaveZeroOutcome zero = SaveZero(emptyText);
    if (zero.logLine)
        Refuse(*zero.logLine);
    const std::int32_t zeroValue = *zero.zeroValue;
    show(QStringLiteral("Zero: %1").arg(zeroValue));

    m_conversation.ask(
        QStringLiteral("2. Put %1 g on the platform, then press Enter.").arg(m_arguments.weight),
        [this](const QString &q) { show(q); });
    const Reading loaded = stableReading(ReadingKind::Adc, ControllerConversation::now());
    show(QStringLiteral("Reading with the weight on: %1").arg(ValueText(loaded)));

    const CalculateOutcome calculated = Calculate({weightText,
                                                   divisionsText,
                                                   scaleDivisionText,
                                                   ValueText(loaded).toStdString(),
                                                   zeroValue,
                                                   {loaded.kind == ReadingKind::Weight, true},
                                                   true});
    if (calculated.logLine)
        Refuse(*calculated.logLine);
    if (!calculated.swing)
        Refuse("no swing computed");
    show(QString::fromStdString(calculated.swing->label));

    const SaveCalibrationOutcome calibration =
        SaveCalibration({session.isOpen(), m_arguments.manualSwing.has_value(),
                         m_arguments.manualSwing.value_or(QString()).toStdString(),
                         calculated.swing->swingValue, zeroValue, true});
    if (calibration.logLine)
        Refuse(*calibration.logLine);
    const std::int32_t swing = calibration.swingValue.value_or(calculated.swing->swingValue);
    if (m_arguments.manualSwing)
        show(QStringLiteral("Manual swing %1 replaces the computed one.").arg(swing));

    WrittenParameters written{std::nullopt, std::nullopt, zeroValue, swing};
    if (parametersFrame) {
        m_conversation.send(FrameBytes(*parametersFrame));
        written.divisions = StrToInt(divisionsText);
        written.scaleDivision = StrToInt(scaleDivisionText);
    }
    m_conversation.send(FrameBytes(*calibration.frame));
    const ScaleParameters readBack = m_conversation.requestParameters();
    for (const std::string &line : ParameterLogLines(readBack))
        show(QString::fromStdString(line));
    const QStringList mismatches = ParameterMismatches(written, readBack);
    if (!mismatches.isEmpty()) {
        throw CommandFailure(ExitStatus::Refused,
                             ("read-back differs: " + mismatches.join(QStringLiteral("; "))).toStdString());
    }
    show(QStringLiteral("Calibration written and read back."));

    // The weight is still on: in weight mode the controller should now show it.
    const auto switched = ControllerConversation::now();
    m_conversation.send(command::kWeightMode);
    const Reading check = stableReading(ReadingKind::Weight, switched);
    const std::int32_t weight = StrToInt(weightText);
    const std::int32_t scaleDivision = StrToInt(scaleDivisionText);
    const WeightVerification verification =
        VerifyWeight(check.value, weight, scaleDivision, m_arguments.toleranceDivisions);
    const QString summary =
        QStringLiteral("Verification: %1 g on, weight mode shows %2, %3 scale divisions off")
            .arg(weight)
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

} // namespace tarvik::cli
