#include "assistant/chosen_files.h"

#include "settings/file_content.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace tarvik::assistant {

namespace {

std::filesystem::file_status StatusAt(const QString &path, std::error_code &error)
{
    // Not followed: a link is itself what stands there.
    return std::filesystem::symlink_status(std::filesystem::path(path.toStdU16String()), error);
}

QString KindText(std::filesystem::file_type type)
{
    switch (type) {
    case std::filesystem::file_type::directory: return QCoreApplication::translate("ChosenFiles", "a folder");
    case std::filesystem::file_type::fifo: return QCoreApplication::translate("ChosenFiles", "a named pipe");
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: return QCoreApplication::translate("ChosenFiles", "a device");
    case std::filesystem::file_type::socket: return QCoreApplication::translate("ChosenFiles", "a socket");
    default: return QCoreApplication::translate("ChosenFiles", "not a regular file");
    }
}

std::optional<QString> Untrusted(const QString &path, unsigned userId)
{
    if (const std::optional<std::string> reason = settings::UntrustedPathReason(path.toStdString(), userId))
        return QString::fromStdString(settings::UntrustedPathError(path.toStdString(), *reason).what());
    return std::nullopt;
}

} // namespace

std::variant<QByteArray, QString> ReadChosenFile(const QString &path, unsigned userId)
{
    if (const std::optional<QString> untrusted = Untrusted(path, userId))
        return *untrusted;
    const settings::FileRead read = settings::ReadBoundedFile(path.toStdString());
    if (!read.content)
        return QStringLiteral("%1 %2").arg(path,
                                           QString::fromStdString(settings::ReadProblemText(read.problem)));
    return QByteArray::fromStdString(*read.content);
}

std::optional<QString> RefuseBackupTarget(const QString &path, unsigned userId)
{
    if (const std::optional<QString> untrusted = Untrusted(path, userId))
        return untrusted;
    std::error_code error;
    const std::filesystem::file_status status = StatusAt(path, error);
    switch (status.type()) {
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::symlink: return std::nullopt;
    default: break;
    }
    if (error && status.type() == std::filesystem::file_type::none)
        return QCoreApplication::translate("ChosenFiles", "Cannot write %1: %2")
            .arg(path, QString::fromStdString(error.message()));
    return QCoreApplication::translate(
               "ChosenFiles", "Cannot write %1: it is %2, and a backup is written only to a regular file.")
        .arg(path, KindText(status.type()));
}

bool SomethingAt(const QString &path)
{
    std::error_code error;
    const std::filesystem::file_type type = StatusAt(path, error).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

std::optional<QString> WriteBackupFile(const QString &path, const QByteArray &json, unsigned userId)
{
    // Looked at again when written: something may have been put there since it was chosen.
    if (const std::optional<QString> refusal = RefuseBackupTarget(path, userId))
        return refusal;
    if (!settings::ReplaceFileContent(path.toStdString(), std::string_view(json.constData(), json.size())))
        return QCoreApplication::translate("ChosenFiles",
                                           "Cannot write %1: the folder takes no new file there, "
                                           "or the file there may not be replaced.")
            .arg(path);
    return std::nullopt;
}

std::optional<QString> PrepareRecordFolder(const QString &folder, unsigned userId)
{
    if (folder.isEmpty())
        return QCoreApplication::translate("ChosenFiles", "No record folder is chosen.");
    if (const std::optional<QString> untrusted = Untrusted(folder, userId))
        return untrusted;
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return QCoreApplication::translate("ChosenFiles", "%1 is a file, not a folder.").arg(folder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable())
        return QCoreApplication::translate("ChosenFiles",
                                           "%1 cannot be made or written: choose another folder.")
            .arg(folder);
    // Judged again as made: a folder others may write lets them take the records' names first.
    return Untrusted(folder, userId);
}

QString DefaultBackupName(const QDateTime &readAt)
{
    return QStringLiteral("backup_%1.json")
        .arg(readAt.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
}

} // namespace tarvik::assistant
