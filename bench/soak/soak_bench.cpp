// The soak run: the real window and serial link poll tarvik-sim's engine on a pseudo-terminal for
// as long as asked, with noise on the load cell, loads that change, both reply modes and, once a
// minute, spells of garbage (short and longer than one 100-byte read) and of replies split across
// reads. Every report interval it prints resident memory, CPU time, polls, readings shown, error
// boxes and the size of the log; at the end a summary. It is a measurement, not a test: it never
// fails on a figure, it reports it.
//
//   soak_bench --minutes 60 [--report-seconds 60] [--clean] [--clear-log]
//
// --clean leaves the faults out (noise, loads and modes stay), to tell what the faults cost from
// what the polling itself does. --clear-log presses "Clear" once a minute, as a technician would,
// to tell the log's growth from any other.

#include "box_counter.h"
#include "process_usage.h"

#include "app/tform1.h"
#include "link/qt_serial_link.h"
#include "sim/pty_simulator.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tarvik;
using namespace tarvik::app;
using namespace tarvik::link;
using tarvik::soak::ProcessUsage;
using tarvik::soak::ReadProcessUsage;

namespace {

constexpr int kNoiseCounts = 3;
constexpr std::array<double, 5> kLoads{0, 100, 1000, 2500, 400};
constexpr int kCycleSeconds = 60;
constexpr int kLoadStepSeconds = 10;

struct Options {
    double minutes = 60;
    int reportSeconds = 60;
    bool faults = true;
    bool clearLog = false;
};

Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--minutes" && i + 1 < argc)
            options.minutes = std::atof(argv[++i]);
        else if (arg == "--report-seconds" && i + 1 < argc)
            options.reportSeconds = std::atoi(argv[++i]);
        else if (arg == "--clean")
            options.faults = false;
        else if (arg == "--clear-log")
            options.clearLog = true;
        else {
            std::fprintf(stderr, "usage: soak_bench --minutes N [--report-seconds S] [--clean] [--clear-log]\n");
            std::exit(2);
        }
    }
    if (options.minutes <= 0 || options.reportSeconds <= 0) {
        std::fprintf(stderr, "soak_bench: minutes and report seconds must be positive\n");
        std::exit(2);
    }
    return options;
}

template <class T>
T *Find(QWidget &form, const char *name)
{
    auto *widget = form.findChild<T *>(QString::fromLatin1(name));
    if (!widget) {
        std::fprintf(stderr, "soak_bench: no control %s\n", name);
        std::exit(1);
    }
    return widget;
}

// What a reading of this load can be: the ADC value (zero 8000, 5 counts per gram, plus noise) or
// the weight (1 g divisions; noise moves it at most one division).
bool Plausible(long long value, double load)
{
    const long long adc = 8000 + std::llround(load * 5);
    const long long grams = std::llround(load);
    return std::llabs(value - adc) <= kNoiseCounts || std::llabs(value - grams) <= 1;
}

// Once a minute: 5 s of short garbage bursts, 5 s of bursts longer than one read, 5 s of replies
// cut in three pieces, then clean replies again.
sim::Fault FaultAt(int secondInCycle)
{
    sim::Fault fault;
    if (secondInCycle >= 40 && secondInCycle < 45) {
        fault.kind = sim::FaultKind::Garbage;
        fault.garbageMax = 8;
    } else if (secondInCycle >= 45 && secondInCycle < 50) {
        fault.kind = sim::FaultKind::Garbage;
        fault.garbageMax = 300;
    } else if (secondInCycle >= 50 && secondInCycle < 55) {
        fault.kind = sim::FaultKind::Split;
        fault.splitAt = {2, 4};
    }
    return fault;
}

class Soak : public QObject {
public:
    Soak(const Options &options, const QString &folder)
        : m_options(options), m_simulator(SimulatorOptions()),
          m_form(m_link, {folder + QStringLiteral("/tarvik-setting"), (folder + QStringLiteral("/autostart")).toStdString()})
    {
        m_simulator.state()->controller.setNoise(kNoiseCounts);
        m_simulator.start();
        connect(Find<QLineEdit>(m_form, "Edit_weight"), &QLineEdit::textChanged, this, &Soak::reading);
        connect(&m_tick, &QTimer::timeout, this, &Soak::tick);
        m_tick.setInterval(1000);
    }

    int run()
    {
        m_start = ReadProcessUsage();
        m_clock.start();
        std::printf("soak: %.1f minutes, report every %d s, %s%s, device %s\n", m_options.minutes,
                    m_options.reportSeconds, m_options.faults ? "with faults" : "clean line",
                    m_options.clearLog ? ", log cleared once a minute" : "", m_simulator.devicePath().c_str());
        std::printf("%8s %9s %9s %9s %9s %8s %8s %9s %9s %6s %8s %6s\n", "elapsed", "rss_kib", "hwm_kib",
                    "cpu_s", "gui_cpu_s", "polls", "replies", "readings", "unexpect", "boxes", "memo_ln",
                    "rxline");
        report();

        Find<QComboBox>(m_form, "Combo_com_name")->setEditText(QString::fromStdString(m_simulator.devicePath()));
        Find<QComboBox>(m_form, "Combo_com_speed")->setEditText(QStringLiteral("9600"));
        Find<QPushButton>(m_form, "BitBtn3")->click();
        if (m_form.state().PortOpen != 1) {
            std::printf("soak: the port did not open\n");
            return 1;
        }
        m_tick.start();
        return QApplication::exec();
    }

private:
    static sim::SimulatorOptions SimulatorOptions()
    {
        sim::SimulatorOptions options;
        options.log = [](const std::string &) {};
        return options;
    }

    void reading(const QString &text)
    {
        ++m_readings;
        bool ok = false;
        const long long value = text.toLongLong(&ok);
        if (ok && (Plausible(value, m_load) || Plausible(value, m_previousLoad)))
            return;
        ++m_unexpected;
        if (m_unexpectedTexts.size() < 20)
            m_unexpectedTexts << text;
    }

    void tick()
    {
        ++m_seconds;
        const int inCycle = m_seconds % kCycleSeconds;
        const bool weightMinute = (m_seconds / kCycleSeconds) % 2 == 1;

        if (inCycle == 0)
            Find<QPushButton>(m_form, weightMinute ? "BitBtn4" : "BitBtn6")->click();
        if (inCycle == 30 && m_options.clearLog)
            Find<QPushButton>(m_form, "BitBtn15")->click();
        if (inCycle % kLoadStepSeconds == 0) {
            m_previousLoad = m_load;
            m_load = kLoads[static_cast<std::size_t>(m_seconds / kLoadStepSeconds) % kLoads.size()];
            m_simulator.state()->controller.setLoad(m_load);
        }
        const sim::Fault fault = m_options.faults ? FaultAt(inCycle) : sim::Fault{};
        if (!(fault == m_simulator.state()->fault))
            m_simulator.state()->fault = fault;

        countTraffic();
        if (m_seconds % m_options.reportSeconds == 0)
            report();
        if (m_clock.elapsed() >= static_cast<qint64>(m_options.minutes * 60000)) {
            m_tick.stop();
            summary();
            QApplication::exit(m_form.state().PortOpen == 1 ? 0 : 1);
        }
    }

    // The simulator keeps its whole history; it is counted and emptied every second so that its
    // memory, which lives in this process too, stays out of the figures.
    void countTraffic()
    {
        const sim::History history = m_simulator.history();
        m_simulator.clearHistory();
        for (const auto &command : history.commands) {
            if (command.kind == sim::ControllerCommand::Poll)
                ++m_polls;
            else
                ++m_otherCommands;
        }
        m_replies += static_cast<long long>(history.replies.size());
    }

    void report()
    {
        const ProcessUsage usage = ReadProcessUsage();
        std::printf("%7.1fm %9lld %9lld %9.2f %9.2f %8lld %8lld %9lld %9lld %6lld %8d %6zu\n",
                    static_cast<double>(m_clock.elapsed()) / 60000.0, static_cast<long long>(usage.rssKiB),
                    static_cast<long long>(usage.peakKiB), usage.processCpuSeconds - m_start.processCpuSeconds,
                    usage.threadCpuSeconds - m_start.threadCpuSeconds, m_polls, m_replies, m_readings,
                    m_unexpected, static_cast<long long>(m_boxes.texts().size()),
                    Find<QPlainTextEdit>(m_form, "Memo_current")->blockCount(), m_form.decoder().RxLine().size());
        std::fflush(stdout);
        if (m_firstReport.rssKiB < 0 && m_seconds > 0)
            m_firstReport = usage;
    }

    void summary()
    {
        const ProcessUsage end = ReadProcessUsage();
        const double wall = static_cast<double>(m_clock.elapsed()) / 1000.0;
        const double cpu = end.processCpuSeconds - m_start.processCpuSeconds;
        const double guiCpu = end.threadCpuSeconds - m_start.threadCpuSeconds;
        std::printf("\nsummary\n");
        std::printf("  wall time            %.0f s\n", wall);
        std::printf("  resident at start    %lld KiB (after the first report: %lld KiB)\n",
                    static_cast<long long>(m_start.rssKiB), static_cast<long long>(m_firstReport.rssKiB));
        std::printf("  resident at end      %lld KiB (peak %lld KiB)\n", static_cast<long long>(end.rssKiB),
                    static_cast<long long>(end.peakKiB));
        std::printf("  CPU, whole process   %.2f s (%.2f %% of one core)\n", cpu, 100.0 * cpu / wall);
        std::printf("  CPU, window thread   %.2f s (%.2f %% of one core)\n", guiCpu, 100.0 * guiCpu / wall);
        std::printf("  polls received       %lld (%.2f per second)\n", m_polls, static_cast<double>(m_polls) / wall);
        std::printf("  other commands       %lld\n", m_otherCommands);
        std::printf("  replies sent         %lld\n", m_replies);
        std::printf("  readings shown       %lld\n", m_readings);
        std::printf("  unexpected readings  %lld", m_unexpected);
        for (const QString &text : m_unexpectedTexts)
            std::printf(" [%s]", text.toLatin1().constData());
        std::printf("\n  error boxes          %lld\n", static_cast<long long>(m_boxes.texts().size()));
        for (const QString &text : m_boxes.texts())
            std::printf("    %s\n", text.toUtf8().constData());
        std::printf("  log lines            %d\n", Find<QPlainTextEdit>(m_form, "Memo_current")->blockCount());
        std::printf("  link open at end     %s\n", m_form.state().PortOpen == 1 ? "yes" : "no");
        std::fflush(stdout);
    }

    const Options m_options;
    sim::PtySimulator m_simulator;
    QtSerialLink m_link;
    TForm1 m_form;
    soak::BoxCounter m_boxes;
    QTimer m_tick;
    QElapsedTimer m_clock;
    ProcessUsage m_start;
    ProcessUsage m_firstReport;
    int m_seconds = 0;
    double m_load = 0;
    double m_previousLoad = 0;
    long long m_polls = 0;
    long long m_otherCommands = 0;
    long long m_replies = 0;
    long long m_readings = 0;
    long long m_unexpected = 0;
    QStringList m_unexpectedTexts;
};

} // namespace

int main(int argc, char **argv)
{
    const Options options = ParseOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Weighing Machine"));
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "soak_bench: no temporary folder\n");
        return 1;
    }
    Soak soak(options, folder.path());
    return soak.run();
}
