#include "cli/line_choice.h"

#include "cli/exit_status.h"
#include "cli/named_file.h"
#include "protocol/core_error.h"
#include "protocol/int_convert.h"
#include "settings/ini_file.h"
#include "settings/line_settings.h"
#include "settings/settings_values.h"

#include <QStringList>

#include <span>
#include <string_view>
#include <utility>

namespace tarvik::cli {

using settings::IniFile;
using settings::LineChoices;
using settings::LineSettingChoices;
using settings::Settings;

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class Value> QStringList Texts(std::span<const std::pair<std::string_view, Value>> table)
{
    QStringList texts;
    for (const auto &[text, value] : table)
        texts << Text(text);
    return texts;
}

QStringList Choices(LineList list)
{
    const LineSettingChoices choices = LineChoices();
    switch (list) {
    case LineList::Speed: {
        QStringList texts;
        for (const std::int32_t speed : choices.speeds)
            texts << QString::number(speed);
        return texts;
    }
    case LineList::Parity: return Texts(choices.parities);
    case LineList::DataBits: return Texts(choices.dataBits);
    case LineList::StopBits: return Texts(choices.stopBits);
    }
    return {};
}

} // namespace

std::optional<QString> ListText(LineList list, const QString &value, bool anyCase)
{
    const QString wanted =
        list == LineList::Speed ? QString::number(protocol::StrToInt(value.toStdString())) : value;
    for (const QString &choice : Choices(list)) {
        if (choice.compare(wanted, anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return choice;
    }
    return std::nullopt;
}

QString ListChoicesText(LineList list)
{
    QStringList choices = Choices(list);
    const QString last = choices.takeLast();
    return choices.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString LineOptionText(LineList list, const QString &option, const QString &value)
{
    std::optional<QString> text;
    try {
        text = ListText(list, value, true);
    } catch (const protocol::ConvertError &error) {
        throw UsageError(option + QStringLiteral(": ") + QString::fromStdString(error.what()));
    }
    if (!text)
        throw UsageError(QStringLiteral("%1 takes %2, not %3").arg(option, ListChoicesText(list), value));
    return *text;
}

namespace {

// The stored text as its list writes it, by the window's rules (exact texts, the integer syntax
// for the speed); CommandFailure naming the file and the key otherwise.
QString Stored(LineList list, const std::string &stored, const QString &file, const char *key)
{
    const QString value = QString::fromStdString(stored);
    std::optional<QString> text;
    try {
        text = ListText(list, value, false);
    } catch (const protocol::ConvertError &) {
    }
    if (!text) {
        throw CommandFailure(ExitStatus::BadUsage,
                             QStringLiteral("%1: [Com port] %2=%3 is none of %4")
                                 .arg(file, QLatin1String(key), value, ListChoicesText(list))
                                 .toStdString());
    }
    return *text;
}

} // namespace

LineTexts ChooseLineTexts(const LineOptions &options, unsigned userId)
{
    IniFile file;
    if (options.settingsFile) {
        const QByteArray content =
            ReadNamedFile(*options.settingsFile, userId,
                          QStringLiteral("the settings file %1").arg(*options.settingsFile));
        file = IniFile::Parse(content.toStdString());
    }
    // The load reads every key, so a missing one takes the default the window would show.
    const Settings stored = ReadSettings(file).settings;
    const QString name = options.settingsFile.value_or(QStringLiteral("the window's defaults"));
    // Only what the options leave open is read from the file, so a bad key an option replaces is
    // no error.
    const auto pick = [&](const std::optional<QString> &given, LineList list, const std::string &value,
                          const char *key) { return given ? *given : Stored(list, value, name, key); };
    return LineTexts{options.portName.value_or(QString::fromStdString(stored.name)),
                     pick(options.speed, LineList::Speed, stored.speed, "Speed"),
                     pick(options.parity, LineList::Parity, stored.parity, "Parity"),
                     pick(options.dataBits, LineList::DataBits, stored.dataBits, "Data bits"),
                     pick(options.stopBits, LineList::StopBits, stored.stopBits, "Stop bits")};
}

} // namespace tarvik::cli
