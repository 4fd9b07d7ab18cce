#pragma once
// The backup file: the four parameters the controller reports ("E"), with the time, the port and
// the tool's version, as a small JSON object:
//
//   {
//       "format": "tarvik-setting backup 1",
//       "time": "2026-12-16T21:03:07Z",
//       "port": "/dev/ttyUSB0",
//       "tool": "tarvik-cli 1.4.0",
//       "parameters": { "divisions": 3000, "scaleDivision": 1, "adcZero": 8000, "swing": 15000 }
//   }
//
// The controller never reports the decimal point and the ADC shift, so a backup cannot hold them;
// "decimalPoint" and "adcShift" are read when someone adds them by hand, never written.

#include "protocol/reply_decoder.h"
#include "settings/path_trust.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvik::cli {

struct Backup {
    QDateTime time; // UTC
    QString port;
    QString tool;
    ScaleParameters parameters;
    std::optional<int> decimalPoint; // only from a file edited by hand
    std::optional<int> adcShift;
};

QByteArray BackupJson(const Backup &backup);

// Where "backup FILE" may write: "-" (standard output), a path where nothing stands yet, a regular
// file or a symbolic link, which is then replaced whole by the new file (a link is never written
// through: what it points to stays as it is). Throws CommandFailure (bad usage) for anything else,
// naming what stands there (a named pipe, a device, a folder), so that no such thing is ever
// replaced by a file; likewise, for root (userId 0), for a path someone else could steer.
void CheckBackupTarget(const QString &file, unsigned userId = EffectiveUserId());

// The content of a backup file; CommandFailure (bad usage) "cannot read FILE: " and the cause (no
// such file, permission denied, not a regular file but a ..., larger than the read limit, a path
// root may not trust).
QByteArray ReadBackupFile(const QString &file, unsigned userId = EffectiveUserId());

// Throws CommandFailure (bad usage) naming what is wrong: not JSON, another format, a parameter
// missing or not an integer of its 16-bit field, a decimal point or ADC shift out of its range.
Backup ParseBackup(const QByteArray &json);

} // namespace tarvik::cli
