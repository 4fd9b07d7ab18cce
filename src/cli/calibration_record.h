#pragma once
// The record of one calibrate, verify or restore run: what was found, what was done, every reading
// taken and, for a verification, the table and its verdict. The commands fill it as they go; where
// it is written and in which forms (JSON with a digest, a one-page PDF) is calibration_record.cpp's.

#include "protocol/reply_decoder.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvik::cli {

struct CommandContext;

// One reading as the controller sent it, with the step it was taken for ("zero", "load 2000 g").
struct RecordedReading {
    QDateTime time; // UTC
    QString step;
    bool weight = true; // false: ADC counts
    std::int64_t value = 0;
};

// One line of a verification table. Loads, indications and errors in grams; errors and limits
// also in verification scale intervals e.
struct VerificationRow {
    QString test;                // "increasing", "decreasing", "eccentricity", "repeatability", ...
    std::optional<int> position; // the platform's corner (eccentricity) or the run (repeatability)
    std::int64_t load = 0;
    std::int64_t indication = 0;
    double error = 0;
    double errorE = 0;
    double limitE = 0;
    bool pass = false;
};

// A test's outcome beyond its rows (the repeatability spread, the discrimination), in words.
struct TestOutcome {
    QString test;
    QString detail;
    bool pass = false;
};

struct CalibrationRecord {
    QString command; // "calibrate", "verify" or "restore"
    QDateTime started;
    QDateTime finished;
    QString port;
    QString scaleId;
    QString weightsId;
    QString technician;
    std::optional<ScaleParameters> asFound;
    std::optional<ScaleParameters> asLeft;
    std::optional<std::int32_t> zero;  // the ADC zero captured
    std::optional<std::int32_t> swing; // the swing computed or given
    std::vector<RecordedReading> readings;
    QString accuracyClass; // "III", "IIII", "II"; empty without --class
    QString stage;         // "initial" or "in-service"
    std::vector<VerificationRow> table;
    std::vector<TestOutcome> outcomes;
    QString verdict; // "pass", "fail", or what ended the run ("refused", "interrupted", ...)
};

// Writes the record where the command line says (--record DIR, or the default folder); a record
// that cannot be written is said on standard error and does not change the command's exit status.
void SaveRecord(const CommandContext &context, const CalibrationRecord &record);

} // namespace tarvik::cli
