#include "window_font.h"

#include <QApplication>
#include <QFontDatabase>

namespace tarvik {

QString WindowFontFamily()
{
    return QStringLiteral("DejaVu Sans");
}

QFont WindowFont(int pixelSize, bool bold)
{
    QFont font(WindowFontFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

bool UseWindowFonts()
{
    bool all = true;
    for (const char *file : {":/fonts/DejaVuSans.ttf", ":/fonts/DejaVuSans-Bold.ttf"})
        all = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 && all;
    QFont font = QApplication::font();
    font.setFamily(WindowFontFamily());
    QApplication::setFont(font);
    return all;
}

} // namespace tarvik
