// Where each line text comes from: the option, else the window's settings file, else the window's
// starting value.

#include "exit_status.h"
#include "line_choice.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::cli;

namespace {

QString WriteFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("tarvik-setting.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

void ExpectTexts(const LineTexts &texts, const char *port, const char *speed, const char *parity,
                 const char *bits, const char *stop)
{
    EXPECT_EQ(texts.portName, QString::fromUtf8(port));
    EXPECT_EQ(texts.speed, QString::fromUtf8(speed));
    EXPECT_EQ(texts.parity, QString::fromUtf8(parity));
    EXPECT_EQ(texts.dataBits, QString::fromUtf8(bits));
    EXPECT_EQ(texts.stopBits, QString::fromUtf8(stop));
}

TEST(LineChoice, WithNothingGivenTakesTheWindowsStartingValues)
{
    ExpectTexts(ChooseLineTexts({}), "COM1", "4800", "None", "8", "1");
}

TEST(LineChoice, OptionsWinOverTheSettingsFileKeyByKey)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "[Com port]\r\nName=/dev/ttyUSB3\r\nSpeed=9600\r\nParity=Even\r\n"
                                        "Data bits=7\r\nStop bits=2\r\n");
    LineOptions options;
    options.settingsFile = path;
    ExpectTexts(ChooseLineTexts(options), "/dev/ttyUSB3", "9600", "Even", "7", "2");

    options.speed = QStringLiteral("300");
    options.portName = QStringLiteral("COM2");
    ExpectTexts(ChooseLineTexts(options), "COM2", "300", "Even", "7", "2");
}

TEST(LineChoice, AKeyMissingFromTheFileTakesItsDefaultAndTextsStayAsStored)
{
    QTemporaryDir dir;
    // The INI rules of the window apply: names in any case, quotes removed, values as stored.
    const QString path = WriteFile(dir, "[COM PORT]\nname=\"ttyACM0\"\nparity=none\n");
    LineOptions options;
    options.settingsFile = path;
    ExpectTexts(ChooseLineTexts(options), "ttyACM0", "4800", "none", "8", "1");
}

TEST(LineChoice, ASettingsFileThatCannotBeReadIsBadUsage)
{
    QTemporaryDir dir;
    LineOptions options;
    options.settingsFile = dir.filePath(QStringLiteral("missing.ini"));
    try {
        ChooseLineTexts(options);
        FAIL() << "a mistyped settings file fell back to COM1";
    } catch (const CommandFailure &failure) {
        EXPECT_EQ(failure.status(), ExitStatus::BadUsage);
        EXPECT_NE(std::string(failure.what()).find("missing.ini"), std::string::npos);
    }
    options.settingsFile = dir.path(); // a folder
    EXPECT_THROW(ChooseLineTexts(options), CommandFailure);
}

} // namespace
