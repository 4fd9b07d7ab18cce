#include "settings_values.h"

#include "file_content.h"
#include "protocol/int_convert.h"

namespace tarvik {

namespace {

// The member's value as the key's stored text gives it; records what goes wrong in load.
void ReadKey(const SettingsKey &entry, const std::optional<std::string> &stored, SettingsLoad &load,
             const FlagSetHandler &flagSet)
{
    Settings &settings = load.settings;
    VisitField(
        entry.field,
        [&](std::string Settings::*text) {
            if (stored)
                settings.*text = *stored;
        },
        [&](bool Settings::*flag) {
            settings.*flag = ReadFlag(stored);
            if (!(settings.*flag) || !flagSet)
                return;
            try {
                flagSet(entry);
            } catch (const CoreError &error) {
                load.errors.emplace_back(error.what());
            }
        },
        [&](int Settings::*position) {
            if (!entry.strict) {
                settings.*position = UpDownPosition(ReadInteger(stored, settings.*position), entry.range);
                return;
            }
            try {
                settings.*position =
                    UpDownPosition(ReadStrictInteger(stored, IntegerText(settings.*position)), entry.range);
            } catch (const ConvertError &error) {
                // The up-down keeps the position the form gives it.
                load.errors.emplace_back(error.what());
            }
        });
}

// The text a key is written with.
std::string StoredText(const SettingsKey &entry, const Settings &settings)
{
    return VisitField(
        entry.field, [&](std::string Settings::*text) { return settings.*text; },
        [&](bool Settings::*flag) { return FlagText(settings.*flag); },
        [&](int Settings::*position) { return IntegerText(settings.*position); });
}

} // namespace

SettingsLoad ReadSettings(const IniFile &file, const FlagSetHandler &flagSet)
{
    SettingsLoad load;
    for (const SettingsKey &entry : kSettingsKeys)
        ReadKey(entry, file.Read(entry.section, entry.key), load, flagSet);
    return load;
}

void WriteSettings(IniFile &file, const Settings &settings)
{
    for (const SettingsKey &entry : kSettingsKeys) {
        if (entry.written)
            file.Write(entry.section, entry.key, StoredText(entry, settings));
    }
}

void SaveSettingsFile(const std::string &path, const Settings &settings)
{
    // A file that exists but cannot be read would be saved without the lines nobody here knows.
    const auto content = ReadFileContent(path);
    if (!content && !IsMissingFile(path))
        throw SettingsWriteError(path);
    IniFile file = IniFile::Parse(content.value_or(""));
    WriteSettings(file, settings);
    file.Save(path);
}

} // namespace tarvik
