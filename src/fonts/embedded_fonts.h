#pragma once
// DejaVu Sans and DejaVu Sans Bold (Debian's fonts-dejavu-core), compiled into the programs as the
// resources :/fonts/DejaVuSans.ttf and :/fonts/DejaVuSans-Bold.ttf, so that the window and the PDF
// report look alike on every machine, whatever fonts it has or lacks.

#include <QString>

namespace tarvik::fonts {

// The family of the two fonts.
QString EmbeddedFontFamily();

// Registers both with the application's font database; a QGuiApplication must exist. Returns false
// when one could not be registered.
bool RegisterEmbeddedFonts();

} // namespace tarvik::fonts
