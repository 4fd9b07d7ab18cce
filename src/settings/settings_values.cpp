/*
 * Carries values between an IniFile and Settings by walking kSettingsKeys, and builds loading and
 * saving on that. LoadStoredSettings picks and parses a file, which ReadSettings can then turn
 * into values; SaveSettingsFile rereads the file and lets WriteSettings put the new values over
 * it. Loading gathers the problems it foresees as messages and carries on, while saving throws.
 */
#include "settings/settings_values.h"

#include "protocol/int_convert.h"
#include "settings/file_content.h"

#include <filesystem>

namespace tarvik::settings {

namespace {

// The member's value as the key's stored text gives it; records what goes wrong in load.
void ReadKey(const SettingsKey &entry, const std::optional<std::string> &stored, SettingsLoad &load,
             const FlagSetHandler &flagSet)
{
    Settings &settings = load.settings;
    VisitField(
        entry.field,
        [&](std::string Settings::*text) {
            // A missing key leaves the default, but a key stored with an empty text replaces it.
            if (stored)
                settings.*text = *stored;
        },
        [&](bool Settings::*flag) {
            settings.*flag = ReadFlag(stored);
            if (!(settings.*flag) || !flagSet)
                return;
            // The flag is already set when the handler runs and stays set if it throws; a
            // CoreError only adds its message, and the remaining keys are still read.
            try {
                flagSet(entry);
            } catch (const protocol::CoreError &error) {
                load.errors.emplace_back(error.what());
            }
        },
        [&](int Settings::*position) {
            if (!entry.strict) {
                // load starts default-made and each member has one key, so the member still holds
                // its default here and can serve as the fallback.
                settings.*position = UpDownPosition(ReadInteger(stored, settings.*position), entry.range);
                return;
            }
            try {
                settings.*position =
                    UpDownPosition(ReadStrictInteger(stored, IntegerText(settings.*position)), entry.range);
            } catch (const protocol::ConvertError &error) {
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

void SaveSettingsFile(const std::string &path, const Settings &settings, const std::string &defaults,
                      unsigned userId)
{
    if (path.empty())
        throw SettingsWriteError("the settings file: no home folder is known");
    // Judging comes before the read and before any folder is made, so a refused path leaves the
    // disk as it was.
    RequireTrustedPath(path, userId);
    // A file that exists but cannot be read would be saved without the lines nobody here knows.
    const FileRead current = ReadBoundedFile(path);
    std::string content;
    if (current.content) {
        content = *current.content;
    } else if (current.problem == ReadProblem::Missing) {
        if (!defaults.empty()) {
            // The first save starts from the machine's text, so it begins with more than the keys
            // in the table. Defaults that cannot be read simply leave the content empty.
            if (const auto machine = ReadBoundedFile(defaults); machine.content)
                content = *machine.content;
        }
        // Failure to make the folder is not reported at this point; the save below is attempted
        // all the same.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    } else {
        throw SettingsWriteError(path);
    }
    // The new values go into the parsed old content rather than an empty file, because the table
    // does not cover every line a file may hold.
    IniFile file = IniFile::Parse(content);
    WriteSettings(file, settings);
    file.Save(path);
}

StoredSettings LoadStoredSettings(const SettingsLocation &location, unsigned userId)
{
    StoredSettings stored;
    std::string path = location.file;
    if (!location.defaults.empty() && (path.empty() || IsMissingFile(path)))
        path = location.defaults;
    if (path.empty())
        return stored;
    // By now path is whichever file was chosen, so the machine's defaults are judged like the
    // user's own file. The error object is built only for its wording and is not thrown.
    if (const auto reason = UntrustedPathReason(path, userId)) {
        stored.errors.push_back(UntrustedPathError(path, *reason).what());
        return stored;
    }
    const FileRead read = ReadBoundedFile(path);
    if (read.content)
        stored.file = IniFile::Parse(*read.content);
    else if (read.problem != ReadProblem::Missing)
        stored.errors.push_back("The settings file " + path + " " + ReadProblemText(read.problem));
    return stored;
}

} // namespace tarvik::settings
