#include "controller_commands.h"

#include "backup_file.h"
#include "controller_writes.h"
#include "exit_status.h"
#include "protocol/commands.h"
#include "protocol/reply_text.h"
#include "reading_text.h"
#include "settings/file_content.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvik::cli {

namespace {

QString FromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

void ShowParameters(ConsoleOutput &console, const ScaleParameters &parameters)
{
    for (const std::string &line : ParameterLogLines(parameters))
        console.line(FromStd(line));
}

// A send restarts the poll timer, so the first poll after a command leaves a full interval later;
// a reading before that answers a poll sent before the command. The margin allows for a coarse
// timer firing a little early.
ControllerConversation::TimePoint FirstPollAfterSend()
{
    return ControllerConversation::now() + std::chrono::milliseconds(CommandChannel::kPollIntervalMs * 3 / 4);
}

void SwitchMode(CommandContext &context, std::string_view command, ReadingKind kind)
{
    context.conversation.send(command);
    const Reading reading = context.conversation.nextReading(FirstPollAfterSend(), kind);
    context.console.line(QStringLiteral("%1 mode: %2").arg(KindText(kind), ReadingLine(reading)));
}

void Restore(CommandContext &context, const Backup &backup)
{
    const CliArguments &arguments = context.arguments;
    // The controller never reports these two, so they cannot come from a backup it made.
    QString source = QStringLiteral("the window's starting values");
    int decimalPoint = 0;
    int adcShift = 1;
    if (backup.decimalPoint || backup.adcShift) {
        source = QStringLiteral("the backup file");
        decimalPoint = backup.decimalPoint.value_or(decimalPoint);
        adcShift = backup.adcShift.value_or(adcShift);
    }
    if (arguments.decimalPoint || arguments.adcShift) {
        source = QStringLiteral("the options");
        decimalPoint = arguments.decimalPoint.value_or(decimalPoint);
        adcShift = arguments.adcShift.value_or(adcShift);
    }
    const ScaleParameters &p = backup.parameters;
    // Both checks before either frame, so a refused value leaves the controller untouched.
    const Bytes parameters = Passed(CheckParameters({p.divisions, p.scaleDivision, decimalPoint, adcShift}));
    const Bytes calibration = Passed(CheckCalibration(p.swing, p.adcZero));
    context.console.line(
        QStringLiteral("Decimal point %1 and ADC shift %2, from %3 (a backup cannot hold them).")
            .arg(decimalPoint)
            .arg(adcShift)
            .arg(source));
    context.conversation.send(FrameBytes(parameters));
    context.conversation.send(FrameBytes(calibration));
    VerifyReadBack(context.conversation, context.console, {p.divisions, p.scaleDivision, p.adcZero, p.swing});
    context.console.line(QStringLiteral("Verified: the controller holds what was written."));
}

} // namespace

void RunRead(CommandContext &context)
{
    auto seen = ControllerConversation::now();
    for (int i = 0; i < context.arguments.count; ++i) {
        const Reading reading = context.conversation.nextReading(seen);
        seen = reading.at;
        context.console.line(context.arguments.json ? ReadingJson(reading, QDateTime::currentDateTimeUtc())
                                                    : ReadingLine(reading));
    }
}

void RunWatch(CommandContext &context)
{
    const auto started = ControllerConversation::now();
    const StabilityRule &rule = context.arguments.stability;
    try {
        context.conversation.watch([&](const Reading &reading) {
            const std::optional<Spread> spread = context.conversation.session().spread(rule.window);
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(reading.at - started);
            context.console.live(WatchLine(reading, spread, rule, Judge(rule, spread, since)));
        });
    } catch (const CommandFailure &failure) {
        // Interrupting is how a watch ends.
        if (failure.status() != ExitStatus::Interrupted)
            throw;
        context.console.endLive();
    }
}

void RunWeightMode(CommandContext &context)
{
    SwitchMode(context, command::kWeightMode, ReadingKind::Weight);
}

void RunAdcMode(CommandContext &context)
{
    SwitchMode(context, command::kAdcMode, ReadingKind::Adc);
}

void RunZero(CommandContext &context)
{
    context.conversation.send(command::kZero);
    const Reading reading = context.conversation.nextReading(FirstPollAfterSend());
    context.console.line(ReadingLine(reading));
    if (reading.kind == ReadingKind::Adc)
        context.console.line(QStringLiteral(
            "The controller is in ADC mode, where zeroing has no effect: use weight-mode first."));
}

void RunCounter(CommandContext &context)
{
    context.console.line(FromStd(CounterLogLine(context.conversation.requestCount())));
}

void RunParameters(CommandContext &context)
{
    const ScaleParameters parameters = context.conversation.requestParameters();
    if (!context.arguments.json) {
        ShowParameters(context.console, parameters);
        return;
    }
    const QJsonObject object{
        {QStringLiteral("divisions"), parameters.divisions},
        {QStringLiteral("scaleDivision"), parameters.scaleDivision},
        {QStringLiteral("adcZero"), parameters.adcZero},
        {QStringLiteral("swing"), parameters.swing},
    };
    context.console.line(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void RunWriteParameters(CommandContext &context)
{
    const CliArguments &arguments = context.arguments;
    const Bytes frame =
        Passed(CheckParameters({*arguments.divisions, *arguments.scaleDivision,
                                arguments.decimalPoint.value_or(0), arguments.adcShift.value_or(1)}));
    context.conversation.send(FrameBytes(frame));
    VerifyReadBack(context.conversation, context.console,
                   {*arguments.divisions, *arguments.scaleDivision, std::nullopt, std::nullopt});
    context.console.line(QStringLiteral("Verified: the controller holds what was written."));
}

void RunBackup(CommandContext &context)
{
    const QString &file = context.arguments.file;
    Backup backup;
    backup.parameters = context.conversation.requestParameters();
    backup.time = QDateTime::currentDateTimeUtc();
    backup.port = context.line.portName;
    backup.tool = QStringLiteral("tarvik-cli ") + context.toolVersion;
    ShowParameters(context.console, backup.parameters);
    const QByteArray json = BackupJson(backup);
    if (!ReplaceFileContent(file.toStdString(), std::string_view(json.constData(), json.size())))
        throw CommandFailure(ExitStatus::BadUsage, ("cannot write " + file).toStdString());
    context.console.line(
        QStringLiteral("Saved to %1 (the decimal point and the ADC shift are not reported by the "
                       "controller and are not in it).")
            .arg(file));
}

PortWork StartRestore(CommandContext &context)
{
    const QString &file = context.arguments.file;
    const std::optional<std::string> content = ReadFileContent(file.toStdString());
    if (!content)
        throw CommandFailure(ExitStatus::BadUsage, ("cannot read " + file).toStdString());
    const Backup backup = ParseBackup(QByteArray::fromStdString(*content));
    return [&context, backup] { Restore(context, backup); };
}

} // namespace tarvik::cli
