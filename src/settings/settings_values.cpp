#include "settings_values.h"

#include "file_content.h"
#include "protocol/int_convert.h"

#include <type_traits>

namespace tarvik {

namespace {

// The member's value as the key's stored text gives it; records what goes wrong in load.
void ReadKey(const SettingsKey &entry, const std::optional<std::string> &stored, SettingsLoad &load,
             const FlagSetHandler &flagSet)
{
    std::visit(
        [&](auto member) {
            auto &value = load.settings.*member;
            using Value = std::remove_reference_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                if (stored)
                    value = *stored;
            } else if constexpr (std::is_same_v<Value, bool>) {
                value = ReadFlag(stored);
                if (value && flagSet) {
                    try {
                        flagSet(entry);
                    } catch (const CoreError &error) {
                        load.errors.emplace_back(error.what());
                    }
                }
            } else if (!entry.strict) {
                value = UpDownPosition(ReadInteger(stored, value), entry.range);
            } else {
                try {
                    value = UpDownPosition(ReadStrictInteger(stored, IntegerText(value)), entry.range);
                } catch (const ConvertError &error) {
                    // The up-down keeps the position the form gives it.
                    load.errors.emplace_back(error.what());
                }
            }
        },
        entry.field);
}

// The text a key is written with.
std::string StoredText(const SettingsKey &entry, const Settings &settings)
{
    return std::visit(
        [&](auto member) -> std::string {
            const auto &value = settings.*member;
            using Value = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::string>)
                return value;
            else if constexpr (std::is_same_v<Value, bool>)
                return FlagText(value);
            else
                return IntegerText(value);
        },
        entry.field);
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
