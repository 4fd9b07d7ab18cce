// The window's settings file as commands, for the Debian package's test of the installed copy:
//   save_settings_file FILE < content         replaces FILE with the content, by the function every
//                                             save ends in (never through a link at FILE)
//   save_settings_file --apply PROGRAM < ini  the window's "Apply" for the copy whose executable is
//                                             PROGRAM: it starts from what that copy loads, takes
//                                             the keys the ini holds as the form's changes, and
//                                             saves where that copy keeps this user's settings
//   save_settings_file --load PROGRAM         prints the file text that copy starts from (status 1
//                                             when the window would show a load error)
// Exit status 0 when done, 1 when refused or failed (the reason on stderr), 2 on wrong use.
#include "settings/file_content.h"
#include "settings/settings_values.h"

#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

std::string StandardInput()
{
    return std::string(std::istreambuf_iterator<char>(std::cin), {});
}

// What the window loads; the errors it would show go to stderr.
tarvik::settings::StoredSettings Load(const tarvik::settings::SettingsLocation &location)
{
    tarvik::settings::StoredSettings stored = tarvik::settings::LoadStoredSettings(location);
    for (const std::string &error : stored.errors)
        std::cerr << "save_settings_file: " << error << "\n";
    return stored;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (argc == 2 && std::string_view(argv[1]).substr(0, 2) != "--") {
        if (tarvik::settings::ReplaceFileContent(argv[1], StandardInput()))
            return 0;
        std::cerr << "save_settings_file: cannot save " << argv[1] << "\n";
        return 1;
    }
    if (mode != "--apply" && mode != "--load") {
        std::cerr << "usage: save_settings_file FILE < content\n"
                     "       save_settings_file --apply PROGRAM < ini\n"
                     "       save_settings_file --load PROGRAM\n";
        return 2;
    }
    const tarvik::settings::SettingsLocation location = tarvik::settings::LocateSettings(argv[2]);
    tarvik::settings::StoredSettings stored = Load(location);
    if (mode == "--load") {
        std::cout << stored.file.Serialize();
        return stored.errors.empty() ? 0 : 1;
    }
    // As the window goes on after a load error with the form's values.
    tarvik::settings::IniFile &form = stored.file;
    const tarvik::settings::IniFile changes = tarvik::settings::IniFile::Parse(StandardInput());
    for (const tarvik::settings::SettingsKey &entry : tarvik::settings::kSettingsKeys) {
        if (const auto value = changes.Read(entry.section, entry.key))
            form.Write(entry.section, entry.key, *value);
    }
    try {
        tarvik::settings::SaveSettingsFile(location.file, tarvik::settings::ReadSettings(form).settings,
                                           location.defaults);
    } catch (const tarvik::protocol::CoreError &error) {
        std::cerr << "save_settings_file: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
