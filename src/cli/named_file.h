#pragma once
// The files a command is given by name (a backup to restore, a record, --settings): read without
// waiting, only a regular file of at most kMaxReadFileSize, and, run as root, only along a path no
// one else could steer. Every refusal is bad usage naming the file and why.

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>

namespace tarvik::cli {

// "a folder", "a named pipe", "a device", "a socket" or "a symbolic link", for a message about
// what stands where a regular file was wanted; nothing for any other kind.
std::optional<QString> FileKindText(std::filesystem::file_type type);

// CommandFailure (bad usage) "Not using PATH while running as root: it ..." when the user with
// this id (root) could be steered by someone else through the path.
void RefuseUntrustedPath(const QString &path, unsigned userId);

// The file's bytes; CommandFailure (bad usage) "cannot read " + what + ": " and the cause ("no
// such file", "it is a named pipe, not a regular file", "it is larger than 4 MiB", "Permission
// denied"). `what` names the file ("the settings file FILE"; the path when empty).
QByteArray ReadNamedFile(const QString &path, unsigned userId, const QString &what = {});

} // namespace tarvik::cli
