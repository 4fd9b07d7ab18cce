#include "cli/backup_target.h"

#include "cli/exit_status.h"
#include "cli/named_file.h"

#include <filesystem>
#include <system_error>

namespace tarvik::cli {

namespace {

std::filesystem::path FileSystemPath(const QString &file)
{
    return std::filesystem::path(file.toStdU16String());
}

} // namespace

void CheckBackupTarget(const QString &file, unsigned userId)
{
    if (file == QStringLiteral("-"))
        return;
    RefuseUntrustedPath(file, userId);
    std::error_code error;
    // Not followed: the new file is renamed over a link, never written through it.
    const std::filesystem::file_status status = std::filesystem::symlink_status(FileSystemPath(file), error);
    if (status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::regular ||
        status.type() == std::filesystem::file_type::symlink)
        return;
    if (error && status.type() == std::filesystem::file_type::none) {
        throw CommandFailure(
            ExitStatus::BadUsage,
            (QStringLiteral("cannot write %1: %2").arg(file, QString::fromStdString(error.message())))
                .toStdString());
    }
    throw CommandFailure(
        ExitStatus::BadUsage,
        QStringLiteral("cannot write %1: it is %2, and a backup is written only to a regular "
                       "file or to standard output (\"-\")")
            .arg(file, FileKindText(status.type()).value_or(QStringLiteral("not a regular file")))
            .toStdString());
}

QByteArray ReadBackupFile(const QString &file, unsigned userId)
{
    return ReadNamedFile(file, userId);
}

records::Backup ReadBackup(const QString &file, unsigned userId)
{
    const QByteArray json = ReadBackupFile(file, userId);
    try {
        return records::ParseBackup(json);
    } catch (const records::BackupError &error) {
        // A file that cannot be used as given: bad usage, before the port is opened.
        throw CommandFailure(ExitStatus::BadUsage, error.what());
    }
}

} // namespace tarvik::cli
