#pragma once
// Where the command line puts a run's record and how it says so: the folder --record names (or the
// default), the verdict a run's exit status gives, the readings of the controller session as the
// record keeps them. The record itself and its files are records/calibration_record.h's.

#include "cli/exit_status.h"
#include "link/controller_session.h"
#include "records/calibration_record.h"

#include <QString>

namespace tarvik::cli {

struct CommandContext;

// The record folder the command line names (--record DIR, else the default), made when missing.
// CommandFailure (bad usage) when it cannot be made or written, or, for root, when someone else
// could steer its path, before the port is opened.
QString PrepareRecordFolder(const CommandContext &context);

// A reading as the record keeps it: at the time of day it arrived, UTC.
records::RecordedReading RecordReading(const link::Reading &reading, const QString &step);

// How a run that ended with that status ended: refused (nothing written, bad usage included: an
// input that ended), fail (written, and its check failed), interrupted, link failure, output
// failed, log failed (only the log can fail while a run goes on).
records::RunEnd RunEndOf(ExitStatus status);

// Its verdict word, records::Verdict(RunEndOf(status)).
QString FailureVerdict(ExitStatus status);

// Writes the record where the command line says (--record DIR, or the default folder) and says
// where (standard output, as a --json object too). A record that cannot be written ends the
// command: CommandFailure (RecordFailed) naming the file and why.
void SaveRecord(const CommandContext &context, const records::CalibrationRecord &record);

// The same for a run that failed already: a record that cannot be written is said on standard
// error, and the run's own failure, which says what the controller holds, ends the command.
void SaveRecordOfFailedRun(const CommandContext &context, const records::CalibrationRecord &record);

} // namespace tarvik::cli
