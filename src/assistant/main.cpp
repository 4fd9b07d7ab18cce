// tarvik-assistant: the guided window that calibrates, verifies and records, for the technician who
// never opens a console. It runs the same procedures as tarvik-cli on the same controller session.

#include "assistant/assistant_window.h"
#include "assistant/help_window.h"
#include "fonts/embedded_fonts.h"
#include "link/native_serial_link.h"
#include "records/calibration_record.h"
#include "tarvik_version.h"

#include <QApplication>
#include <QCommandLineParser>

using namespace tarvik;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik-assistant"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik assistant"));
    QApplication::setApplicationVersion(QLatin1String(kVersion));
    // The same faces on every machine, so the pages lay out alike on Linux, Windows and Wine.
    fonts::RegisterEmbeddedFonts();
    QFont font = QApplication::font();
    font.setFamily(fonts::EmbeddedFontFamily());
    QApplication::setFont(font);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Calibrates, verifies and records a Tarvik scale controller."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption guide(QStringLiteral("guide"), QStringLiteral("Show only the technician's guide."));
    parser.addOption(guide);
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Choose this port on the Connect page."),
                                  QStringLiteral("name"));
    parser.addOption(port);
    parser.process(application);

    assistant::HelpWindow help;
    if (parser.isSet(guide)) {
        help.showAt(QString());
        return QApplication::exec();
    }
    // The guide is a companion of the window: closing the window ends the program.
    help.setAttribute(Qt::WA_QuitOnClose, false);
    link::NativeSerialLink serial;
    assistant::AssistantWindow window(serial, records::DefaultRecordFolder());
    QObject::connect(&window, &assistant::AssistantWindow::helpRequested, &help, &assistant::HelpWindow::showAt);
    if (parser.isSet(port))
        window.choosePort(parser.value(port));
    window.show();
    return QApplication::exec();
}
