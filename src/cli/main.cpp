// tarvik-cli: the controller work of the window from the command line, on the same session.
// Parses the arguments, builds the link and the session, runs one command and turns its outcome
// into the exit status (exit_status.h: 0 done, 1 refused, 2 bad usage, 3 port or link failure,
// 4 and 5 a failed calibration put back or not, 6 a read-back that differs, 7 the record or the
// log could not be written, 130 interrupted, 141 standard output failed). Every end but SIGKILL
// (on Windows: TerminateProcess) closes the port, which also clears its exclusive mode (TIOCEXCL).
// After SIGKILL the kernel closes the descriptor; the flag lives in the tty, which goes with the
// last close of the device: so a USB adapter nobody else has open is free again, but a
// pseudo-terminal's slave lives on while its master is open (the simulator), as does a serial port
// that is also the system console, so the flag stays and the next run finds the port "already in
// use" until the pty is made anew.

#include "cli/platform/answer_source.h"
#include "cli/cli_arguments.h"
#include "cli/command_registry.h"
#include "cli/command_runner.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/platform/interrupt_watcher.h"
#include "cli/line_choice.h"
#include "link/native_serial_link.h"
#include "report/report_application.h"
#include "report/report_pdf.h"
#include "session/clock.h"
#include "session/conversation.h"
#include "session/recording_link.h"
#include "tarvik_version.h"
#include "cli/traffic_record.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

using namespace tarvik;
using namespace tarvik::cli;

int main(int argc, char *argv[])
{
    // Before Qt starts any thread, so that every thread has the interrupts blocked.
    InterruptWatcher::BlockInterrupts();
    IgnoreBrokenPipeSignal();
    // Qt Gui (on the offscreen platform: no display is ever needed) only for the commands that may
    // render a PDF report, since it triples the start-up time of the others. The command is found
    // on the line as the system passed it; the arguments are parsed properly below.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    const ParseOutcome early = ParseArguments(given);
    const std::unique_ptr<QCoreApplication> application =
        early.arguments && RendersReports(*early.arguments->command)
            ? std::unique_ptr<QCoreApplication>(report::CommandLineApplication(argc, argv))
            : std::make_unique<QCoreApplication>(argc, argv);
    InterruptWatcher interrupts;
    QCoreApplication::setApplicationName(QStringLiteral("tarvik-cli"));
    QCoreApplication::setApplicationVersion(QLatin1String(tarvik::kVersion));
    ConsoleOutput console(stdout, stderr, ShowsLiveLine(stdout));

    const ParseOutcome parsed = ParseArguments(QCoreApplication::arguments().mid(1));
    if (parsed.output) {
        WriteText(stdout, *parsed.output);
        return 0;
    }
    if (parsed.error) {
        console.error(*parsed.error + QStringLiteral(" (tarvik-cli --help lists the commands)"));
        return static_cast<int>(ExitStatus::BadUsage);
    }
    const CliArguments &arguments = *parsed.arguments;

    try {
        const LineTexts line = ChooseLineTexts(arguments.line);
        std::unique_ptr<TrafficRecord> record;
        if (arguments.logFile) {
            record = std::make_unique<TrafficRecord>(*arguments.logFile, line.portName);
            record->note(QStringLiteral("tarvik-cli %1: %2")
                             .arg(QLatin1String(tarvik::kVersion),
                                  QCoreApplication::arguments().mid(1).join(QLatin1Char(' '))));
            // A log that takes not even its first line is refused as one that cannot be opened.
            if (record->failure())
                throw CommandFailure(ExitStatus::BadUsage, record->failure()->toStdString());
        }
        session::SteadyClock clock;
        tarvik::link::NativeSerialLink serialLink;
        session::RecordingLink link(serialLink, clock, record.get());

        tarvik::link::ControllerSession session(link);
        AnswerSource answers(0); // standard input
        session::Conversation conversation(session, link, clock,
                                           std::chrono::milliseconds(arguments.replyTimeoutMs));
        // Ctrl+C or SIGTERM ends the wait in progress and every one after it; what must still be
        // done (weight mode back, the record) is the command's.
        const auto interrupt = [&conversation] {
            conversation.cancel(session::FailureKind::Interrupted, QStringLiteral("interrupted"));
        };
        QObject::connect(&interrupts, &InterruptWatcher::interruptReceived, &conversation, interrupt);
        if (interrupts.interrupted())
            interrupt();
        CommandRunner runner(conversation, answers, console, arguments, line, QLatin1String(tarvik::kVersion),
                             report::RenderReportPdf);
        try {
            // One event loop for the whole run: the command's waits return to it.
            session::Task<> run = runner.run();
            run.start([] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                                     Qt::QueuedConnection); });
            if (!run.done())
                QCoreApplication::exec();
            run.result();
        } catch (const CommandFailure &failure) {
            if (record)
                record->note(QStringLiteral("ended with status %1: %2")
                                 .arg(static_cast<int>(failure.status()))
                                 .arg(QString::fromStdString(failure.what())));
            throw;
        }
        if (record) {
            record->note(QStringLiteral("ended with status 0"));
            // A run that did all it should but whose trace is incomplete did not succeed.
            if (record->failure())
                throw CommandFailure(ExitStatus::RecordFailed, record->failure()->toStdString());
        }
    } catch (const CommandFailure &failure) {
        console.error(QString::fromStdString(failure.what()));
        return static_cast<int>(failure.status());
    }
    return 0;
}
