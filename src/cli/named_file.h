#pragma once
// The files a command is given by name (a backup to restore, a record, --settings): read without
// waiting, only a regular file of at most kMaxReadFileSize, and, run as root, only along a path no
// one else could steer. Every refusal is bad usage naming the file and why.

#include <QByteArray>
#include <QString>

namespace tarvik::cli {

// CommandFailure (bad usage) "Not using PATH while running as root: it ..." when the user with
// this id (root) could be steered by someone else through the path.
void RefuseUntrustedPath(const QString &path, unsigned userId);

// The file's bytes; CommandFailure (bad usage) "cannot read " + what + ": " and the cause ("no
// such file", "it is a named pipe, not a regular file", "it is larger than 4 MiB", "Permission
// denied"). `what` names the file ("the settings file FILE"; the path when empty).
QByteArray ReadNamedFile(const QString &path, unsigned userId, const QString &what = {});

} // namespace tarvik::cli
