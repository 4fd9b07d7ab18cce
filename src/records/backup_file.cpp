#include "records/backup_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace tarvik::records {

BackupError::BackupError(const QString &message) : std::runtime_error(message.toStdString())
{
}

namespace {

const QString kFormat = QStringLiteral("tarvik-setting backup 1");

[[noreturn]] void Refuse(const QString &message)
{
    throw BackupError(QStringLiteral("backup file: ") + message);
}

// A whole number from low to high; JSON has only doubles, so 3000.5 and "3000" are refused.
int WholeNumber(const QJsonObject &object, const QString &key, int low, int high)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        Refuse(QStringLiteral("\"%1\" is missing").arg(key));
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || number != std::floor(number) || number < low || number > high)
        Refuse(QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(key).arg(low).arg(high));
    return static_cast<int>(number);
}

std::optional<int> OptionalNumber(const QJsonObject &object, const QString &key, int low, int high)
{
    if (!object.contains(key) || object.value(key).isNull())
        return std::nullopt;
    return WholeNumber(object, key, low, high);
}

} // namespace

QByteArray BackupJson(const Backup &backup)
{
    const QJsonObject parameters{
        {QStringLiteral("divisions"), backup.parameters.divisions},
        {QStringLiteral("scaleDivision"), backup.parameters.scaleDivision},
        {QStringLiteral("adcZero"), backup.parameters.adcZero},
        {QStringLiteral("swing"), backup.parameters.swing},
    };
    const QJsonObject root{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("time"), backup.time.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("port"), backup.port},
        {QStringLiteral("tool"), backup.tool},
        {QStringLiteral("parameters"), parameters},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Backup ParseBackup(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Refuse(QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        Refuse(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        Refuse(QStringLiteral("\"format\" is not \"%1\"").arg(kFormat));
    if (!root.value(QStringLiteral("parameters")).isObject())
        Refuse(QStringLiteral("\"parameters\" is missing"));
    const QJsonObject parameters = root.value(QStringLiteral("parameters")).toObject();

    Backup backup;
    backup.time = QDateTime::fromString(root.value(QStringLiteral("time")).toString(), Qt::ISODate);
    backup.port = root.value(QStringLiteral("port")).toString();
    backup.tool = root.value(QStringLiteral("tool")).toString();
    backup.parameters.divisions =
        static_cast<std::uint16_t>(WholeNumber(parameters, QStringLiteral("divisions"), 0, 65535));
    backup.parameters.scaleDivision =
        static_cast<std::uint16_t>(WholeNumber(parameters, QStringLiteral("scaleDivision"), 0, 65535));
    backup.parameters.adcZero =
        static_cast<std::uint16_t>(WholeNumber(parameters, QStringLiteral("adcZero"), 0, 65535));
    backup.parameters.swing =
        static_cast<std::uint16_t>(WholeNumber(parameters, QStringLiteral("swing"), 0, 65535));
    backup.decimalPoint = OptionalNumber(parameters, QStringLiteral("decimalPoint"), 0, 3);
    backup.adcShift = OptionalNumber(parameters, QStringLiteral("adcShift"), 1, 8);
    return backup;
}

} // namespace tarvik::records
