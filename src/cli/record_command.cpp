#include "cli/record_command.h"

#include "cli/command_output.h"
#include "cli/exit_status.h"
#include "cli/named_file.h"
#include "records/calibration_record.h"
#include "settings/file_content.h"

#include <filesystem>
#include <system_error>

namespace tarvik::cli {

using settings::CreateNewFile;
using settings::CreateOutcome;
using settings::IsMissingFile;
using settings::ReplaceFileContent;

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

// What stands at the report's name, not followed; nothing for a name that is free or a regular
// file (which the new report replaces whole), else why it is left alone.
std::optional<QString> ReportTargetRefusal(const QString &pdf)
{
    std::error_code error;
    const std::filesystem::file_type type =
        std::filesystem::symlink_status(std::filesystem::path(pdf.toStdU16String()), error).type();
    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular)
        return std::nullopt;
    return FileKindText(type).value_or(QStringLiteral("not a regular file"));
}

// A new name is created; a regular file is replaced by renaming the new one over it, so neither
// writes through anything that was put there meanwhile.
void WriteReport(const QString &pdf, const QByteArray &bytes)
{
    const std::string path = pdf.toStdString();
    const std::string_view content(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::string why;
    if (IsMissingFile(path)) {
        switch (CreateNewFile(path, content, &why)) {
        case CreateOutcome::Created: return;
        case CreateOutcome::Exists: why = "something was put there while the report was rendered"; break;
        case CreateOutcome::Failed: break;
        }
    } else if (ReplaceFileContent(path, content)) {
        return;
    } else {
        why = "it cannot be replaced";
    }
    throw CommandFailure(ExitStatus::RecordFailed,
                         QStringLiteral("cannot write the report %1: %2").arg(pdf, QString::fromStdString(why))
                             .toStdString());
}

} // namespace

PortWork StartRecord(CommandContext &context)
{
    const QString &file = context.arguments.file;
    const QByteArray json = ReadNamedFile(file, context.userId);
    records::CalibrationRecord record;
    try {
        record = records::ParseRecord(json);
    } catch (const records::RecordError &error) {
        Refuse(file, QString::fromStdString(error.what()));
    }
    const QString pdf = ReportFile(file);
    if (!context.renderReport)
        Refuse(file, QStringLiteral("this build of tarvik-cli renders no reports"));
    RefuseUntrustedPath(pdf, context.userId);
    if (const std::optional<QString> what = ReportTargetRefusal(pdf))
        Refuse(pdf, QStringLiteral("it is %1, which is neither followed nor replaced by the report: remove it "
                                   "or move the record")
                        .arg(*what));
    const records::RenderedReport report = context.renderReport(record);
    if (!report.error.isEmpty())
        throw CommandFailure(ExitStatus::RecordFailed,
                             (pdf + QStringLiteral(": cannot render the report: ") + report.error).toStdString());
    WriteReport(pdf, report.pdf);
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
