// The files "backup" writes and "restore" reads as the command line takes them: what stands where
// a backup is to be written or read, and a damaged backup, are bad usage naming the cause.

#include "cli/backup_target.h"
#include "cli/exit_status.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarvik;
using namespace tarvik::cli;

namespace {

records::Backup Sample()
{
    records::Backup backup;
    backup.time = QDateTime(QDate(2026, 12, 16), QTime(21, 3, 7), Qt::UTC);
    backup.port = QStringLiteral("/dev/ttyUSB0");
    backup.tool = QStringLiteral("tarvik-cli 1.3.2");
    backup.parameters = {3000, 5, 65535, 1};
    return backup;
}

// Where a backup may be written, and why a file cannot be read: refused as bad usage with the cause.
TEST(BackupTarget, TargetsAndSourcesThatAreNoRegularFileAreRefusedWithTheCause)
{
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("scale.json"));
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(records::BackupJson(Sample()));
    file.close();
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);

    const struct {
        QString path;
        const char *writeRefusal; // nullptr: may be written
        const char *readRefusal;  // nullptr: may be read
    } cases[] = {
        {QStringLiteral("-"), nullptr, "cannot read -: no such file"},
        {regular, nullptr, nullptr},
        {dir.filePath(QStringLiteral("new.json")), nullptr, "no such file"},
        {pipe, "it is a named pipe", "it is a named pipe, not a regular file"},
        {dir.path(), "it is a folder", "it is a folder, not a regular file"},
        {QStringLiteral("/dev/null"), "it is a device", "it is a device, not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto message = [](const auto &call) -> std::string {
            try {
                call();
            } catch (const CommandFailure &failure) {
                EXPECT_EQ(failure.status(), ExitStatus::BadUsage);
                return failure.what();
            }
            return {};
        };
        const std::string written = message([&] { CheckBackupTarget(c.path); });
        EXPECT_EQ(written.empty(), c.writeRefusal == nullptr) << written;
        if (c.writeRefusal) {
            EXPECT_NE(written.find(c.writeRefusal), std::string::npos) << written;
        }
        const std::string read = message([&] { ReadBackupFile(c.path); });
        EXPECT_EQ(read.empty(), c.readRefusal == nullptr) << read;
        if (c.readRefusal) {
            EXPECT_NE(read.find(c.readRefusal), std::string::npos) << read;
        }
    }
}

// restore ends as bad usage, before the port is opened, with the backup format's own message.
TEST(BackupTarget, ADamagedBackupIsBadUsageWithTheFormatsMessage)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.json"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.json"));
    const QByteArray damage =
        R"({"format":"tarvik-setting backup 1","parameters":{"divisions":3000,"scaleDivision":5,"adcZero":8000}})";
    for (const auto &[path, content] :
         {std::pair{good, records::BackupJson(Sample())}, std::pair{damaged, damage}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    EXPECT_EQ(ReadBackup(good).parameters, Sample().parameters);

    std::string expected;
    try {
        records::ParseBackup(damage);
    } catch (const records::BackupError &error) {
        expected = error.what();
    }
    ASSERT_EQ(expected, "backup file: \"swing\" is missing");
    try {
        ReadBackup(damaged);
        FAIL() << "a damaged backup was taken";
    } catch (const CommandFailure &failure) {
        EXPECT_EQ(failure.status(), ExitStatus::BadUsage);
        EXPECT_EQ(failure.what(), expected);
    }
}

} // namespace
