/*
 * Shown records each control's bytes beside their decoded text, and ToSave compares against that
 * record to choose between those bytes and a fresh UTF-8 encoding.
 */
#include "app/loaded_texts.h"

namespace tarvik::app {

QString LoadedTexts::Shown(const std::string &control, const std::string &bytes)
{
    QString shown = QString::fromStdString(bytes);
    m_loaded[control] = Loaded{bytes, shown};
    return shown;
}

std::string LoadedTexts::ToSave(const std::string &control, const QString &text) const
{
    const auto loaded = m_loaded.find(control);
    if (loaded != m_loaded.end() && loaded->second.shown == text)
        return loaded->second.bytes;
    return text.toStdString();
}

} // namespace tarvik::app
