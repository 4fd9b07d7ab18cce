/*
 * Builds the window's fonts from the embedded family and makes that family the application's
 * default.
 */
#include "app/window_font.h"

#include "fonts/embedded_fonts.h"

#include <QApplication>

namespace tarvik::app {

QString WindowFontFamily()
{
    return fonts::EmbeddedFontFamily();
}

QFont WindowFont(int pixelSize, bool bold)
{
    QFont font(WindowFontFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont UnshapedFont(QFont font)
{
    // Combined with the existing flags, so a strategy the caller already set is kept.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

bool UseWindowFonts()
{
    // A failed registration is only reported; the application font is changed either way.
    const bool all = fonts::RegisterEmbeddedFonts();
    QFont font = QApplication::font();
    font.setFamily(WindowFontFamily());
    QApplication::setFont(font);
    return all;
}

} // namespace tarvik::app
