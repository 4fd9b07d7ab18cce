// The poll period of the controller session over the Win32 serial link, for a run under wine
// against tarvik-sim through a wine COM port (tests/windows/with_simulator_port runs it so):
// the session polls every 333 ms, and the gaps between the readings it decodes are the period
// the window sees. Prints count, mean, min, median, p99 and max of the gaps.
//   with_simulator_port build-windows-sim/tarvik-sim session_poll_bench.exe [seconds]
#include "link/controller_session.h"
#include "link/win32_serial_link.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const char *port = std::getenv("TARVIK_TEST_PORT");

    tarvik::link::Win32SerialLink link;
    tarvik::link::ControllerSession session(link);
    std::vector<std::chrono::steady_clock::time_point> readings;
    QObject::connect(&session, &tarvik::link::ControllerSession::measurementReceived,
                     [&] { readings.push_back(std::chrono::steady_clock::now()); });
    const QString name = QString::fromLocal8Bit(port != nullptr ? port : "COM5");
    tarvik::settings::LineSettings settings;
    settings.baudRate = 9600;
    try {
        if (!session.probe(name))
            throw tarvik::link::LinkError(QStringLiteral("held or missing"));
        session.open(name, settings);
    } catch (const tarvik::link::LinkError &error) {
        std::printf("the port did not open: %s\n", error.what());
        return 1;
    }
    QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    session.close();

    std::vector<double> gaps;
    for (std::size_t i = 1; i < readings.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(readings[i] - readings[i - 1]).count());
    if (gaps.empty()) {
        std::printf("no readings\n");
        return 1;
    }
    double sum = 0;
    for (const double gap : gaps)
        sum += gap;
    std::sort(gaps.begin(), gaps.end());
    std::printf("%zu readings in %d s; gap ms: mean %.1f, min %.1f, median %.1f, p99 %.1f, max %.1f\n",
                readings.size(), seconds, sum / static_cast<double>(gaps.size()), gaps.front(),
                gaps[gaps.size() / 2], gaps[gaps.size() * 99 / 100], gaps.back());
    return 0;
}
