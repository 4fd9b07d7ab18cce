#pragma once
// The settings' way into and out of the settings file, driven by kSettingsKeys. The window shows
// a loaded Settings in its controls and collects one from them for a save; the command line reads
// its line texts from one. Neither touches the file's keys itself.

#include "settings/ini_file.h"
#include "settings/path_trust.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"
#include "settings/settings_location.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvik::settings {

struct SettingsLoad {
    Settings settings;
    // Messages for the error box, in the order they arose; the load went on after each.
    std::vector<std::string> errors;
};

// Runs when a flag turns set during the load, at its place in the load order and before the next
// key is read, so that the window can check its box there and the box's handler runs then (the
// "Startup" box writes the start-up entry). A CoreError it throws is recorded in errors, the flag
// stays set, and the load goes on.
using FlagSetHandler = std::function<void(const SettingsKey &key)>;

// Reads every key in load order into a default-made Settings. A strict key ("Timeout") that is no
// integer records the conversion error and keeps the member's default (0, what the window's
// up-down starts at), and only a set flag calls flagSet.
SettingsLoad ReadSettings(const IniFile &file, const FlagSetHandler &flagSet = {});

// Writes the written keys in order: texts verbatim, flags as "0"/"1", positions in decimal.
void WriteSettings(IniFile &file, const Settings &settings);

// The whole "Apply": the file as it is now, with the settings written over it, saved atomically.
// Throws SettingsWriteError naming path when it cannot be saved, or when a file stands there that
// cannot be read (saving it would lose its other lines); the old file is then unchanged. Where no
// file stands yet, its folder is made and the new file starts from the text of defaults (when
// given and readable), so the machine's other lines carry over into the user's own file. Run as
// root (userId 0), a path others could steer is refused with UntrustedPathError before anything
// is read or written.
void SaveSettingsFile(const std::string &path, const Settings &settings, const std::string &defaults = {},
                      unsigned userId = EffectiveUserId());

// What the window starts from: the location's file, or while none stands there its defaults. A
// file that cannot be used (larger than the read limit, a pipe, a path root may not trust) gives
// an empty file and the reason, so the load goes on with the form's values.
struct StoredSettings {
    IniFile file;
    std::vector<std::string> errors;
};
StoredSettings LoadStoredSettings(const SettingsLocation &location, unsigned userId = EffectiveUserId());

} // namespace tarvik::settings
