#pragma once
// tarvik-cli's application object. The PDF report needs Qt Gui (fonts, the painter), and the command
// line must run where there is no display (a service, an SSH session, Wine without X): so it is a
// QGuiApplication on the offscreen platform, chosen here whatever QT_QPA_PLATFORM says, with the
// report's fonts registered from the program's own resources.

#include <QGuiApplication>

#include <memory>

namespace tarvik::report {

std::unique_ptr<QGuiApplication> CommandLineApplication(int &argc, char **argv);

} // namespace tarvik::report
