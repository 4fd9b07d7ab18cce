#pragma once
// One run of the real tarvik-cli, as a child process, against tarvik-sim on a pseudo-terminal, and
// what the simulator received meanwhile. TARVIK_CLI_UNDER_TEST in the environment names another
// tarvik-cli to run instead, so the same cases can be tried on an older build.

#include "protocol/bytes.h"
#include "sim/pty_simulator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tarvik::test {

inline sim::SimulatorOptions Quiet()
{
    sim::SimulatorOptions options;
    options.log = [](const std::string &) {};
    return options;
}

inline protocol::Bytes Frames(const sim::PtySimulator &simulator, sim::ControllerCommand kind)
{
    protocol::Bytes all;
    for (const sim::ReceivedCommand &command : simulator.history().commands) {
        if (command.kind == kind)
            all.insert(all.end(), command.bytes.begin(), command.bytes.end());
    }
    return all;
}

inline std::vector<sim::ControllerCommand> UserCommands(const sim::PtySimulator &simulator)
{
    std::vector<sim::ControllerCommand> kinds;
    for (const sim::ReceivedCommand &command : simulator.history().commands) {
        if (command.kind != sim::ControllerCommand::Poll)
            kinds.push_back(command.kind);
    }
    return kinds;
}

inline QString CliPath()
{
    const QByteArray other = qgetenv("TARVIK_CLI_UNDER_TEST");
    return other.isEmpty() ? QStringLiteral(TARVIK_CLI_PATH) : QString::fromLocal8Bit(other);
}

// A command line that runs the one after it with its files limited to `bytes`, as on a disk that
// fills there: a write past the limit fails (EFBIG; SIGXFSZ is ignored, as a full disk sends none).
inline QStringList WithFileSizeLimit(qint64 bytes)
{
    return {QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 -- \"$@\"").arg(bytes), QStringLiteral("sh")};
}

// One run of tarvik-cli on the simulator's port; `wrapper` (its program first) runs it when given.
class Cli {
public:
    Cli(const sim::PtySimulator &simulator, const QStringList &arguments, const QStringList &wrapper = {})
        : Cli(QString::fromStdString(simulator.devicePath()), arguments, wrapper)
    {
    }
    // On a port named otherwise, such as a link of the test's own to the simulator's device.
    Cli(const QString &port, const QStringList &arguments, const QStringList &wrapper = {})
    {
        const QStringList cli =
            QStringList{QStringLiteral("--port"), port, QStringLiteral("--speed"), QStringLiteral("9600")} + arguments;
        // A data folder of this run's own: the records a run writes by default go there and go
        // with it, so no run sees another's and none pile up in the build folder.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome.path());
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(wrapper.isEmpty() ? CliPath() : wrapper.first());
        m_process.setArguments(wrapper.isEmpty() ? cli : wrapper.mid(1) + QStringList{CliPath()} + cli);
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted(5000));
    }
    ~Cli()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits until standard output holds the text; false after the timeout or when the run ended.
    bool waitForOutput(const QString &text, int timeoutMs = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output().contains(text)) {
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return output().contains(text);
            m_process.waitForReadyRead(100);
        }
        return true;
    }

    void answer(const QByteArray &line) { m_process.write(line + '\n'); }
    void endInput() { m_process.closeWriteChannel(); }
    void interrupt() { m_process.terminate(); }

    // The exit status, or -1 when the run did not end in time.
    int finish(int timeoutMs = 30000)
    {
        // waitForFinished() is false for a run that has already ended, as seen by waitForOutput().
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
            return -1;
        output();
        m_error += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

    QString output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        return m_output;
    }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dataHome;
    QProcess m_process;
    QString m_output;
    QString m_error;
};

// One run that asks nothing, to its end: the exit status, and what it printed when asked for.
inline int RunToEnd(const sim::PtySimulator &simulator, const QStringList &arguments, QString *output = nullptr,
                    QString *error = nullptr)
{
    Cli cli(simulator, arguments);
    const int status = cli.finish();
    if (output)
        *output = cli.output();
    if (error)
        *error = cli.error();
    return status;
}

} // namespace tarvik::test
