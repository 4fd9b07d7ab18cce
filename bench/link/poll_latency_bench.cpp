// Poll period and reading latency of the real window and serial link against the simulator.
//
//   poll_latency_bench [--minutes M | --seconds S] [--noise N]
//
// The window (TForm1 over QtSerialLink, the tool's own code) runs on this thread's event loop,
// shown on the offscreen platform unless QT_QPA_PLATFORM names another; its settings file and
// start-up list live in a temporary folder. An in-process PtySimulator serves a pseudo-terminal
// from its own thread; the window connects to it as the technician does (port name typed, "Connect
// to port" clicked) and then polls it for the whole run. The simulator's load has noise, so almost
// every reply changes the reading shown.
//
// Poll period: the gaps between the steady_clock times at which the simulator received
// consecutive "CS1?" commands. Reading latency: from the moment the simulator has written a
// reply's last byte (see ReplyClock) to Edit_weight's textChanged, and to the next paint event
// Edit_weight receives. Each reading is matched to the latest reply sent before its text changed.
// Last, the paint events each widget received over the run show what the window repaints.

#include "app/tform1.h"
#include "link/qt_serial_link.h"
#include "paint_census.h"
#include "paint_watcher.h"
#include "reply_clock.h"
#include "sample_stats.h"
#include "sim/pty_simulator.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tarvik::bench::Describe;
using tarvik::bench::Summarize;

struct Options {
    std::chrono::milliseconds duration{60'000};
    int noise = 50;
};

[[noreturn]] void Usage(const char *problem)
{
    std::fprintf(stderr,
                 "poll_latency_bench: %s\n"
                 "usage: poll_latency_bench [--minutes M | --seconds S] [--noise N]\n",
                 problem);
    std::exit(2);
}

Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            Usage(("missing value after " + name).c_str());
        const double value = std::atof(argv[++i]);
        if (name == "--minutes" && value > 0)
            options.duration = std::chrono::milliseconds(static_cast<long long>(value * 60'000));
        else if (name == "--seconds" && value > 0)
            options.duration = std::chrono::milliseconds(static_cast<long long>(value * 1000));
        else if (name == "--noise" && value >= 0)
            options.noise = static_cast<int>(value);
        else
            Usage(("bad option " + name).c_str());
    }
    return options;
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::vector<double> PollPeriods(const std::vector<tarvik::sim::ReceivedCommand> &commands)
{
    std::vector<double> periods;
    const Clock::time_point *previous = nullptr;
    for (const auto &command : commands) {
        if (command.kind != tarvik::sim::ControllerCommand::Poll)
            continue;
        if (previous != nullptr)
            periods.push_back(Milliseconds(command.at - *previous));
        previous = &command.at;
    }
    return periods;
}

// For each shown reading, the time since the latest reply sent before it.
std::vector<double> LatenciesFromReplies(const std::vector<Clock::time_point> &sent,
                                         const std::vector<Clock::time_point> &shown)
{
    std::vector<double> latencies;
    for (const Clock::time_point at : shown) {
        const auto after = std::upper_bound(sent.begin(), sent.end(), at);
        if (after != sent.begin())
            latencies.push_back(Milliseconds(at - *(after - 1)));
    }
    return latencies;
}

// For each text change, the first paint at or after it and before the next change.
std::vector<Clock::time_point> FirstPaintAfterEachChange(const std::vector<Clock::time_point> &changes,
                                                         const std::vector<Clock::time_point> &paints)
{
    std::vector<Clock::time_point> firstPaints;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto paint = std::lower_bound(paints.begin(), paints.end(), changes[i]);
        if (paint == paints.end())
            break;
        if (i + 1 < changes.size() && *paint >= changes[i + 1])
            continue;
        firstPaints.push_back(*paint);
    }
    return firstPaints;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = ParseOptions(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Weighing Machine"));

    tarvik::bench::ReplyClock replyClock;
    tarvik::sim::SimulatorOptions simulatorOptions;
    simulatorOptions.controller.load = 1000;
    simulatorOptions.controller.noise = options.noise;
    simulatorOptions.log = [&replyClock](const std::string &line) { replyClock.onLogLine(line); };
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

    auto *weight = form.findChild<QLineEdit *>(QStringLiteral("Edit_weight"));
    std::vector<Clock::time_point> textChanges;
    QObject::connect(weight, &QLineEdit::textChanged, weight,
                     [&textChanges] { textChanges.push_back(Clock::now()); });
    const tarvik::bench::PaintWatcher paints(weight);
    const tarvik::bench::PaintCensus census(application);

    form.findChild<QComboBox *>(QStringLiteral("Combo_com_name"))
        ->setEditText(QString::fromStdString(simulator.devicePath()));
    form.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    if (form.state().PortOpen != 1)
        Usage("the window did not open the simulator's port");

    std::printf("platform %s, %lld s of polling, load 1000 g with noise +/-%d counts\n",
                qPrintable(QApplication::platformName()),
                static_cast<long long>(options.duration.count() / 1000), options.noise);
    std::fflush(stdout);
    QTimer::singleShot(options.duration, &application, &QApplication::quit);
    QApplication::exec();
    form.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    simulator.stop();

    const std::vector<Clock::time_point> sent = replyClock.sentTimes();
    const std::vector<Clock::time_point> painted = FirstPaintAfterEachChange(textChanges, paints.paintTimes());
    std::printf("replies sent %zu, readings shown %zu\n", sent.size(), textChanges.size());
    std::printf("poll period (ms)                          %s\n",
                Describe(Summarize(PollPeriods(simulator.history().commands))).c_str());
    std::printf("reply's last byte to Edit_weight text (ms)  %s\n",
                Describe(Summarize(LatenciesFromReplies(sent, textChanges))).c_str());
    std::printf("reply's last byte to Edit_weight paint (ms) %s\n",
                Describe(Summarize(LatenciesFromReplies(sent, painted))).c_str());
    std::printf("paint events per widget:");
    for (const auto &[widget, count] : census.counts())
        std::printf(" %s %d,", widget.c_str(), count);
    std::printf("\n");
    return 0;
}
