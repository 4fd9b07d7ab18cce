#include "report/report_application.h"

#include "fonts/embedded_fonts.h"

#include <cstdio>

namespace tarvik::report {

namespace {

// QGuiApplication looks for a sandbox's marker in the runtime folder, and Qt warns when
// XDG_RUNTIME_DIR is unset (a root shell, a service): no message of this tool, so it is not shown.
void QuietStart(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

} // namespace

std::unique_ptr<QGuiApplication> CommandLineApplication(int &argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietStart);
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(nullptr);
    fonts::RegisterEmbeddedFonts();
    return application;
}

} // namespace tarvik::report
