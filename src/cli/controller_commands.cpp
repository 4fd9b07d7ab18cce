#include "controller_commands.h"

#include "backup_file.h"
#include "calibration_record.h"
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

CommandOutput Output(CommandContext &context)
{
    return CommandOutput(context.console, context.arguments.json);
}

// "the parameters frame (600 divisions of 5 g, decimal point 2, ADC shift 3)", for a message that
// says what the controller may hold.
QString ParametersFrameText(const ScaleParameterValues &values)
{
    return QStringLiteral("the parameters frame (%1 divisions of %2 g, decimal point %3, ADC shift %4)")
        .arg(values.divisions)
        .arg(values.scaleDivision)
        .arg(values.decimalPoint)
        .arg(values.adcShift);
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
    Output(context).show(QStringLiteral("%1 mode: %2").arg(KindText(kind), ReadingLine(reading)),
                         ReadingFields(reading, {{QStringLiteral("mode"), KindText(kind).toLower()}}));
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
    RefuseOutsideClass(arguments, p.divisions, p.scaleDivision);
    CommandOutput output = Output(context);
    output.show(QStringLiteral("Decimal point %1 and ADC shift %2, from %3 (a backup cannot hold them).")
                    .arg(decimalPoint)
                    .arg(adcShift)
                    .arg(source),
                StepJson(QStringLiteral("restore"), {{QStringLiteral("decimal_point"), decimalPoint},
                                                     {QStringLiteral("adc_shift"), adcShift},
                                                     {QStringLiteral("source"), source}}));
    const QString written =
        ParametersFrameText({p.divisions, p.scaleDivision, decimalPoint, adcShift}) +
        QStringLiteral(" and the calibration frame (swing %1, zero %2)").arg(p.swing).arg(p.adcZero);
    // The record starts once the checks have passed: a refused backup changed and found nothing.
    CalibrationRecord record;
    record.command = QStringLiteral("restore");
    record.started = QDateTime::currentDateTimeUtc();
    record.zero = p.adcZero;
    record.swing = p.swing;
    record.outcomes.push_back(
        {QStringLiteral("restore"),
         QStringLiteral("%1 from %2 (%3, %4); decimal point %5 and ADC shift %6 from %7")
             .arg(written, context.arguments.file, backup.tool, backup.time.toString(Qt::ISODate))
             .arg(decimalPoint)
             .arg(adcShift)
             .arg(source),
         true});
    const auto save = [&context, &record](const QString &verdict, const QString &message) {
        record.verdict = verdict;
        record.message = message;
        record.finished = QDateTime::currentDateTimeUtc();
        if (message.isEmpty())
            SaveRecord(context, record);
        else
            SaveRecordOfFailedRun(context, record);
    };
    try {
        record.asFound = context.conversation.requestParameters();
        context.conversation.send(FrameBytes(parameters));
        context.conversation.send(FrameBytes(calibration));
        VerifyReadBack(context.conversation, output, {p.divisions, p.scaleDivision, p.adcZero, p.swing},
                       &record.asLeft);
    } catch (const CommandFailure &failure) {
        const CommandFailure ended = WithWhatWasWritten(failure, written);
        if (record.asFound) {
            record.outcomes.push_back(
                {QStringLiteral("read-back"), QString::fromStdString(ended.what()), false});
            save(FailureVerdict(ended.status()), QString::fromStdString(ended.what()));
        }
        throw ended;
    }
    record.outcomes.push_back(
        {QStringLiteral("read-back"), QStringLiteral("the controller holds what was written"), true});
    output.show(QStringLiteral("Verified: the controller holds what was written."),
                StepJson(QStringLiteral("result"), {{QStringLiteral("verified"), true}}));
    save(QStringLiteral("pass"), {});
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
            const Steadiness steadiness = Judge(rule, spread, since);
            if (!context.arguments.json) {
                context.console.live(WatchLine(reading, spread, rule, steadiness));
                return;
            }
            QJsonObject object = ReadingObject(reading, QDateTime::currentDateTimeUtc());
            object.insert(QStringLiteral("steadiness"), QLatin1String(SteadinessName(steadiness)));
            if (spread) {
                object.insert(reading.kind == ReadingKind::Adc ? QStringLiteral("spread_counts")
                                                               : QStringLiteral("spread_g"),
                              static_cast<qint64>(spread->range));
                object.insert(QStringLiteral("spread_readings"), static_cast<qint64>(spread->count));
                object.insert(QStringLiteral("spread_window_s"),
                              static_cast<double>(rule.window.count()) / 1000.0);
            }
            Output(context).show({}, object);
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
    // The controller ignores "T1" in ADC mode, so the mode is learnt from a reading first.
    const Reading current = context.conversation.nextReading(ControllerConversation::now());
    if (current.kind == ReadingKind::Adc) {
        throw CommandFailure(ExitStatus::Refused,
                             "the controller is in ADC mode, where it ignores zeroing: nothing was sent "
                             "(tarvik-cli weight-mode switches it)");
    }
    context.conversation.send(command::kZero);
    const Reading reading = context.conversation.nextReading(FirstPollAfterSend());
    Output(context).show(ReadingLine(reading), ReadingFields(reading, {{QStringLiteral("zeroed"), true}}));
}

void RunCounter(CommandContext &context)
{
    const std::int32_t count = context.conversation.requestCount();
    Output(context).show(FromStd(CounterLogLine(count)), {{QStringLiteral("counter"), count}});
}

void RunParameters(CommandContext &context)
{
    Output(context).parameters(context.conversation.requestParameters(), {});
}

void RunWriteParameters(CommandContext &context)
{
    const CliArguments &arguments = context.arguments;
    const ScaleParameterValues values{*arguments.divisions, *arguments.scaleDivision, *arguments.decimalPoint,
                                      *arguments.adcShift};
    const Bytes frame = Passed(CheckParameters(values), " (nothing was written)");
    RefuseOutsideClass(arguments, values.divisions, values.scaleDivision, " (nothing was written)");
    CommandOutput output = Output(context);
    try {
        context.conversation.send(FrameBytes(frame));
        VerifyReadBack(context.conversation, output,
                       {*arguments.divisions, *arguments.scaleDivision, std::nullopt, std::nullopt});
    } catch (const CommandFailure &failure) {
        throw WithWhatWasWritten(failure, ParametersFrameText(values));
    }
    output.show(QStringLiteral("Verified: the controller holds what was written."),
                StepJson(QStringLiteral("result"), {{QStringLiteral("verified"), true}}));
}

PortWork StartBackup(CommandContext &context)
{
    // Before the port is opened: a pipe or a device is refused without touching the controller.
    CheckBackupTarget(context.arguments.file, context.userId);
    return [&context] { RunBackup(context); };
}

void RunBackup(CommandContext &context)
{
    const QString &file = context.arguments.file;
    Backup backup;
    backup.parameters = context.conversation.requestParameters();
    backup.time = QDateTime::currentDateTimeUtc();
    backup.port = context.line.portName;
    backup.tool = QStringLiteral("tarvik-cli ") + context.toolVersion;
    const QByteArray json = BackupJson(backup);
    if (file == QStringLiteral("-")) {
        // Standard output carries the backup alone, so it can be redirected as the file.
        context.console.line(QString::fromUtf8(json).trimmed());
        return;
    }
    CommandOutput output = Output(context);
    if (!output.json())
        output.parameters(backup.parameters, {});
    // Looked at again: something may have been put there while the controller answered.
    CheckBackupTarget(file, context.userId);
    if (!ReplaceFileContent(file.toStdString(), std::string_view(json.constData(), json.size())))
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
    const Backup backup = ParseBackup(ReadBackupFile(file, context.userId));
    PrepareRecordFolder(context);
    return [&context, backup] { Restore(context, backup); };
}

} // namespace tarvik::cli
