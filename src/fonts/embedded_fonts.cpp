#include "fonts/embedded_fonts.h"

#include <QFontDatabase>

namespace tarvik::fonts {

QString EmbeddedFontFamily()
{
    return QStringLiteral("DejaVu Sans");
}

bool RegisterEmbeddedFonts()
{
    bool all = true;
    for (const char *file : {":/fonts/DejaVuSans.ttf", ":/fonts/DejaVuSans-Bold.ttf"})
        all = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 && all;
    return all;
}

} // namespace tarvik::fonts
