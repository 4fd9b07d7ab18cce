#include "records/json_duplicate_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <vector>

namespace tarvik::records {

namespace {

// A string token with its quotes, as JSON reads it.
QString TokenText(const QByteArray &token)
{
    if (!token.contains('\\'))
        return QString::fromUtf8(token.mid(1, token.size() - 2));
    return QJsonDocument::fromJson('[' + token + ']').array().at(0).toString();
}

struct Level {
    bool object = false;
    bool expectsName = false;
    QSet<QString> names;
};

} // namespace

std::optional<QString> FirstDuplicateKey(const QByteArray &json)
{
    std::vector<Level> levels;
    for (qsizetype i = 0; i < json.size(); ++i) {
        switch (json[i]) {
        case '"': {
            qsizetype end = i + 1;
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            if (!levels.empty() && levels.back().object && levels.back().expectsName) {
                const QString name = TokenText(json.mid(i, end - i + 1));
                if (levels.back().names.contains(name))
                    return name;
                levels.back().names.insert(name);
                levels.back().expectsName = false;
            }
            i = end;
            break;
        }
        case '{': levels.push_back({true, true, {}}); break;
        case '[': levels.push_back({}); break;
        case '}':
        case ']':
            if (!levels.empty())
                levels.pop_back();
            break;
        case ',':
            if (!levels.empty() && levels.back().object)
                levels.back().expectsName = true;
            break;
        default: break;
        }
    }
    return std::nullopt;
}

} // namespace tarvik::records
