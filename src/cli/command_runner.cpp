#include "cli/command_runner.h"

#include "cli/command_registry.h"
#include "cli/port_opening.h"
#include "protocol/core_error.h"

namespace tarvik::cli {

using session::FailureKind;

ExitStatus StatusOf(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Refused: return ExitStatus::Refused;
    case FailureKind::Unanswered: return ExitStatus::BadUsage;
    case FailureKind::LinkFailure: return ExitStatus::LinkFailure;
    case FailureKind::WrittenRestored: return ExitStatus::WrittenRestored;
    case FailureKind::RestoreFailed: return ExitStatus::RestoreFailed;
    case FailureKind::ReadBackDiffers: return ExitStatus::ReadBackDiffers;
    case FailureKind::LogFailed: return ExitStatus::RecordFailed;
    case FailureKind::Interrupted: return ExitStatus::Interrupted;
    case FailureKind::OutputFailed: return ExitStatus::OutputFailed;
    }
    return ExitStatus::Refused;
}

CommandFailure AsCommandFailure(const session::Failure &failure)
{
    return CommandFailure(StatusOf(failure.kind()), failure.what());
}

CommandRunner::CommandRunner(session::Conversation &conversation, AnswerSource &answers, ConsoleOutput &console,
                             const CliArguments &arguments, const LineTexts &line, const QString &toolVersion,
                             records::ReportRenderer renderReport)
    : m_conversation(conversation), m_answers(answers), m_console(console), m_arguments(arguments),
      m_line(line), m_toolVersion(toolVersion), m_renderReport(std::move(renderReport))
{
}

session::Task<> CommandRunner::run()
{
    try {
        co_await runOnPort();
    } catch (const session::Failure &failure) {
        throw AsCommandFailure(failure);
    } catch (const protocol::CoreError &error) {
        // "Division by zero" from the swing, shown by the window in its error box.
        throw CommandFailure(ExitStatus::Refused, error.what());
    }
}

session::Task<> CommandRunner::runOnPort()
{
    CommandContext context{m_conversation, m_answers, m_console,      m_arguments,
                           m_line,         m_toolVersion, m_renderReport};
    // Whatever can be refused without the controller is refused before the port is touched.
    const PortWork work = m_arguments.command->start(context);
    if (!work)
        co_return; // all done without the controller ("record")

    OpenPort(m_conversation.session(), m_line);
    co_await work();
    m_conversation.session().close();
}

} // namespace tarvik::cli
