#include "application_icon.h"
#include "link/native_serial_link.h"
#include "tform1.h"
#include "window_font.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Weighing Machine"));
    QApplication::setWindowIcon(tarvik::ApplicationIcon());
    tarvik::UseWindowFonts();

    tarvik::NativeSerialLink link;
    tarvik::TForm1 form(link);
    form.show();
    return QApplication::exec();
}
