#include "line_choice.h"

#include "exit_status.h"
#include "settings/file_content.h"
#include "settings/ini_file.h"
#include "settings/settings_values.h"

namespace tarvik::cli {

namespace {

QString Pick(const std::optional<QString> &given, const std::string &stored)
{
    return given ? *given : QString::fromStdString(stored);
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
    const Settings stored = ReadSettings(file).settings;
    return LineTexts{Pick(options.portName, stored.name), Pick(options.speed, stored.speed),
                     Pick(options.parity, stored.parity), Pick(options.dataBits, stored.dataBits),
                     Pick(options.stopBits, stored.stopBits)};
}

} // namespace tarvik::cli
