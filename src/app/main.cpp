#include "app/application_icon.h"
#include "app/caret_blink_timeout.h"
#include "app/tform1.h"
#include "app/window_font.h"
#include "link/native_serial_link.h"

#include <QApplication>
#include <QtGlobal>

namespace {

// On X11 the window's repaints are small (the reading, a status panel, the cursor). Through shared
// memory each repaint of a place shown before waits for a round trip to the X server first, which
// wakes a second thread; through the socket its few kilobytes go without waiting. Qt reads only
// whether the variable is set, so any value a user gave means the same.
void PreferSocketImagesOnX11()
{
#ifdef Q_OS_LINUX
    qputenv("QT_XCB_NO_MITSHM", "1");
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    PreferSocketImagesOnX11();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Weighing Machine"));
    QApplication::setWindowIcon(tarvik::app::ApplicationIcon());
    tarvik::app::UseWindowFonts();

    tarvik::app::CaretBlinkTimeout caretBlinkTimeout(tarvik::app::PlatformCaretBlinkTimeoutMs());
    QApplication::instance()->installEventFilter(&caretBlinkTimeout);

    tarvik::link::NativeSerialLink link;
    tarvik::app::TForm1 form(link);
    form.show();
    return QApplication::exec();
}
