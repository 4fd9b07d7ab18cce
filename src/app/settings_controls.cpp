#include "settings_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <type_traits>

namespace tarvik {

namespace {

template <class Control> Control *Find(const QWidget &form, const char *name)
{
    return form.findChild<Control *>(QString::fromLatin1(name));
}

} // namespace

QCheckBox *CheckBoxOf(QWidget &form, const SettingsField &flag)
{
    for (const SettingsControl &entry : kSettingsControls) {
        if (entry.field == flag)
            return Find<QCheckBox>(form, entry.control);
    }
    return nullptr;
}

void ShowSettings(QWidget &form, const Settings &settings, LoadedTexts &loadedTexts)
{
    for (const SettingsControl &entry : kSettingsControls) {
        std::visit(
            [&](auto member) {
                const auto &value = settings.*member;
                using Value = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::string>) {
                    const QString shown = loadedTexts.Shown(entry.control, value);
                    if (auto *combo = Find<QComboBox>(form, entry.control))
                        combo->setEditText(shown);
                    else
                        Find<QLineEdit>(form, entry.control)->setText(shown);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    auto *box = Find<QCheckBox>(form, entry.control);
                    const QSignalBlocker blocker(box);
                    box->setChecked(value);
                } else {
                    Find<QSpinBox>(form, entry.control)->setValue(value);
                }
            },
            entry.field);
    }
}

Settings CollectSettings(const QWidget &form, const LoadedTexts &loadedTexts)
{
    Settings settings;
    for (const SettingsControl &entry : kSettingsControls) {
        std::visit(
            [&](auto member) {
                auto &value = settings.*member;
                using Value = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::string>) {
                    const auto *combo = Find<QComboBox>(form, entry.control);
                    const QString text =
                        combo ? combo->currentText() : Find<QLineEdit>(form, entry.control)->text();
                    value = loadedTexts.ToSave(entry.control, text);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    value = Find<QCheckBox>(form, entry.control)->isChecked();
                } else {
                    value = Find<QSpinBox>(form, entry.control)->value();
                }
            },
            entry.field);
    }
    return settings;
}

} // namespace tarvik
