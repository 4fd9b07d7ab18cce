#include "record_command.h"

#include "calibration_record.h"
#include "command_output.h"
#include "exit_status.h"

#include <QFile>
#include <QFileInfo>

namespace tarvik::cli {

namespace {

[[noreturn]] void Refuse(const QString &file, const QString &why)
{
    throw CommandFailure(ExitStatus::BadUsage, (file + QStringLiteral(": ") + why).toStdString());
}

// FILE.json gives FILE.pdf; any other name gets ".pdf" added.
QString ReportFile(const QString &json)
{
    if (json.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        return json.left(json.size() - 5) + QStringLiteral(".pdf");
    return json + QStringLiteral(".pdf");
}

} // namespace

PortWork StartRecord(CommandContext &context)
{
    const QString &file = context.arguments.file;
    QFile input(file);
    if (!QFileInfo(file).isFile() || !input.open(QIODevice::ReadOnly))
        Refuse(file, QStringLiteral("cannot read it: ") +
                         (QFileInfo::exists(file) ? input.errorString() : QStringLiteral("no such file")));
    CalibrationRecord record;
    try {
        record = ParseRecord(input.readAll());
    } catch (const RecordError &error) {
        Refuse(file, QString::fromStdString(error.what()));
    }
    const QString pdf = ReportFile(file);
    if (!context.renderReport)
        Refuse(file, QStringLiteral("this build of tarvik-cli renders no reports"));
    const QString failed = context.renderReport(record, pdf);
    if (!failed.isEmpty())
        Refuse(pdf, QStringLiteral("cannot write the report: ") + failed);
    CommandOutput(context.console, context.arguments.json)
        .show(QStringLiteral("%1: the digest matches; %2 %3, verdict %4. Report: %5")
                  .arg(file, record.command, record.started.toString(Qt::ISODate), record.verdict, pdf),
              StepJson(QStringLiteral("record"), {{QStringLiteral("json"), file},
                                                  {QStringLiteral("pdf"), pdf},
                                                  {QStringLiteral("command"), record.command},
                                                  {QStringLiteral("verdict"), record.verdict},
                                                  {QStringLiteral("digest_matches"), true}}));
    return {};
}

} // namespace tarvik::cli
