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

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tarvik::records {

struct Backup {
    QDateTime time; // UTC
    QString port;
    QString tool;
    protocol::ScaleParameters parameters;
    std::optional<int> decimalPoint; // only from a file edited by hand
    std::optional<int> adcShift;
};

QByteArray BackupJson(const Backup &backup);

// A backup file that cannot be restored; what() is the whole message, "backup file: " and the fault.
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString &message);
};

// Throws BackupError naming what is wrong: not JSON, another format, a parameter missing or not an
// integer of its 16-bit field, a decimal point or ADC shift out of its range.
Backup ParseBackup(const QByteArray &json);

} // namespace tarvik::records
