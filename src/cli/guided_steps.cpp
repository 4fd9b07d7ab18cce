#include "guided_steps.h"

#include "reading_text.h"

namespace tarvik::cli {

GuidedSteps::GuidedSteps(ControllerConversation &conversation, CommandOutput &output,
                         const CliArguments &arguments)
    : m_conversation(conversation), m_output(output), m_arguments(arguments)
{
}

void GuidedSteps::ask(const QString &question)
{
    m_conversation.ask(question, [this](const QString &q) {
        m_output.show(q, StepJson(QStringLiteral("question"), {{QStringLiteral("text"), q}}));
    });
}

Reading GuidedSteps::stableReading(ReadingKind kind, ControllerConversation::TimePoint changedAt)
{
    const StabilityRule &rule = m_arguments.stability;
    const double seconds = static_cast<double>(rule.window.count()) / 1000.0;
    m_output.show(
        QStringLiteral("Waiting for a stable %1 reading (spread of the last %2 s within %3, at least %4 "
                       "readings)...")
            .arg(KindText(kind))
            .arg(seconds)
            .arg(rule.maxSpread)
            .arg(rule.minReadings),
        StepJson(QStringLiteral("waiting"),
                 {{QStringLiteral("kind"), KindText(kind).toLower()},
                  {QStringLiteral("window_s"), seconds},
                  {QStringLiteral("max_spread"), static_cast<qint64>(rule.maxSpread)},
                  {QStringLiteral("min_readings"), static_cast<qint64>(rule.minReadings)}}));
    return m_conversation.waitStable(kind, rule, changedAt,
                                     std::chrono::seconds(m_arguments.stableTimeoutSeconds));
}

} // namespace tarvik::cli
