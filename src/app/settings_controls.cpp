/*
 * Moves values between a Settings object and the form's widgets by walking kSettingsControls. For
 * each entry VisitField picks the lambda that fits the member's type, and the widget is found by
 * its object name. ShowSettings should run before CollectSettings with the same LoadedTexts, since
 * it records there the bytes that unedited texts are saved as.
 */
#include "app/settings_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace tarvik::app {

using settings::Settings;
using settings::SettingsField;
using settings::VisitField;

namespace {

template <class Control> Control *Find(const QWidget &form, const char *name)
{
    // findChild gives null when no child has both this name and this type, which is how the text
    // branches tell a combo box from an edit.
    return form.findChild<Control *>(QString::fromLatin1(name));
}

} // namespace

QCheckBox *CheckBoxOf(QWidget &form, const SettingsField &flag)
{
    for (const SettingsControl &entry : kSettingsControls) {
        if (entry.field == flag)
            return Find<QCheckBox>(form, entry.control);
    }
    // No table entry holds this field, so the caller gets null.
    return nullptr;
}

void ShowSettings(QWidget &form, const Settings &settings, LoadedTexts &loadedTexts)
{
    for (const SettingsControl &entry : kSettingsControls) {
        VisitField(
            entry.field,
            [&](std::string Settings::*text) {
                const QString shown = loadedTexts.Shown(entry.control, settings.*text);
                if (auto *combo = Find<QComboBox>(form, entry.control))
                    combo->setEditText(shown);
                else
                    Find<QLineEdit>(form, entry.control)->setText(shown);
            },
            [&](bool Settings::*flag) {
                auto *box = Find<QCheckBox>(form, entry.control);
                const QSignalBlocker blocker(box);
                box->setChecked(settings.*flag);
            },
            [&](int Settings::*position) {
                // setValue clamps to the spin box's range, so a stored value outside it is shown,
                // and later collected, as the nearest limit.
                Find<QSpinBox>(form, entry.control)->setValue(settings.*position);
            });
    }
}

Settings CollectSettings(const QWidget &form, const LoadedTexts &loadedTexts)
{
    Settings settings;
    for (const SettingsControl &entry : kSettingsControls) {
        VisitField(
            entry.field,
            [&](std::string Settings::*text) {
                const auto *combo = Find<QComboBox>(form, entry.control);
                const QString shown =
                    combo ? combo->currentText() : Find<QLineEdit>(form, entry.control)->text();
                settings.*text = loadedTexts.ToSave(entry.control, shown);
            },
            [&](bool Settings::*flag) { settings.*flag = Find<QCheckBox>(form, entry.control)->isChecked(); },
            [&](int Settings::*position) {
                settings.*position = Find<QSpinBox>(form, entry.control)->value();
            });
    }
    return settings;
}

} // namespace tarvik::app
