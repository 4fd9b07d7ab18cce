// The --log record: one line per event with its time, bytes in hexadecimal and as text, appended.

#include "exit_status.h"
#include "traffic_record.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace
