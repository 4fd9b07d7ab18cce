#pragma once
// Which control of the form shows each member of Settings. The window's load and its "Apply" both
// go through this one table, so that the settings file knows nothing of the form and the form
// names each setting's control once.

#include "app/loaded_texts.h"
#include "settings/settings_keys.h"

#include <array>

class QCheckBox;
class QWidget;

namespace tarvik::app {

struct SettingsControl {
    settings::SettingsField field;
    const char *control; // the form's object name: a combo box or an edit for a text, a check
                         // box for a flag, an up-down for a position
};

inline constexpr std::array<SettingsControl, 18> kSettingsControls = {{
    {&settings::Settings::name, "Combo_com_name"},
    {&settings::Settings::speed, "Combo_com_speed"},
    {&settings::Settings::parity, "Combo_com_parity"},
    {&settings::Settings::dataBits, "Combo_com_bits"},
    {&settings::Settings::stopBits, "Combo_com_stop"},
    {&settings::Settings::timeout, "UD_timeout"},
    {&settings::Settings::rts, "rts_control"},
    {&settings::Settings::autoOpen, "CheckBox2"},
    {&settings::Settings::screen, "CheckBox1"},
    {&settings::Settings::startup, "CheckBox3"},
    {&settings::Settings::first, "Edit_first_row"},
    {&settings::Settings::second, "Edit_second_row"},
    {&settings::Settings::divisions, "Edit_divisions"},
    {&settings::Settings::scaleDivision, "Edit_scale_div"},
    {&settings::Settings::weight, "Edit_swing"},
    {&settings::Settings::zero, "Edit_cal0"},
    {&settings::Settings::amplify, "UD_amplify"},
    {&settings::Settings::refreshTime, "UD_time"},
}};

// The check box that shows a flag of the table.
QCheckBox *CheckBoxOf(QWidget &form, const settings::SettingsField &flag);

// Shows every member in its control. Texts go through loadedTexts, so that bytes that are not
// UTF-8 are saved back unchanged unless edited; boxes change with their signals blocked, as at
// the load their click handlers do not run (the start-up box's work is the load's, see
// ReadSettings).
void ShowSettings(QWidget &form, const settings::Settings &settings, LoadedTexts &loadedTexts);

// The settings as the controls hold them now.
settings::Settings CollectSettings(const QWidget &form, const LoadedTexts &loadedTexts);

} // namespace tarvik::app
