#pragma once
// Which control of the form shows each member of Settings. The window's load and its "Apply" both
// go through this one table, so that the settings file knows nothing of the form and the form
// names each setting's control once.

#include "app/loaded_texts.h"
#include "settings/settings_keys.h"

#include <array>

class QCheckBox;
class QWidget;

namespace tarvik {

struct SettingsControl {
    SettingsField field;
    const char *control; // the form's object name: a combo box or an edit for a text, a check
                         // box for a flag, an up-down for a position
};

inline constexpr std::array<SettingsControl, 18> kSettingsControls = {{
    {&Settings::name, "Combo_com_name"},
    {&Settings::speed, "Combo_com_speed"},
    {&Settings::parity, "Combo_com_parity"},
    {&Settings::dataBits, "Combo_com_bits"},
    {&Settings::stopBits, "Combo_com_stop"},
    {&Settings::timeout, "UD_timeout"},
    {&Settings::rts, "rts_control"},
    {&Settings::autoOpen, "CheckBox2"},
    {&Settings::screen, "CheckBox1"},
    {&Settings::startup, "CheckBox3"},
    {&Settings::first, "Edit_first_row"},
    {&Settings::second, "Edit_second_row"},
    {&Settings::divisions, "Edit_divisions"},
    {&Settings::scaleDivision, "Edit_scale_div"},
    {&Settings::weight, "Edit_swing"},
    {&Settings::zero, "Edit_cal0"},
    {&Settings::amplify, "UD_amplify"},
    {&Settings::refreshTime, "UD_time"},
}};

// The check box that shows a flag of the table.
QCheckBox *CheckBoxOf(QWidget &form, const SettingsField &flag);

// Shows every member in its control. Texts go through loadedTexts, so that bytes that are not
// UTF-8 are saved back unchanged unless edited; boxes change with their signals blocked, as at
// the load their click handlers do not run (the start-up box's work is the load's, see
// ReadSettings).
void ShowSettings(QWidget &form, const Settings &settings, LoadedTexts &loadedTexts);

// The settings as the controls hold them now.
Settings CollectSettings(const QWidget &form, const LoadedTexts &loadedTexts);

} // namespace tarvik
