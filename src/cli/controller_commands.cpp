#include "cli/controller_commands.h"

#include "cli/backup_target.h"
#include "cli/exit_status.h"
#include "cli/procedure_command.h"
#include "procedures/restore.h"
#include "procedures/writes.h"
#include "protocol/commands.h"
#include "protocol/reply_text.h"
#include "cli/reading_text.h"
#include "cli/record_saving.h"
#include "settings/file_content.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvik::cli {

using link::CommandChannel;
using link::Reading;
using link::Spread;
using link::StabilityRule;
using link::Steadiness;
using link::SteadinessName;
using protocol::Bytes;
using protocol::CounterLogLine;
using protocol::ReadingKind;
using protocol::ScaleParameters;
using session::Task;

namespace {

QString FromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

CommandOutput Output(CommandContext &context)
{
    return CommandOutput(context.console, context.arguments.json);
}

// A send restarts the poll timer, so the first poll after a command leaves a full interval later;
// a reading before that answers a poll sent before the command. The margin allows for a coarse
// timer firing a little early.
session::TimePoint FirstPollAfterSend(const session::Conversation &conversation)
{
    return conversation.now() + std::chrono::milliseconds(CommandChannel::kPollIntervalMs * 3 / 4);
}

Task<> SwitchMode(CommandContext &context, std::string_view command, ReadingKind kind)
{
    co_await context.conversation.send(command);
    const Reading reading = co_await context.conversation.nextReading(FirstPollAfterSend(context.conversation), kind);
    Output(context).show(QStringLiteral("%1 mode: %2").arg(KindText(kind), ReadingLine(reading)),
                         ReadingFields(reading, {{QStringLiteral("mode"), KindText(kind).toLower()}}));
}

procedures::RestorePlan RestorePlanOf(const CliArguments &arguments, const records::Backup &backup)
{
    return {backup, arguments.file, arguments.decimalPoint, arguments.adcShift, arguments.accuracyClass};
}

} // namespace

Task<> RunRead(CommandContext &context)
{
    auto seen = context.conversation.now();
    for (int i = 0; i < context.arguments.count; ++i) {
        const Reading reading = co_await context.conversation.nextReading(seen);
        seen = reading.at;
        context.console.line(context.arguments.json ? ReadingJson(reading, QDateTime::currentDateTimeUtc())
                                                    : ReadingLine(reading));
    }
}

Task<> RunWatch(CommandContext &context)
{
    session::Conversation &conversation = context.conversation;
    const auto started = conversation.now();
    const StabilityRule &rule = context.arguments.stability;
    bool interrupted = false;
    try {
        auto seen = started;
        for (;;) {
            const Reading reading = co_await conversation.nextReading(seen);
            seen = reading.at;
            const std::optional<Spread> spread = conversation.session().spread(rule.window);
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(reading.at - started);
            const Steadiness steadiness = Judge(rule, spread, since);
            if (!context.arguments.json) {
                context.console.live(WatchLine(reading, spread, rule, steadiness));
                continue;
            }
            QJsonObject object = ReadingObject(reading, QDateTime::currentDateTimeUtc());
            object.insert(QStringLiteral("steadiness"), QLatin1String(SteadinessName(steadiness)));
            if (spread) {
                object.insert(reading.kind == ReadingKind::Adc ? QStringLiteral("spread_counts")
                                                               : QStringLiteral("spread_g"),
                              static_cast<qint64>(spread->range));
                object.insert(QStringLiteral("spread_readings"), static_cast<qint64>(spread->count));
                object.insert(QStringLiteral("spread_window_s"), static_cast<double>(rule.window.count()) / 1000.0);
            }
            Output(context).show({}, object);
        }
    } catch (const session::Failure &failure) {
        // Interrupting is how a watch ends.
        if (failure.kind() != session::FailureKind::Interrupted)
            throw;
        interrupted = true;
    }
    if (interrupted)
        context.console.endLive();
}

Task<> RunWeightMode(CommandContext &context)
{
    return SwitchMode(context, protocol::command::kWeightMode, ReadingKind::Weight);
}

Task<> RunAdcMode(CommandContext &context)
{
    return SwitchMode(context, protocol::command::kAdcMode, ReadingKind::Adc);
}

Task<> RunZero(CommandContext &context)
{
    // The controller ignores "T1" in ADC mode, so the mode is learnt from a reading first.
    const Reading current = co_await context.conversation.nextReading(context.conversation.now());
    if (current.kind == ReadingKind::Adc) {
        throw CommandFailure(ExitStatus::Refused,
                             "the controller is in ADC mode, where it ignores zeroing: nothing was sent "
                             "(tarvik-cli weight-mode switches it)");
    }
    co_await context.conversation.send(protocol::command::kZero);
    const Reading reading = co_await context.conversation.nextReading(FirstPollAfterSend(context.conversation));
    Output(context).show(ReadingLine(reading), ReadingFields(reading, {{QStringLiteral("zeroed"), true}}));
}

Task<> RunCounter(CommandContext &context)
{
    const std::int32_t count = co_await context.conversation.requestCount();
    Output(context).show(FromStd(CounterLogLine(count)), {{QStringLiteral("counter"), count}});
}

Task<> RunParameters(CommandContext &context)
{
    const ScaleParameters parameters = co_await context.conversation.requestParameters();
    Output(context).parameters(parameters, {});
}

Task<> RunWriteParameters(CommandContext &context)
{
    const CliArguments &arguments = context.arguments;
    const calibration::ScaleParameterValues values{*arguments.divisions, *arguments.scaleDivision,
                                                   *arguments.decimalPoint, *arguments.adcShift};
    const Bytes frame = procedures::Passed(CheckParameters(values), " (nothing was written)");
    procedures::RefuseOutsideClass(arguments.accuracyClass, values.divisions, values.scaleDivision,
                                   " (nothing was written)");
    CommandOutput output = Output(context);
    ConsoleTechnician technician(output, context.answers);
    std::optional<session::Failure> failed;
    try {
        co_await context.conversation.send(procedures::FrameBytes(frame));
        co_await procedures::VerifyReadBack(context.conversation, technician,
                                            {*arguments.divisions, *arguments.scaleDivision, std::nullopt,
                                             std::nullopt});
    } catch (const session::Failure &failure) {
        failed = procedures::WithWhatWasWritten(failure, procedures::ParametersFrameText(values));
    }
    if (failed)
        throw *failed;
    technician.writtenAndReadBack();
}

PortWork StartBackup(CommandContext &context)
{
    // Before the port is opened: a pipe or a device is refused without touching the controller.
    CheckBackupTarget(context.arguments.file, context.userId);
    return [&context] { return RunBackup(context); };
}

Task<> RunBackup(CommandContext &context)
{
    const QString &file = context.arguments.file;
    records::Backup backup;
    backup.parameters = co_await context.conversation.requestParameters();
    backup.time = QDateTime::currentDateTimeUtc();
    backup.port = context.line.portName;
    backup.tool = QStringLiteral("tarvik-cli ") + context.toolVersion;
    const QByteArray json = records::BackupJson(backup);
    if (file == QStringLiteral("-")) {
        // Standard output carries the backup alone, so it can be redirected as the file.
        context.console.line(QString::fromUtf8(json).trimmed());
        co_return;
    }
    CommandOutput output = Output(context);
    if (!output.json())
        output.parameters(backup.parameters, {});
    // Looked at again: something may have been put there while the controller answered.
    CheckBackupTarget(file, context.userId);
    if (!settings::ReplaceFileContent(file.toStdString(), std::string_view(json.constData(), json.size())))
        throw CommandFailure(ExitStatus::BadUsage, ("cannot write " + file).toStdString());
    QJsonObject saved = ParametersJson(backup.parameters);
    saved.insert(QStringLiteral("file"), file);
    output.show(QStringLiteral("Saved to %1 (the decimal point and the ADC shift are not reported by the "
                               "controller and are not in it).")
                    .arg(file),
                StepJson(QStringLiteral("saved"), saved));
}

PortWork StartRestore(CommandContext &context)
{
    const QString &file = context.arguments.file;
    const records::Backup backup = ReadBackup(file, context.userId);
    PrepareRecordFolder(context);
    return ProcedureWork(context, std::make_shared<ProcedureRun<procedures::Restore>>(
                                      context, RestorePlanOf(context.arguments, backup)));
}

} // namespace tarvik::cli
