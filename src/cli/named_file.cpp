#include "cli/named_file.h"

#include "cli/exit_status.h"
#include "settings/file_content.h"
#include "settings/path_trust.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace tarvik::cli {

using settings::FileRead;
using settings::ReadBoundedFile;
using settings::ReadProblem;
using settings::ReadProblemText;
using settings::RequireTrustedPath;
using settings::UntrustedPathError;

namespace {

// What stands at a path that is no regular file; stat() never waits on a pipe.
std::optional<QString> KindOfFile(const QString &path)
{
    std::error_code error;
    return FileKindText(std::filesystem::status(std::filesystem::path(path.toStdU16String()), error).type());
}

QString Cause(const QString &path, ReadProblem problem)
{
    switch (problem) {
    case ReadProblem::Missing: return QStringLiteral("no such file");
    case ReadProblem::NotRegular: {
        const std::optional<QString> kind = KindOfFile(path);
        return kind ? QStringLiteral("it is %1, not a regular file").arg(*kind)
                    : QStringLiteral("it is not a regular file");
    }
    case ReadProblem::TooLarge:
    case ReadProblem::Unreadable: break;
    }
    if (problem == ReadProblem::Unreadable && !QFileInfo(path).isReadable())
        return QStringLiteral("Permission denied");
    return QStringLiteral("it ") + QString::fromStdString(ReadProblemText(problem));
}

} // namespace

std::optional<QString> FileKindText(std::filesystem::file_type type)
{
    switch (type) {
    case std::filesystem::file_type::directory: return QStringLiteral("a folder");
    case std::filesystem::file_type::fifo: return QStringLiteral("a named pipe");
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: return QStringLiteral("a device");
    case std::filesystem::file_type::socket: return QStringLiteral("a socket");
    case std::filesystem::file_type::symlink: return QStringLiteral("a symbolic link");
    default: return std::nullopt;
    }
}

void RefuseUntrustedPath(const QString &path, unsigned userId)
{
    try {
        RequireTrustedPath(path.toStdString(), userId);
    } catch (const UntrustedPathError &error) {
        throw CommandFailure(ExitStatus::BadUsage, error.what());
    }
}

QByteArray ReadNamedFile(const QString &path, unsigned userId, const QString &what)
{
    RefuseUntrustedPath(path, userId);
    const FileRead read = ReadBoundedFile(path.toStdString());
    if (!read.content) {
        throw CommandFailure(ExitStatus::BadUsage, QStringLiteral("cannot read %1: %2")
                                                       .arg(what.isEmpty() ? path : what, Cause(path, read.problem))
                                                       .toStdString());
    }
    return QByteArray::fromStdString(*read.content);
}

} // namespace tarvik::cli
