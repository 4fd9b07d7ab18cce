#include "command_runner.h"

#include "command_registry.h"
#include "exit_status.h"
#include "protocol/core_error.h"

namespace tarvik::cli {

CommandRunner::CommandRunner(ControllerConversation &conversation, ConsoleOutput &console,
                             const CliArguments &arguments, const LineTexts &line, const QString &toolVersion,
                             ReportRenderer renderReport)
    : m_conversation(conversation), m_console(console), m_arguments(arguments), m_line(line),
      m_toolVersion(toolVersion), m_renderReport(std::move(renderReport))
{
}

void CommandRunner::run()
{
    CommandContext context{m_conversation, m_console, m_arguments, m_line, m_toolVersion, m_renderReport};
    // Whatever can be refused without the controller is refused before the port is touched.
    const PortWork work = m_arguments.command->start(context);
    if (!work)
        return; // all done without the controller ("record")

    m_conversation.open(m_line);
    try {
        work();
    } catch (const CoreError &error) {
        // "Division by zero" from the swing, shown by the window in its error box.
        throw CommandFailure(ExitStatus::Refused, error.what());
    }
    m_conversation.session().close();
}

} // namespace tarvik::cli
