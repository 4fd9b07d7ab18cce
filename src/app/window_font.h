#pragma once
// The window's typeface travels inside the program: DejaVu Sans and DejaVu Sans Bold (Debian's
// fonts-dejavu-core, compiled in as resources), so that the fixed form lays out alike on Linux, on
// Windows and under Wine, whatever fonts the machine has or lacks.

#include <QFont>

namespace tarvik::app {

// The family every control of the window uses.
QString WindowFontFamily();

// The window's family at that size in pixels (the form's sizes are fixed in pixels, as its
// geometry is) and weight.
QFont WindowFont(int pixelSize, bool bold = false);

// The same font, drawn without the text shaper: for texts of digits and separators that change
// several times a second (the reading, the clock), which the shaper would lay out anew each time
// to the very same pixels, since the window's fonts kern no digits.
QFont UnshapedFont(QFont font);

// Registers the carried fonts with the application's font database and makes the window's family
// the application font (message boxes included). Call once a QApplication exists. Returns false
// when a font could not be registered; the window then falls back to what the system has.
bool UseWindowFonts();

} // namespace tarvik::app
