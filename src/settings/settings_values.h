#pragma once
// The settings as the window's controls hold them, and their way into and out of the settings
// file, driven by kSettingsKeys. The window copies these values into its controls after a load
// and collects them from its controls for a save; it never touches the file itself.

#include "ini_file.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarvik {

// Values by control name (the control column of kSettingsKeys).
struct SettingsValues {
    std::map<std::string, std::string, std::less<>> texts; // edits and combo boxes
    std::map<std::string, bool, std::less<>> checked;      // check boxes
    std::map<std::string, int, std::less<>> positions;     // up-downs, after wrap and limits
};

struct SettingsLoad {
    SettingsValues values;
    // Messages for the error box, in the order they arose; the load went on after each.
    std::vector<std::string> errors;
};

// Runs when a check box turns checked during the load, at its place in the load order and before
// the next key is read, so that the window can set the box there and its handler runs then (it
// writes the start-up entry for "CheckBox3"). A CoreError it throws is recorded in errors, the box
// stays checked, and the load goes on.
using BoxCheckedHandler = std::function<void(const std::string &control)>;

// Reads every key in load order. The window's controls start with every box clear and UD_timeout
// at 0, so a "Timeout" that is no integer records the conversion error and leaves 0 there, and
// only a set flag calls boxChecked.
SettingsLoad LoadSettingsValues(const IniFile &file, const BoxCheckedHandler &boxChecked = {});

// Writes the written keys in save order: texts verbatim, flags as "0"/"1", positions in decimal
// ("Timeout" being the number UD_timeout shows). A value missing from values is a programming
// error: std::out_of_range, before anything is written.
void StoreSettingsValues(IniFile &file, const SettingsValues &values);

// The whole "Apply": the file as it is now, with the values written over it, saved atomically.
// Throws SettingsWriteError naming path when it cannot be saved, or when a file stands there that
// cannot be read (saving it would lose its other lines); the old file is then unchanged.
void SaveSettingsFile(const std::string &path, const SettingsValues &values);

} // namespace tarvik
