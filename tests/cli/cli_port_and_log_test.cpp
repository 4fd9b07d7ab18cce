// tarvik-cli's line values, its messages about the port, its end on a closed output and its log,
// as a technician's script meets them: the real program against tarvik-sim on a pseudo-terminal.
// One row per fault seen on the command line; the simulator's history proves what reached the
// line.

#include "cli_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarvik;
using namespace tarvik::test;

namespace {

struct Outcome {
    int status = -1;
    QString output;
    QString error;
};

struct Place {
    sim::PtySimulator &simulator;
    QTemporaryDir &dir;
    QString port() const { return QString::fromStdString(simulator.devicePath()); }
    QString file(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
};

QString Content(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A file of 64 GB that takes no disk (sparse, as `truncate -s 64G` makes it).
bool Huge(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(qint64{64} << 30);
}

// `answer`: one line on standard input before it ends.
Outcome Run(const Place &place, const QStringList &arguments, const std::optional<QByteArray> &answer = {})
{
    Cli cli(place.simulator, arguments);
    if (answer)
        cli.answer(*answer);
    cli.endInput();
    Outcome outcome;
    outcome.status = cli.finish();
    outcome.output = cli.output();
    outcome.error = cli.error();
    return outcome;
}

struct Row {
    const char *name;
    const char *fault; // the simulator's, as its --fault takes it
    // Runs the case and checks what only it can; the table checks the status and the message.
    std::function<Outcome(const Place &)> run;
    int status;
    // Standard error holds this, with "%port" the simulator's device and "%file" the row's file.
    const char *error;
    const char *file; // a name in the row's folder
    bool lineTouched; // whether anything may reach the simulator
};

const Row kRows[] = {
    {"ASpeedOutsideTheWindowsListIsRefusedNamingIt", "none",
     [](const Place &p) {
         return Run(p, {"--speed", "19200", "read"});
     },
     2, "--speed takes 300, 2400, 4800 or 9600, not 19200", "", false},
    {"DataAndStopBitsOutsideTheListsAreRefused", "none",
     [](const Place &p) {
         const Outcome bits = Run(p, {"--bits", "5", "read"});
         EXPECT_EQ(bits.status, 2);
         EXPECT_TRUE(bits.error.contains("--bits takes 7 or 8, not 5")) << bits.error.toStdString();
         return Run(p, {"--stop", "3", "read"});
     },
     2, "--stop takes 1 or 2, not 3", "", false},
    {"ASettingsFileValueOutsideTheListIsRefusedNamingFileAndKey", "none",
     [](const Place &p) {
         QFile settings(p.file("tarvik-setting.ini"));
         EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
         settings.write("[Com port]\r\nName=" + p.port().toUtf8() + "\r\nData bits=5\r\n");
         settings.close();
         return Run(p, {"--settings", settings.fileName(), "read"});
     },
     2, "%file: [Com port] Data bits=5 is none of 7 or 8", "tarvik-setting.ini", false},
    {"ParityIsTakenInAnyCaseAndTheLogHeaderHoldsAllFiveSettings", "none",
     [](const Place &p) {
         const QString log = p.file("header.log");
         const Outcome outcome =
             Run(p, {"--parity", "odd", "--bits", "7", "--stop", "2", "--log", log, "read"});
         EXPECT_TRUE(Content(log).contains(p.port() + ": 9600 baud, parity Odd, 7 data bits, 2 stop bits\n"))
             << Content(log).toStdString();
         return outcome;
     },
     0, "", "", true},
    {"AMissingPortSaysSoInsteadOfInUse", "none",
     [](const Place &p) {
         return Run(p, {"--port", p.file("ttyUSB9"), "read"});
     },
     3, "tarvik-cli: %file: no such port\n", "ttyUSB9", false},
    {"ANamedPortShowsItsDevice", "none",
     [](const Place &p) {
         return Run(p, {"--port", "COM99", "read"});
     },
     3, "tarvik-cli: COM99 (/dev/ttyS98): ", "", false},
    {"ADeviceThatRefusesTheLineSettingsIsNamedWithThem", "none",
     [](const Place &p) {
         return Run(p, {"--port", "/dev/null", "read"});
     },
     3, "tarvik-cli: /dev/null: cannot open with 9600 baud, parity None, 8 data bits, 1 stop bit: ", "",
     false},
    {"ASilentControllerSaysNothingArrived", "silent",
     [](const Place &p) {
         return Run(p, {"--reply-timeout", "700", "read"});
     },
     3, "tarvik-cli: %port: no reading from the controller within 700 ms: nothing arrived\n", "", true},
    {"AGarbledLineSaysThatBytesCame", "garbage",
     [](const Place &p) {
         return Run(p, {"--reply-timeout", "1000", "read"});
     },
     3, "bytes arrived, but none of them made one", "", true},
    {"ASilentCounterNamesThePort", "silent",
     [](const Place &p) {
         return Run(p, {"--reply-timeout", "700", "counter"});
     },
     3, "tarvik-cli: %port: no counter from the controller within 700 ms: nothing arrived\n", "", true},
    {"AClosedOutputEndsWithThePortClosedForTheNextRun", "none",
     [](const Place &p) {
         // As a shell runs it: head leaves after the first line, the next write finds no reader.
         QProcess shell;
         shell.start(QStringLiteral("/bin/sh"),
                     {"-c", "{ \"$0\" --port \"$1\" read --count 50; echo \"status $?\" >&2; } | head -1",
                      CliPath(), p.port()});
         EXPECT_TRUE(shell.waitForFinished(20000));
         const QString error = QString::fromLocal8Bit(shell.readAllStandardError());
         EXPECT_TRUE(error.contains("cannot write to standard output: Broken pipe\nstatus 141\n"))
             << error.toStdString();
         // The port was closed, so its exclusive mode is gone: the next run opens it.
         return Run(p, {"read"});
     },
     0, "", "", true},
    {"TheLogTellsTwoRunsApartAndHoldsValuesQuestionsAndAnswers", "none",
     [](const Place &p) {
         const QString log = p.file("shared.log");
         EXPECT_EQ(Run(p, {"--log", log, "parameters"}).status, 0);
         const Outcome calibrate = Run(p, {"--log", log, "calibrate", "--weight", "2000"}, "");
         const QString text = Content(log);
         const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
         const QRegularExpression stamp(
             "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z tarvik-cli\\[(\\d+)\\] " +
             QRegularExpression::escape(p.port()) + ": ");
         QSet<QString> processes;
         for (const QString &line : lines) {
             const QRegularExpressionMatch match = stamp.match(line);
             EXPECT_TRUE(match.hasMatch()) << line.toStdString();
             processes.insert(match.captured(1));
         }
         EXPECT_EQ(processes.size(), 2) << text.toStdString();
         for (const char *expected :
              {"decoded parameters: divisions 3000, scale division 1, ADC zero 8000, swing 15000\n",
               "decoded ADC 8000\n", ": asked: ", ": answered with an empty line\n",
               ": standard input ended\n", " send 45  |E|\n"})
             EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                     << text.toStdString();
         return calibrate;
     },
     2, "standard input ended before the answer to: ", "", true},
    // A named pipe without a reader used to hold the open, with the interrupts blocked for their
    // watcher: only SIGKILL ended it. The table's run has a deadline, so a hang fails the row.
    {"ALogThatIsANamedPipeIsRefusedAtOnce", "none",
     [](const Place &p) {
         EXPECT_EQ(::mkfifo(p.file("pipe.log").toLocal8Bit().constData(), 0600), 0);
         return Run(p, {"--log", p.file("pipe.log"), "read"});
     },
     2, "cannot write the log %file: it is not a regular file", "pipe.log", false},
    {"ALogOnAFullDeviceIsRefusedBeforeThePortOpens", "none",
     [](const Place &p) {
         return Run(p, {"--log", "/dev/full", "read"});
     },
     2, "cannot write the log /dev/full: ", "", false},
    {"ALogThatFillsUpEndsTheRunNamingIt", "none",
     [](const Place &p) {
         Cli cli(p.simulator, {"--log", p.file("full.log"), "read", "--count", "30"}, WithFileSizeLimit(1024));
         cli.endInput();
         Outcome outcome{cli.finish(), cli.output(), cli.error()};
         // The run stopped at the first line the log could not take, long before 30 readings.
         EXPECT_LT(outcome.output.count('\n'), 30) << outcome.output.toStdString();
         return outcome;
     },
     7, "cannot write the log %file: File too large", "full.log", true},
    // Read whole, a file of 64 GB (sparse: it takes no disk) exhausted the memory.
    {"AHugeBackupIsRefusedUnread", "none",
     [](const Place &p) {
         EXPECT_TRUE(Huge(p.file("huge.json")));
         return Run(p, {"restore", p.file("huge.json")});
     },
     2, "cannot read %file: it is larger than 4 MiB", "huge.json", false},
    {"AHugeRecordIsRefusedUnread", "none",
     [](const Place &p) {
         EXPECT_TRUE(Huge(p.file("huge.json")));
         return Run(p, {"record", p.file("huge.json")});
     },
     2, "cannot read %file: it is larger than 4 MiB", "huge.json", false},
    {"AHugeSettingsFileIsRefusedUnread", "none",
     [](const Place &p) {
         EXPECT_TRUE(Huge(p.file("huge.ini")));
         return Run(p, {"--settings", p.file("huge.ini"), "read"});
     },
     2, "cannot read the settings file %file: it is larger than 4 MiB", "huge.ini", false},
    {"ASettingsFileThatIsANamedPipeIsRefusedAtOnce", "none",
     [](const Place &p) {
         EXPECT_EQ(::mkfifo(p.file("pipe.ini").toLocal8Bit().constData(), 0600), 0);
         return Run(p, {"--settings", p.file("pipe.ini"), "read"});
     },
     2, "cannot read the settings file %file: it is a named pipe, not a regular file", "pipe.ini", false},
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

class CliPortAndLog : public testing::TestWithParam<Row> {
protected:
    sim::PtySimulator simulator{Quiet()};
    QTemporaryDir dir;
};

TEST_P(CliPortAndLog, Row)
{
    const Row &row = GetParam();
    simulator.state()->fault = *sim::parseFault(row.fault);
    simulator.start();
    const Place place{simulator, dir};
    const Outcome outcome = row.run(place);
    EXPECT_EQ(outcome.status, row.status) << outcome.error.toStdString();
    QString error = QString::fromUtf8(row.error);
    error.replace("%port", place.port());
    error.replace("%file", place.file(row.file));
    EXPECT_TRUE(outcome.error.contains(error))
        << outcome.error.toStdString() << "\nwanted: " << error.toStdString();
    if (!row.lineTouched) {
        EXPECT_TRUE(simulator.history().received.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CliPortAndLog, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) {
                             return std::string(info.param.name);
                         });

// Run as root, a file in a folder that a group may write (as a shared one, 2775) is one that
// group's members can swap for a link or write themselves: a settings file naming their own pty
// as the port, a log or a record folder leading into root's files. Each is refused before the
// port opens, naming the path.
TEST(CliAsRoot, APathOthersCouldSteerIsRefusedNamingIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the paths of root alone are judged";
    sim::PtySimulator simulator{Quiet()};
    simulator.start();
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 02775), 0);
    const QString settings = shared + QStringLiteral("/tarvik-setting.ini");
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Com port]\r\nName=" + QByteArray(simulator.devicePath().c_str()) + "\r\n");
    }
    const QString backup = dir.filePath(QStringLiteral("scale.json"));
    {
        QFile file(backup);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"format": "tarvik-setting backup 1", "time": "2026-12-16T21:03:07Z", "port": "x",
                      "tool": "t", "parameters": {"divisions": 3000, "scaleDivision": 1, "adcZero": 8000,
                      "swing": 15000}})");
    }
    const struct {
        QStringList arguments;
        QString path;
    } cases[] = {
        {{"--settings", settings, "read"}, settings},
        {{"--log", shared + QStringLiteral("/run.log"), "read"}, shared + QStringLiteral("/run.log")},
        {{"restore", backup, "--record", shared}, shared},
        {{"restore", backup, "--record", shared + QStringLiteral("/records")}, shared + QStringLiteral("/records")},
        {{"backup", shared + QStringLiteral("/scale.json")}, shared + QStringLiteral("/scale.json")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString error;
        EXPECT_EQ(RunToEnd(simulator, c.arguments, nullptr, &error), 2);
        EXPECT_TRUE(error.contains(QStringLiteral("Not using %1 while running as root: it is under %2, a folder "
                                                  "that others may write (mode 2775)")
                                       .arg(c.path, shared)))
            << error.toStdString();
    }
    EXPECT_TRUE(simulator.history().received.empty());
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("tarvik-setting.ini")});
}

} // namespace
