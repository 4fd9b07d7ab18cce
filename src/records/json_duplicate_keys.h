#pragma once
// Duplicate member names in JSON text. QJsonDocument keeps the last of them silently, so a record
// could carry a second "verdict" that a reader with grep or another parser takes for the real one.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarvik::records {

// The first name given twice in one object, at any depth, of text that is valid JSON already
// (QJsonDocument accepted it); nothing when every object's names differ. Names are compared as
// JSON reads them, so "verd\u0069ct" is "verdict".
std::optional<QString> FirstDuplicateKey(const QByteArray &json);

} // namespace tarvik::records
