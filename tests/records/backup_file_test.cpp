// The backup file: what it holds, that it reads back, and what a damaged or edited one is told.

#include "backup_file.h"
#include "case_name.h"
#include "exit_status.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarvik;
using namespace tarvik::cli;

namespace {

Backup Sample()
{
    Backup backup;
    backup.time = QDateTime(QDate(2026, 12, 16), QTime(21, 3, 7), Qt::UTC);
    backup.port = QStringLiteral("/dev/ttyUSB0");
    backup.tool = QStringLiteral("tarvik-cli 1.3.2");
    backup.parameters = {3000, 5, 65535, 1};
    return backup;
}

TEST(BackupFile, HoldsTimePortToolAndTheFourParameters)
{
    const QJsonObject root = QJsonDocument::fromJson(BackupJson(Sample())).object();
    EXPECT_EQ(root.value("time").toString(), QStringLiteral("2026-12-16T21:03:07Z"));
    EXPECT_EQ(root.value("port").toString(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(root.value("tool").toString(), QStringLiteral("tarvik-cli 1.3.2"));
    const QJsonObject parameters = root.value("parameters").toObject();
    EXPECT_EQ(parameters.value("divisions").toInt(), 3000);
    EXPECT_EQ(parameters.value("scaleDivision").toInt(), 5);
    EXPECT_EQ(parameters.value("adcZero").toInt(), 65535);
    EXPECT_EQ(parameters.value("swing").toInt(), 1);
    // The controller never reports these, so a backup it made must not pretend to hold them.
    EXPECT_FALSE(parameters.contains("decimalPoint"));
    EXPECT_FALSE(parameters.contains("adcShift"));
}

TEST(BackupFile, ReadsBackWhatItWrote)
{
    const Backup read = ParseBackup(BackupJson(Sample()));
    EXPECT_EQ(read.parameters, Sample().parameters);
    EXPECT_EQ(read.time, Sample().time);
    EXPECT_EQ(read.port, Sample().port);
    EXPECT_FALSE(read.decimalPoint);
    EXPECT_FALSE(read.adcShift);
}

TEST(BackupFile, TakesADecimalPointAndShiftAddedByHand)
{
    QJsonObject root = QJsonDocument::fromJson(BackupJson(Sample())).object();
    QJsonObject parameters = root.value("parameters").toObject();
    parameters.insert("decimalPoint", 2);
    parameters.insert("adcShift", 8);
    root.insert("parameters", parameters);
    const Backup read = ParseBackup(QJsonDocument(root).toJson());
    EXPECT_EQ(read.decimalPoint, 2);
    EXPECT_EQ(read.adcShift, 8);
}

struct DamageCase {
    const char *json;
    const char *message;
};

// The expected message without its quotes, which the test list would not keep.
void PrintTo(const DamageCase &c, std::ostream *out)
{
    for (const char *p = c.message; *p; ++p) {
        if (*p != '"')
            *out << *p;
    }
}

class DamagedBackup : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedBackup, IsRefusedAsBadUsageNamingTheFault)
{
    try {
        ParseBackup(QByteArray(GetParam().json));
        FAIL() << "accepted";
    } catch (const CommandFailure &failure) {
        EXPECT_EQ(failure.status(), ExitStatus::BadUsage);
        EXPECT_NE(std::string(failure.what()).find(GetParam().message), std::string::npos) << failure.what();
    }
}

#define FORMAT R"("format":"tarvik-setting backup 1",)"

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBackup,
    testing::Values(
        DamageCase{"", "not JSON"}, DamageCase{"{\"format\":", "not JSON"},
        DamageCase{"[1,2]", "not a JSON object"},
        DamageCase{R"({"format":"other","parameters":{}})", "\"format\" is not"},
        DamageCase{"{" FORMAT R"("time":"x"})", "\"parameters\" is missing"},
        DamageCase{"{" FORMAT R"("parameters":{"divisions":3000,"scaleDivision":5,"adcZero":8000}})",
                   "\"swing\" is missing"},
        DamageCase{"{" FORMAT
                   R"("parameters":{"divisions":3000.5,"scaleDivision":5,"adcZero":8000,"swing":1}})",
                   "\"divisions\" must be a whole number from 0 to 65535"},
        DamageCase{"{" FORMAT
                   R"("parameters":{"divisions":"3000","scaleDivision":5,"adcZero":8000,"swing":1}})",
                   "\"divisions\" must be a whole number"},
        DamageCase{"{" FORMAT
                   R"("parameters":{"divisions":3000,"scaleDivision":5,"adcZero":65536,"swing":1}})",
                   "\"adcZero\" must be a whole number from 0 to 65535"},
        DamageCase{"{" FORMAT R"("parameters":{"divisions":3000,"scaleDivision":-1,"adcZero":0,"swing":1}})",
                   "\"scaleDivision\" must be"},
        DamageCase{
            "{" FORMAT
            R"("parameters":{"divisions":1,"scaleDivision":1,"adcZero":0,"swing":1,"decimalPoint":4}})",
            "\"decimalPoint\" must be a whole number from 0 to 3"},
        DamageCase{"{" FORMAT
                   R"("parameters":{"divisions":1,"scaleDivision":1,"adcZero":0,"swing":1,"adcShift":0}})",
                   "\"adcShift\" must be a whole number from 1 to 8"}),
    [](const auto &info) { return tarvik::test::CaseName(info.param.message, info.index); });

// Where a backup may be written, and why a file cannot be read: refused as bad usage with the cause.
TEST(BackupFile, TargetsAndSourcesThatAreNoRegularFileAreRefusedWithTheCause)
{
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("scale.json"));
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BackupJson(Sample()));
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

} // namespace
