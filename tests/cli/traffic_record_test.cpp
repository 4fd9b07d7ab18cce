// The --log record: one line per event with its time, bytes in hexadecimal and as text, appended.

#include "cli/exit_status.h"
#include "cli/traffic_record.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarvik::cli;

namespace {

QString Content(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

TEST(TrafficRecord, ShowsBytesInHexAndTheirPrintableText)
{
    EXPECT_EQ(TrafficRecord::BytesText(QByteArray("CS1?")), QStringLiteral("43 53 31 3F  |CS1?|"));
    EXPECT_EQ(TrafficRecord::BytesText(QByteArray("W+\x01\xE2\x40\r\n", 7)),
              QStringLiteral("57 2B 01 E2 40 0D 0A  |W+..@..|"));
    EXPECT_EQ(TrafficRecord::BytesText(QByteArray("\x00\x7F", 2)), QStringLiteral("00 7F  |..|"));
}

TEST(TrafficRecord, AppendsLinesNamingTimeProcessAndPortAcrossRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.log"));
    {
        TrafficRecord record(
            path, QStringLiteral("COM1"), [] { return QStringLiteral("T1"); }, 41);
        record.bytes("send", QByteArray("E"));
        record.note(QStringLiteral("close"));
    }
    {
        TrafficRecord record(
            path, QStringLiteral("/dev/ttyUSB0"), [] { return QStringLiteral("T2"); }, 42);
        record.bytes("recv", QByteArray("OK\r\n"));
    }
    EXPECT_EQ(Content(path), QStringLiteral("T1 tarvik-cli[41] COM1: send 45  |E|\n"
                                            "T1 tarvik-cli[41] COM1: close\n"
                                            "T2 tarvik-cli[42] /dev/ttyUSB0: recv 4F 4B 0D 0A  |OK..|\n"));
}

TEST(TrafficRecord, StampsLinesInUtcWithTheZoneAndThisProcess)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.log"));
    TrafficRecord(path, QStringLiteral("COM2")).note(QStringLiteral("open"));
    const QString line = Content(path);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z "
                                                  "tarvik-cli\\[%1\\] COM2: open\\n$")
                                       .arg(QCoreApplication::applicationPid()))
                    .match(line)
                    .hasMatch())
        << line.toStdString();
}

TEST(TrafficRecord, ALogThatCannotBeWrittenIsBadUsage)
{
    QTemporaryDir dir;
    try {
        TrafficRecord record(dir.path(), QStringLiteral("COM1")); // a folder
        FAIL() << "opened a folder as the log";
    } catch (const CommandFailure &failure) {
        EXPECT_EQ(failure.status(), ExitStatus::BadUsage);
    }
}

// What someone else may have put at the log's name is refused and left as it was, and for root
// so is a log in a folder others may write.
TEST(TrafficRecord, ALogSomeoneElseCouldSteerIsRefusedNamingIt)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("her-notes.txt"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine\n");
    }
    const QString link = dir.filePath(QStringLiteral("link.log"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString pipe = dir.filePath(QStringLiteral("pipe.log"));
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 02775), 0);
    const QString inShared = shared + QStringLiteral("/run.log");
    const struct {
        QString path;
        unsigned userId;
        const char *refusal;
    } cases[] = {
        {link, 1000, "is a symbolic link"},
        {pipe, 1000, "is not a regular file"},
        {inShared, 0, "while running as root"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            TrafficRecord record(c.path, QStringLiteral("COM1"), {}, 0, c.userId);
            ADD_FAILURE() << "opened";
        } catch (const CommandFailure &failure) {
            EXPECT_EQ(failure.status(), ExitStatus::BadUsage);
            EXPECT_TRUE(QString::fromStdString(failure.what()).contains(c.path)) << failure.what();
            EXPECT_TRUE(QString::fromStdString(failure.what()).contains(QLatin1String(c.refusal))) << failure.what();
        }
    }
    EXPECT_EQ(Content(target), QStringLiteral("mine\n"));
    EXPECT_FALSE(QFile::exists(inShared));
    // Any other user may keep a log there: only root's files are judged by their folders.
    TrafficRecord record(inShared, QStringLiteral("COM1"), {}, 0, 1000);
    record.note(QStringLiteral("kept"));
    EXPECT_TRUE(Content(inShared).contains(QStringLiteral("kept")));
}

} // namespace
