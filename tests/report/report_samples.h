#pragma once
// The records the report's tests render: a verify run of any length, as a run fills it.

#include "records/calibration_record.h"

#include <QDateTime>

#include <optional>

namespace tarvik {

inline QDateTime SampleTime(int minute, int second, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, minute, second, ms), Qt::UTC);
}

// A verify run with `rows` rows in its verification table (every 37th one failing, so that from 37
// rows on the verdict is "fail") and `readings` readings.
inline records::CalibrationRecord Sample(int rows, int readings)
{
    using protocol::ScaleParameters;
    records::CalibrationRecord record;
    record.command = QStringLiteral("verify");
    record.tool = QStringLiteral("tarvik-cli 1.4.0");
    record.started = SampleTime(1, 2, 300);
    record.finished = SampleTime(9, 45, 10);
    record.port = QStringLiteral("/dev/ttyUSB0");
    record.scaleId = QStringLiteral("SN 4711/A");
    record.weightsId = QStringLiteral("M1 set 22");
    record.technician = QStringLiteral("Ana Novak");
    record.asFound = ScaleParameters{3000, 1, 8011, 14987};
    record.asLeft = ScaleParameters{3000, 1, 8004, 14998};
    record.zero = 8004;
    record.swing = 14998;
    record.accuracyClass = QStringLiteral("III");
    record.stage = QStringLiteral("in-service");
    for (int i = 0; i < readings; ++i)
        record.readings.push_back({SampleTime(2 + i / 60, i % 60, 7 * i % 1000),
                                   QStringLiteral("load %1 g").arg(100 + i), true, 100 + i + (i % 3) - 1});
    for (int i = 0; i < rows; ++i) {
        const bool bad = i % 37 == 36;
        const double error = bad ? -2.5 : (i % 5) * 0.25;
        record.table.push_back({i % 2 ? QStringLiteral("decreasing") : QStringLiteral("increasing"),
                                i % 4 == 0 ? std::optional<int>(i % 4 + 1) : std::nullopt, 1000 + 7 * i,
                                1000 + 7 * i + (bad ? -3 : 0), error, error / 2, bad ? 1 : 1.5, !bad});
    }
    record.outcomes = {
        {QStringLiteral("repeatability"), QStringLiteral("spread 1 g of 1500 g, 3 runs; 2 e allowed"), true},
        {QStringLiteral("discrimination"), QStringLiteral("1.4 e added at 2000 g changed it by 2 g"), true}};
    record.verdict = rows > 36 ? QStringLiteral("fail") : QStringLiteral("pass");
    return record;
}

} // namespace tarvik
