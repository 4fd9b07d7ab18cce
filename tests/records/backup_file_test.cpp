// The backup file: what it holds, that it reads back, and what a damaged or edited one is told.

#include "case_name.h"
#include "records/backup_file.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::records;

namespace {

// Shared by the tests below, with a different value in each parameter so that swapped fields are
// noticed. The 65535 is the highest value the parser takes, so the upper limit is covered by a
// valid file as well.
Backup Sample()
{
    Backup backup;
    // Whole seconds in UTC: the time is written as text ending in "07Z", so milliseconds set here
    // would have no place in it and the read-back comparison would fail.
    backup.time = QDateTime(QDate(2026, 12, 16), QTime(21, 3, 7), Qt::UTC);
    backup.port = QStringLiteral("/dev/ttyUSB0");
    backup.tool = QStringLiteral("tarvik-cli 1.3.2");
    backup.parameters = {3000, 5, 65535, 1};
    return backup;
}

TEST(BackupFile, HoldsTimePortToolAndTheFourParameters)
{
    // Read with Qt's own parser, not ParseBackup, so that a key misspelt the same way in writer
    // and reader cannot go unnoticed. A missing key would read as an empty string or 0, which
    // differs from each value expected here.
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

// The two optional fields must come back empty, not as 0, so that a caller can tell "not in the
// file" from a real decimal point of 0.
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
    // The object taken from root above is a copy, so the two added values reach the JSON only when
    // it is put back under the same key.
    root.insert("parameters", parameters);
    const Backup read = ParseBackup(QJsonDocument(root).toJson());
    EXPECT_EQ(read.decimalPoint, 2);
    EXPECT_EQ(read.adcShift, 8);
}

// The message is only a part of the expected error text, enough to name the field or the fault.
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

// Each DamageCase in the list at the end of the file becomes a test of its own, so one accepted
// file does not hide the others.
class DamagedBackup : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedBackup, IsRefusedNamingTheFault)
{
    try {
        ParseBackup(QByteArray(GetParam().json));
        // Returns from the test without throwing, so the handler below sees only errors raised by
        // ParseBackup. An exception of another type is not caught here and fails the test too.
        FAIL() << "accepted";
    } catch (const BackupError &error) {
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix. The second check allows the message anywhere in the text.
        EXPECT_EQ(std::string(error.what()).rfind("backup file: ", 0), 0u) << error.what();
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// Ends with a comma and joins the neighbouring string literals at compile time. With a valid
// format in place, a case gets past that check and fails on the one fault it was written for.
#define FORMAT R"("format":"tarvik-setting backup 1",)"

// Numbers are tried just outside their range: 65536 for a word, 4 for a decimal point of 0 to 3, 0
// for a shift of 1 to 8. A fraction and a number in quotes are refused as well, not rounded or
// converted. Test names must be unique, and two cases share the message "not JSON", so the index
// is passed along with the message.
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

} // namespace
