#pragma once
// The settings file's text values as loaded, so that "Apply" writes back untouched what the window
// did not change. A file written by another program, or by hand on a Windows machine, may hold
// bytes that are not UTF-8 (the hidden "Note" rows in a Windows code page, say). Such a value is
// shown as UTF-8 with U+FFFD in place of each byte sequence that cannot be read; that text cannot
// give the bytes back. So the control stays the one copy of the setting, and only while it shows
// exactly the text it was given at load is it saved as the bytes it came from. Any other text is
// saved as UTF-8.

#include <QString>

#include <functional>
#include <map>
#include <string>

namespace tarvik::app {

class LoadedTexts {
public:
    // The text to show for the stored bytes of control; remembers both.
    QString Shown(const std::string &control, const std::string &bytes);

    // The bytes to save for the text control shows now.
    std::string ToSave(const std::string &control, const QString &text) const;

private:
    struct Loaded {
        std::string bytes;
        QString shown;
    };
    std::map<std::string, Loaded, std::less<>> m_loaded;
};

} // namespace tarvik::app
