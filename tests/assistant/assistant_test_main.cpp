// The assistant's pieces are widgets: one application for all the cases, offscreen, with the
// embedded fonts the assistant itself sets, so what is drawn is what the window draws.

#include "fonts/embedded_fonts.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    // The build lists the cases by running this program, with no display and none of ctest's
    // environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    tarvik::fonts::RegisterEmbeddedFonts();
    QFont font = QApplication::font();
    font.setFamily(tarvik::fonts::EmbeddedFontFamily());
    QApplication::setFont(font);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
