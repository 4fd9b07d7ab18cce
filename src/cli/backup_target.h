#pragma once
// The files "backup" writes and "restore" reads, as the command line names them: where a backup may
// be written, and a backup read and parsed, each refused as bad usage. The format itself is
// records/backup_file.h's.

#include "records/backup_file.h"
#include "settings/path_trust.h"

#include <QByteArray>
#include <QString>

namespace tarvik::cli {

// Where "backup FILE" may write: "-" (standard output), a path where nothing stands yet, a regular
// file or a symbolic link, which is then replaced whole by the new file (a link is never written
// through: what it points to stays as it is). Throws CommandFailure (bad usage) for anything else,
// naming what stands there (a named pipe, a device, a folder), so that no such thing is ever
// replaced by a file; likewise, for root (userId 0), for a path someone else could steer.
void CheckBackupTarget(const QString &file, unsigned userId = settings::EffectiveUserId());

// The content of a backup file; CommandFailure (bad usage) "cannot read FILE: " and the cause (no
// such file, permission denied, not a regular file but a ..., larger than the read limit, a path
// root may not trust).
QByteArray ReadBackupFile(const QString &file, unsigned userId = settings::EffectiveUserId());

// The backup a file holds, for "restore"; CommandFailure (bad usage) when it cannot be read, or
// with the BackupError's message when it holds no usable backup.
records::Backup ReadBackup(const QString &file, unsigned userId = settings::EffectiveUserId());

} // namespace tarvik::cli
