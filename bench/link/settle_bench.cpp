// How long after a load change the window's status panel 1 says "Stable" again.
//
//   settle_bench [--changes N] [--noise N]
//
// The real window and serial link against an in-process simulator, as in poll_latency_bench. The
// load alternates between 0 and 1000 g (5000 counts apart); after each change the bench waits for
// the panel to leave "ADC, Stable" and then measures until it shows it again. The simulator's noise
// is uniform within +/-N counts, so the spread of calm readings reaches 2N; above the rule's limit
// of 5 counts the panel keeps saying "Moving" and the change is reported as never settled.

#include "app/tform1.h"
#include "link/qt_serial_link.h"
#include "sample_stats.h"
#include "sim/pty_simulator.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Options {
    int changes = 10;
    int noise = 2;
};

[[noreturn]] void Usage(const char *problem)
{
    std::fprintf(stderr, "settle_bench: %s\nusage: settle_bench [--changes N] [--noise N]\n", problem);
    std::exit(2);
}

Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            Usage(("missing value after " + name).c_str());
        const int value = std::atoi(argv[++i]);
        if (name == "--changes" && value > 0)
            options.changes = value;
        else if (name == "--noise" && value >= 0)
            options.noise = value;
        else
            Usage(("bad option " + name).c_str());
    }
    return options;
}

// Runs the event loop until the condition holds or the time is up; the milliseconds it took, or -1.
qint64 WaitFor(const std::function<bool()> &condition, qint64 limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return -1;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return timer.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = ParseOptions(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Weighing Machine"));

    tarvik::sim::SimulatorOptions simulatorOptions;
    simulatorOptions.controller.noise = options.noise;
    simulatorOptions.log = [](const std::string &) {};
    tarvik::sim::PtySimulator simulator(std::move(simulatorOptions));
    simulator.start();

    QTemporaryDir folder;
    if (!folder.isValid())
        Usage("cannot make a temporary folder");
    const tarvik::app::WindowEnvironment environment{
        folder.filePath(QStringLiteral("tarvik-setting")),
        folder.filePath(QStringLiteral("autostart")).toStdString()};
    tarvik::link::QtSerialLink link;
    tarvik::app::TForm1 form(link, environment);
    form.show();
    form.findChild<QComboBox *>(QStringLiteral("Combo_com_name"))
        ->setEditText(QString::fromStdString(simulator.devicePath()));
    form.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    if (form.state().PortOpen != 1)
        Usage("the window did not open the simulator's port");

    const auto stable = [&form] { return form.statusPanelText(1) == QStringLiteral("ADC, Stable"); };
    std::printf("noise +/-%d counts, %d load changes of 5000 counts\n", options.noise, options.changes);
    if (WaitFor(stable, 10'000) < 0)
        std::printf("never stable before the first change: panel says \"%s\"\n", qPrintable(form.statusPanelText(1)));

    std::vector<double> settle;
    int unsettled = 0;
    for (int i = 0; i < options.changes; ++i) {
        simulator.state()->controller.setLoad(i % 2 == 0 ? 1000 : 0);
        QElapsedTimer sinceChange;
        sinceChange.start();
        WaitFor([&] { return !stable(); }, 3000);
        if (WaitFor(stable, 10'000) < 0) {
            ++unsettled;
            continue;
        }
        settle.push_back(static_cast<double>(sinceChange.elapsed()));
    }
    form.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    simulator.stop();

    std::printf("load change to \"ADC, Stable\" (ms)  %s\n",
                tarvik::bench::Describe(tarvik::bench::Summarize(settle)).c_str());
    std::printf("changes never stable within 10 s: %d\n", unsettled);
    return 0;
}
