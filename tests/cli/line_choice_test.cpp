// Where each line text comes from: the option, else the window's settings file, else the window's
// starting value.

#include "cli/exit_status.h"
#include "cli/line_choice.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::cli;
using namespace tarvik::settings;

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
    const QString path = WriteFile(dir, "[COM PORT]\nname=\"ttyACM0\"\nparity=Mark\n");
    LineOptions options;
    options.settingsFile = path;
    ExpectTexts(ChooseLineTexts(options), "ttyACM0", "4800", "Mark", "8", "1");
}

TEST(LineChoice, AFileValueOutsideTheWindowsListsIsBadUsageNamingFileAndKey)
{
    struct Case {
        const char *line;
        const char *message;
    };
    // The window's rules: exact texts (its lists never write "none"), the speed an integer.
    const Case cases[] = {
        {"Speed=19200", "[Com port] Speed=19200 is none of 300, 2400, 4800 or 9600"},
        {"Speed=fast", "[Com port] Speed=fast is none of 300, 2400, 4800 or 9600"},
        {"Parity=none", "[Com port] Parity=none is none of None, Even, Odd, Mark or Space"},
        {"Data bits=5", "[Com port] Data bits=5 is none of 7 or 8"},
        {"Stop bits=1.5", "[Com port] Stop bits=1.5 is none of 1 or 2"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        LineOptions options;
        options.settingsFile = WriteFile(dir, QByteArray("[Com port]\r\n") + c.line + "\r\n");
        try {
            ChooseLineTexts(options);
            ADD_FAILURE() << c.line << " was taken";
        } catch (const CommandFailure &failure) {
            EXPECT_EQ(failure.status(), ExitStatus::BadUsage);
            EXPECT_EQ(QString::fromStdString(failure.what()), *options.settingsFile + ": " + c.message);
        }
    }
    // An option given in its place leaves the stored value unread.
    LineOptions options;
    options.settingsFile = WriteFile(dir, "[Com port]\r\nSpeed=19200\r\n");
    options.speed = QStringLiteral("9600");
    ExpectTexts(ChooseLineTexts(options), "COM1", "9600", "None", "8", "1");
}

TEST(LineChoice, ListTextsComeFromTheWindowsLists)
{
    struct Case {
        LineList list;
        const char *value;
        bool anyCase;
        std::optional<const char *> text;
    };
    const Case cases[] = {
        {LineList::Speed, "9600", false, "9600"},       {LineList::Speed, "$12C", false, "300"},
        {LineList::Speed, " 2400", false, "2400"},      {LineList::Speed, "1200", false, std::nullopt},
        {LineList::Parity, "odd", true, "Odd"},         {LineList::Parity, "SPACE", true, "Space"},
        {LineList::Parity, "odd", false, std::nullopt}, {LineList::Parity, "Od", true, std::nullopt},
        {LineList::DataBits, "7", true, "7"},           {LineList::DataBits, "5", true, std::nullopt},
        {LineList::StopBits, "2", true, "2"},           {LineList::StopBits, "01", true, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QString> text = ListText(c.list, QString::fromUtf8(c.value), c.anyCase);
        ASSERT_EQ(text.has_value(), c.text.has_value()) << c.value;
        if (text) {
            EXPECT_EQ(*text, QString::fromUtf8(*c.text)) << c.value;
        }
    }
    EXPECT_EQ(LineSettingsText({}), QStringLiteral("1200 baud, parity None, 8 data bits, 1 stop bit"));
    EXPECT_EQ(LineSettingsText({9600, Parity::Mark, DataBits::Seven, StopBits::Two}),
              QStringLiteral("9600 baud, parity Mark, 7 data bits, 2 stop bits"));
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
