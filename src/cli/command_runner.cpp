#include "command_runner.h"

#include "backup_file.h"
#include "calibrate_command.h"
#include "calibration/calibration_steps.h"
#include "exit_status.h"
#include "protocol/commands.h"
#include "protocol/core_error.h"
#include "protocol/int_convert.h"
#include "protocol/reply_text.h"
#include "reading_text.h"
#include "settings/file_content.h"
#include "verification.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvik::cli {

namespace {

QString FromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

QByteArray FrameBytes(const Bytes &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
}

[[noreturn]] void Refuse(const std::string &logLine)
{
    throw CommandFailure(ExitStatus::Refused, logLine);
}

void ShowParameters(ConsoleOutput &console, const ScaleParameters &parameters)
{
    for (const std::string &line : ParameterLogLines(parameters))
        console.line(FromStd(line));
}

// Nothing is written unless the read-back matches everything that was: a mismatch is a failed
// verification.
void VerifyReadBack(ConsoleOutput &console, const WrittenParameters &written, const ScaleParameters &readBack)
{
    ShowParameters(console, readBack);
    const QStringList mismatches = ParameterMismatches(written, readBack);
    if (!mismatches.isEmpty())
        throw CommandFailure(ExitStatus::Refused,
                             ("read-back differs: " + mismatches.join(QStringLiteral("; "))).toStdString());
    console.line(QStringLiteral("Verified: the controller holds what was written."));
}

// A send restarts the poll timer, so the first poll after a command leaves a full interval later;
// a reading before that answers a poll sent before the command. The margin allows for a coarse
// timer firing a little early.
ControllerConversation::TimePoint FirstPollAfterSend()
{
    return ControllerConversation::now() + std::chrono::milliseconds(CommandChannel::kPollIntervalMs * 3 / 4);
}

} // namespace

CommandRunner::CommandRunner(ControllerConversation &conversation, ConsoleOutput &console,
                             const CliArguments &arguments, const LineTexts &line, const QString &toolVersion)
    : m_conversation(conversation), m_console(console), m_arguments(arguments), m_line(line),
      m_toolVersion(toolVersion)
{
}

void CommandRunner::run()
{
    // A backup that cannot be used is refused before the port is touched.
    std::optional<Backup> backupToRestore;
    if (m_arguments.command == Command::Restore) {
        const std::optional<std::string> content = ReadFileContent(m_arguments.file.toStdString());
        if (!content)
            throw CommandFailure(ExitStatus::BadUsage, ("cannot read " + m_arguments.file).toStdString());
        backupToRestore = ParseBackup(QByteArray::fromStdString(*content));
    }

    m_conversation.open(m_line);
    try {
        runCommand(backupToRestore);
    } catch (const CoreError &error) {
        // "Division by zero" from the swing, shown by the window in its error box.
        throw CommandFailure(ExitStatus::Refused, error.what());
    }
    m_conversation.session().close();
}

void CommandRunner::runCommand(const std::optional<Backup> &backupToRestore)
{
    switch (m_arguments.command) {
    case Command::Read: read(); break;
    case Command::Watch: watch(); break;
    case Command::WeightMode: switchMode(command::kWeightMode, ReadingKind::Weight); break;
    case Command::AdcMode: switchMode(command::kAdcMode, ReadingKind::Adc); break;
    case Command::Zero: zero(); break;
    case Command::Counter: counter(); break;
    case Command::Parameters: parameters(); break;
    case Command::WriteParameters: writeParameters(); break;
    case Command::Calibrate: CalibrateCommand(m_conversation, m_console, m_arguments).run(); break;
    case Command::Backup: backup(); break;
    case Command::Restore: restore(*backupToRestore); break;
    }
}

void CommandRunner::read()
{
    auto seen = ControllerConversation::now();
    for (int i = 0; i < m_arguments.count; ++i) {
        const Reading reading = m_conversation.nextReading(seen);
        seen = reading.at;
        m_console.line(m_arguments.json ? ReadingJson(reading, QDateTime::currentDateTimeUtc())
                                        : ReadingLine(reading));
    }
}

void CommandRunner::watch()
{
    const auto started = ControllerConversation::now();
    const StabilityRule &rule = m_arguments.stability;
    try {
        m_conversation.watch([&](const Reading &reading) {
            const std::optional<Spread> spread = m_conversation.session().spread(rule.window);
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(reading.at - started);
            m_console.live(WatchLine(reading, spread, rule, Judge(rule, spread, since)));
        });
    } catch (const CommandFailure &failure) {
        // Interrupting is how a watch ends.
        if (failure.status() != ExitStatus::Interrupted)
            throw;
        m_console.endLive();
    }
}

void CommandRunner::switchMode(std::string_view command, ReadingKind kind)
{
    m_conversation.send(command);
    const Reading reading = m_conversation.nextReading(FirstPollAfterSend(), kind);
    m_console.line(QStringLiteral("%1 mode: %2").arg(KindText(kind), ReadingLine(reading)));
}

void CommandRunner::zero()
{
    m_conversation.send(command::kZero);
    const Reading reading = m_conversation.nextReading(FirstPollAfterSend());
    m_console.line(ReadingLine(reading));
    if (reading.kind == ReadingKind::Adc)
        m_console.line(QStringLiteral(
            "The controller is in ADC mode, where zeroing has no effect: use weight-mode first."));
}

void CommandRunner::counter()
{
    m_console.line(FromStd(CounterLogLine(m_conversation.requestCount())));
}

void CommandRunner::parameters()
{
    const ScaleParameters parameters = m_conversation.requestParameters();
    if (!m_arguments.json) {
        ShowParameters(m_console, parameters);
        return;
    }
    const QJsonObject object{
        {QStringLiteral("divisions"), parameters.divisions},
        {QStringLiteral("scaleDivision"), parameters.scaleDivision},
        {QStringLiteral("adcZero"), parameters.adcZero},
        {QStringLiteral("swing"), parameters.swing},
    };
    m_console.line(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void CommandRunner::writeParameters()
{
    const SaveInScaleOutcome outcome =
        SaveInScale({m_arguments.divisions->toStdString(), m_arguments.scaleDivision->toStdString(),
                     m_conversation.session().isOpen(), m_arguments.decimalPoint.value_or(0),
                     m_arguments.adcShift.value_or(1)});
    if (outcome.logLine)
        Refuse(*outcome.logLine);
    if (!outcome.frame)
        Refuse("nothing to write");
    m_conversation.send(FrameBytes(*outcome.frame));
    VerifyReadBack(m_console,
                   {StrToInt(m_arguments.divisions->toStdString()),
                    StrToInt(m_arguments.scaleDivision->toStdString()), std::nullopt, std::nullopt},
                   m_conversation.requestParameters());
}

void CommandRunner::backup()
{
    Backup backup;
    backup.parameters = m_conversation.requestParameters();
    backup.time = QDateTime::currentDateTimeUtc();
    backup.port = m_line.portName;
    backup.tool = QStringLiteral("tarvik-cli ") + m_toolVersion;
    ShowParameters(m_console, backup.parameters);
    const QByteArray json = BackupJson(backup);
    if (!ReplaceFileContent(m_arguments.file.toStdString(), std::string_view(json.constData(), json.size())))
        throw CommandFailure(ExitStatus::BadUsage, ("cannot write " + m_arguments.file).toStdString());
    m_console.line(QStringLiteral("Saved to %1 (the decimal point and the ADC shift are not reported by the "
                                  "controller and are not in it).")
                       .arg(m_arguments.file));
}

void CommandRunner::restore(const Backup &backup)
{
    // The controller never reports these two, so they cannot come from a backup it made.
    QString source = QStringLiteral("the window's starting values");
    int decimalPoint = 0;
    int adcShift = 1;
    if (backup.decimalPoint || backup.adcShift) {
        source = QStringLiteral("the backup file");
        decimalPoint = backup.decimalPoint.value_or(decimalPoint);
        adcShift = backup.adcShift.value_or(adcShift);
    }
    if (m_arguments.decimalPoint || m_arguments.adcShift) {
        source = QStringLiteral("the options");
        decimalPoint = m_arguments.decimalPoint.value_or(decimalPoint);
        adcShift = m_arguments.adcShift.value_or(adcShift);
    }
    const ScaleParameters &p = backup.parameters;
    // Both checks before either frame, so a refused value leaves the controller untouched.
    const SaveInScaleOutcome parameters =
        SaveInScale({std::to_string(p.divisions), std::to_string(p.scaleDivision),
                     m_conversation.session().isOpen(), decimalPoint, adcShift});
    if (parameters.logLine)
        Refuse(*parameters.logLine);
    const SaveCalibrationOutcome calibration =
        SaveCalibration({m_conversation.session().isOpen(), false, {}, p.swing, p.adcZero});
    if (calibration.logLine)
        Refuse(*calibration.logLine);
    if (!parameters.frame || !calibration.frame)
        Refuse("nothing to write");
    m_console.line(QStringLiteral("Decimal point %1 and ADC shift %2, from %3 (a backup cannot hold them).")
                       .arg(decimalPoint)
                       .arg(adcShift)
                       .arg(source));
    m_conversation.send(FrameBytes(*parameters.frame));
    m_conversation.send(FrameBytes(*calibration.frame));
    VerifyReadBack(m_console, {p.divisions, p.scaleDivision, p.adcZero, p.swing},
                   m_conversation.requestParameters());
}

} // namespace tarvik::cli
