#include "line_choice.h"

#include "exit_status.h"
#include "settings/file_content.h"
#include "settings/ini_file.h"
#include "settings/settings_values.h"

namespace tarvik::cli {

namespace {

QString Pick(const std::optional<QString> &given, const SettingsValues &values, const char *control)
{
    if (given)
        return *given;
    const auto stored = values.texts.find(control);
    return stored == values.texts.end() ? QString() : QString::fromStdString(stored->second);
}

} // namespace

LineTexts ChooseLineTexts(const LineOptions &options)
{
    IniFile file;
    if (options.settingsFile) {
        const std::optional<std::string> content = ReadFileContent(options.settingsFile->toStdString());
        if (!content) {
            throw CommandFailure(
                ExitStatus::BadUsage,
                QStringLiteral("cannot read the settings file %1").arg(*options.settingsFile).toStdString());
        }
        file = IniFile::Parse(*content);
    }
    // The load reads every key, so a missing one takes the default the window would show.
    const SettingsValues values = LoadSettingsValues(file).values;
    return LineTexts{
        Pick(options.portName, values, "Combo_com_name"), Pick(options.speed, values, "Combo_com_speed"),
        Pick(options.parity, values, "Combo_com_parity"), Pick(options.dataBits, values, "Combo_com_bits"),
        Pick(options.stopBits, values, "Combo_com_stop")};
}

} // namespace tarvik::cli
