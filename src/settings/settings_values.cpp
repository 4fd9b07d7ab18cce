#include "settings_values.h"

#include "file_content.h"
#include "protocol/int_convert.h"
#include "settings_keys.h"

#include <algorithm>
#include <vector>

namespace tarvik {

SettingsLoad LoadSettingsValues(const IniFile &file, const BoxCheckedHandler &boxChecked)
{
    SettingsLoad load;
    SettingsValues &values = load.values;
    for (const SettingsKey &entry : kSettingsKeys) {
        const std::string control(entry.control);
        const std::optional<std::string> stored = file.Read(entry.section, entry.key);
        switch (entry.form) {
        case ValueForm::Text: values.texts[control] = stored.value_or(std::string(entry.defaultText)); break;
        case ValueForm::Flag: {
            const bool set = ReadFlag(stored);
            values.checked[control] = set;
            if (set && boxChecked) {
                try {
                    boxChecked(control);
                } catch (const CoreError &error) {
                    load.errors.emplace_back(error.what());
                }
            }
            break;
        }
        case ValueForm::Integer:
            values.positions[control] =
                UpDownPosition(ReadInteger(stored, StrToInt(entry.defaultText)), entry.range);
            break;
        case ValueForm::StrictInteger:
            try {
                values.positions[control] =
                    UpDownPosition(ReadStrictInteger(stored, entry.defaultText), entry.range);
            } catch (const ConvertError &error) {
                // The up-down keeps the position the form gives it.
                values.positions[control] = 0;
                load.errors.emplace_back(error.what());
            }
            break;
        }
    }
    return load;
}

void StoreSettingsValues(IniFile &file, const SettingsValues &values)
{
    std::vector<const SettingsKey *> written;
    for (const SettingsKey &entry : kSettingsKeys) {
        if (entry.saveOrder > 0)
            written.push_back(&entry);
    }
    std::sort(written.begin(), written.end(),
              [](const SettingsKey *a, const SettingsKey *b) { return a->saveOrder < b->saveOrder; });

    // Every text first, so that a missing value throws before the file has changed.
    std::vector<std::string> texts;
    for (const SettingsKey *entry : written) {
        switch (entry->form) {
        case ValueForm::Text: texts.push_back(values.texts.at(std::string(entry->control))); break;
        case ValueForm::Flag:
            texts.push_back(FlagText(values.checked.at(std::string(entry->control))));
            break;
        case ValueForm::Integer:
        case ValueForm::StrictInteger:
            texts.push_back(IntegerText(values.positions.at(std::string(entry->control))));
            break;
        }
    }
    for (std::size_t i = 0; i < written.size(); ++i)
        file.Write(written[i]->section, written[i]->key, texts[i]);
}

void SaveSettingsFile(const std::string &path, const SettingsValues &values)
{
    // A file that exists but cannot be read would be saved without the lines nobody here knows.
    const auto content = ReadFileContent(path);
    if (!content && !IsMissingFile(path))
        throw SettingsWriteError(path);
    IniFile file = IniFile::Parse(content.value_or(""));
    StoreSettingsValues(file, values);
    file.Save(path);
}

} // namespace tarvik
