#pragma once
// The files a technician names in the assistant's file dialogs, read and written as the command
// line reads and writes the files it is given: a bounded read of a regular file, a backup that
// replaces the old file by a rename and never writes through a link, and for root only a path no
// one else could steer. Each failure comes back as a sentence to show, and nothing is half done.

#include "settings/path_trust.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace tarvik::assistant {

// The file's bytes, or why it was not read ("/x/b.json does not exist").
std::variant<QByteArray, QString> ReadChosenFile(const QString &path,
                                                 unsigned userId = settings::EffectiveUserId());

// Why nothing may be written at `path`: something there that is not a regular file or a symbolic
// link (a folder, a pipe, a device), or, for root, a path someone else could steer. Nothing when a
// backup may replace what stands there.
std::optional<QString> RefuseBackupTarget(const QString &path, unsigned userId = settings::EffectiveUserId());

// True when anything stands at `path`, a dangling link included.
bool SomethingAt(const QString &path);

// Writes a backup's bytes at `path`, replacing what stands there whole (a link there is replaced,
// what it points to is left as it is); why not, when it could not be written.
std::optional<QString> WriteBackupFile(const QString &path, const QByteArray &json,
                                       unsigned userId = settings::EffectiveUserId());

// Why records may not be written into `folder`: a file there, a folder that cannot be made or
// written, or, for root, one whose path someone else could steer. Nothing once it stands ready
// (made when missing), as the command line prepares its record folder.
std::optional<QString> PrepareRecordFolder(const QString &folder,
                                           unsigned userId = settings::EffectiveUserId());

// "backup_20261217T095330Z.json": the parameters' backup read at that time, named as the records
// beside it are.
QString DefaultBackupName(const QDateTime &readAt);

} // namespace tarvik::assistant
