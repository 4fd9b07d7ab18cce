// The window starting on settings files that a crash, a disk fault or a careless hand left behind:
// binary garbage, a huge file, very long lines and values, repeated sections, a folder in the
// file's place, a file the user cannot read or may not write. The window must start, show what can
// be read, and "Apply" must either change only the lines of the keys it writes (adding missing
// ones) or refuse with "Unable to write to <path>" and leave the file alone.

#include "app/tform1.h"
#include "fake_serial_link.h"
#include "form_access.h"
#include "modal_catcher.h"
#include "owner_rights_only.h"
#include "test_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace tarvik;
using namespace tarvik::app;

namespace {

// The controls whose values Apply writes, with the section and key each is written under.
struct WrittenKey {
    const char *section;
    const char *key;
    const char *control;
};

constexpr WrittenKey kWrittenKeys[] = {
    {"Com port", "Name", "Combo_com_name"},     {"Com port", "Speed", "Combo_com_speed"},
    {"Com port", "Parity", "Combo_com_parity"}, {"Com port", "Data bits", "Combo_com_bits"},
    {"Com port", "Stop bits", "Combo_com_stop"}, {"Com port", "Timeout", "UD_timeout"},
    {"Com port", "RTS", "rts_control"},          {"Com port", "AutoOpen", "CheckBox2"},
    {"Ostrel", "Startup", "CheckBox3"},          {"Note", "First", "Edit_first_row"},
    {"Note", "Second", "Edit_second_row"},       {"Calibration", "Divisions", "Edit_divisions"},
    {"Calibration", "ScaleDivision", "Edit_scale_div"}, {"Calibration", "Weight", "Edit_swing"},
    {"Calibration", "Zero", "Edit_cal0"},        {"Calibration", "Amplify", "UD_amplify"},
    {"Calibration", "RefreshTime", "UD_time"},
};

// What a control shows, whatever its kind.
QString ControlValue(QWidget &form, const QString &name)
{
    if (auto *combo = form.findChild<QComboBox *>(name))
        return combo->currentText();
    if (auto *box = form.findChild<QCheckBox *>(name))
        return box->isChecked() ? QStringLiteral("checked") : QStringLiteral("clear");
    if (auto *upDown = form.findChild<QSpinBox *>(name))
        return QString::number(upDown->value());
    return Find<QLineEdit>(form, name.toLatin1().constData())->text();
}

// The file's lines, each with its own ending: LF, CR LF or a CR alone (the last one may have none).
std::vector<QByteArray> Lines(const QByteArray &content)
{
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = start;
        while (end < content.size() && content[end] != '\n' && content[end] != '\r')
            ++end;
        if (end < content.size())
            end += content.mid(end, 2) == "\r\n" ? 2 : 1;
        lines.push_back(content.mid(start, end - start));
        start = end;
    }
    return lines;
}

QByteArray Trimmed(QByteArray text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.isEmpty() && blank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

bool SameName(const QByteArray &a, const char *b)
{
    return a.compare(QByteArray(b), Qt::CaseInsensitive) == 0;
}

// The lines Apply may change: the key lines of the written keys inside their own sections, and
// the headers of the sections it adds at the end.
std::vector<QByteArray> LinesApplyKeeps(const QByteArray &content)
{
    std::vector<QByteArray> kept;
    QByteArray section;
    bool beforeFirstHeader = true;
    for (const QByteArray &line : Lines(content)) {
        const QByteArray text = Trimmed(line);
        if (text.startsWith('[') && text.contains(']')) {
            section = Trimmed(text.mid(1, text.indexOf(']') - 1));
            beforeFirstHeader = false;
            kept.push_back(line);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        bool written = false;
        if (!beforeFirstHeader && equals >= 0 && !text.startsWith(';')) {
            const QByteArray name = Trimmed(line.left(equals));
            for (const WrittenKey &key : kWrittenKeys)
                written = written || (SameName(section, key.section) && SameName(name, key.key));
        }
        if (!written)
            kept.push_back(line);
    }
    return kept;
}

// Empty when every line of `before` that Apply must keep is in `after`, byte for byte and in
// order, and `after` has nothing else but added section headers; otherwise what differs.
QString ChangedBeyondWrittenKeys(const QByteArray &before, const QByteArray &after)
{
    const std::vector<QByteArray> old = LinesApplyKeeps(before);
    const std::vector<QByteArray> now = LinesApplyKeeps(after);
    const auto addedHeader = [](const QByteArray &line) {
        for (const char *section : {"Com port", "Ostrel", "Note", "Calibration"}) {
            if (line == "[" + QByteArray(section) + "]\r\n")
                return true;
        }
        return false;
    };
    std::size_t j = 0;
    for (std::size_t i = 0; i < old.size(); ++i) {
        while (j < now.size() && now[j] != old[i] && addedHeader(now[j]))
            ++j;
        // A last line without a line break gets one when a line is added after it.
        const bool lastGotBreak = i + 1 == old.size() && !old[i].endsWith('\n') && !old[i].endsWith('\r') &&
                                  j < now.size() &&
                                  now[j] == old[i] + "\r\n";
        if (j == now.size() || (now[j] != old[i] && !lastGotBreak))
            return QStringLiteral("line %1 of the kept lines, %2, is %3")
                .arg(i)
                .arg(QString::fromLatin1(old[i].left(80).toPercentEncoding()))
                .arg(j < now.size() ? QString::fromLatin1(now[j].left(80).toPercentEncoding())
                                    : QStringLiteral("missing"));
        ++j;
    }
    for (; j < now.size(); ++j) {
        if (!addedHeader(now[j]))
            return QStringLiteral("line added: ") + QString::fromLatin1(now[j].left(80).toPercentEncoding());
    }
    return {};
}

QByteArray ReadRaw(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Random bytes in which the characters the INI format reacts to ("[", "]", "=", ";", quotes,
// CR, LF, NUL, blanks) are frequent.
QByteArray Garbage(std::mt19937 &random, qsizetype size)
{
    static constexpr char kSpecial[] = {'[', ']', '=', ';', '"', '\'', '\r', '\n', '\0', ' ', '\t'};
    QByteArray out(size, '\0');
    for (char &c : out) {
        const unsigned r = random();
        c = r % 3 == 0 ? kSpecial[(r >> 8) % sizeof kSpecial] : static_cast<char>(r >> 16);
    }
    return out;
}

// Garbage that cannot end a line or a value early.
QByteArray GarbageValue(std::mt19937 &random, qsizetype size)
{
    QByteArray value = Garbage(random, size);
    value.replace('\n', 'n');
    return value;
}

enum class Apply { Writes, Refuses };

struct HostileFile {
    const char *name;
    std::function<void(TestEnvironment &)> prepare;
    QStringList shown; // "control=value" pairs the window must show after loading
    Apply apply;
    bool ownerRightsOnly = false; // the file's mode must bind the test, root included
};

QByteArray Repeated(char c, int count)
{
    return QByteArray(count, c);
}

void WriteFile(TestEnvironment &environment, const QByteArray &content)
{
    environment.writeSettings(content);
}

std::vector<HostileFile> HostileFiles()
{
    std::vector<HostileFile> files;
    for (const unsigned randomStart : {1u, 2u, 3u}) {
        files.push_back({"binary garbage, then a readable section", [randomStart](TestEnvironment &environment) {
                             std::mt19937 random(randomStart);
                             WriteFile(environment, Garbage(random, 64 * 1024) + "\r\n[Note]\r\nFirst=readable\r\n");
                         },
                         {QStringLiteral("Edit_first_row=readable")}, Apply::Writes});
        files.push_back({"binary garbage in every stored value", [randomStart](TestEnvironment &environment) {
                             std::mt19937 random(randomStart + 100);
                             QByteArray content;
                             const char *section = "";
                             for (const WrittenKey &key : kWrittenKeys) {
                                 if (qstrcmp(section, key.section) != 0)
                                     content += "[" + QByteArray(key.section) + "]\r\n";
                                 section = key.section;
                                 content += QByteArray(key.key) + "=" + GarbageValue(random, 40) + "\r\n";
                             }
                             WriteFile(environment, content + "[Ostrel]\r\nScreen=" + GarbageValue(random, 40));
                         },
                         {}, Apply::Writes});
    }
    files.push_back({"binary garbage without a single line break", [](TestEnvironment &environment) {
                         std::mt19937 random(7);
                         QByteArray content = Garbage(random, 256 * 1024);
                         content.replace('\n', 'n');
                         WriteFile(environment, content);
                     },
                     {QStringLiteral("Combo_com_name=COM1"), QStringLiteral("UD_time=200")}, Apply::Writes});
    // Larger than any file the window reads: it says so, and Apply leaves the file alone.
    files.push_back({"a huge file with the calibration at its end", [](TestEnvironment &environment) {
                         QByteArray content;
                         content.reserve(25 * 1024 * 1024);
                         for (int i = 0; content.size() < 24 * 1024 * 1024; ++i) {
                             if (i % 50 == 0)
                                 content += "[Section" + QByteArray::number(i) + "]\r\n";
                             content += "key" + QByteArray::number(i) + "=some value of a moderate length\r\n";
                         }
                         WriteFile(environment, content + "[Calibration]\r\nDivisions=4321\r\nZero=8000");
                     },
                     {QStringLiteral("Edit_divisions="), QStringLiteral("Edit_cal0=")}, Apply::Refuses});
    files.push_back({"very long lines and values", [](TestEnvironment &environment) {
                         WriteFile(environment, "[Note]\r\nFirst=" + Repeated('a', 5000) + "\r\nSecond=\"" +
                                                    Repeated('b', 3000) + "\"\r\n" + Repeated('z', 1024 * 1024) +
                                                    "\r\n[" + Repeated('s', 100000) + "]\r\n" +
                                                    Repeated('k', 100000) + "=" + Repeated('v', 100000) +
                                                    "\r\n[Calibration]\r\nDivisions=12\r\n");
                     },
                     {QStringLiteral("Edit_first_row=") + QString(2047, QLatin1Char('a')),
                      QStringLiteral("Edit_second_row=") + QString(2047, QLatin1Char('b')),
                      QStringLiteral("Edit_divisions=12")},
                     Apply::Writes});
    files.push_back({"repeated sections and keys", [](TestEnvironment &environment) {
                         WriteFile(environment, "[Calibration]\r\nDivisions=1\r\ndivisions=9\r\n"
                                                "[Note]\r\nFirst=one\r\n"
                                                "[CALIBRATION]\r\nDivisions=2\r\nZero=5\r\n"
                                                "[Note]\r\nFirst=two\r\nSecond=three\r\n");
                     },
                     {QStringLiteral("Edit_divisions=1"), QStringLiteral("Edit_cal0="),
                      QStringLiteral("Edit_first_row=one"), QStringLiteral("Edit_second_row=")},
                     Apply::Writes});
    files.push_back({"a folder in the file's place", [](TestEnvironment &environment) {
                         QDir().mkpath(environment.settingsPath());
                         QFile(QDir(environment.settingsPath()).filePath(QStringLiteral("inside"))).open(QIODevice::WriteOnly);
                     },
                     {QStringLiteral("Combo_com_name=COM1"), QStringLiteral("Edit_first_row=")}, Apply::Refuses});
    // Opening it for reading would wait for a writer: the window would never appear.
    files.push_back({"a named pipe in the file's place", [](TestEnvironment &environment) {
                         ::mkfifo(environment.settingsPath().toLocal8Bit().constData(), 0600);
                     },
                     {QStringLiteral("Combo_com_name=COM1")}, Apply::Refuses});
    // A link to a device, as someone who wants no settings kept might make it. Apply must not put
    // a regular file in the device's place. The device is a copy of /dev/null made in the test's
    // folder; where devices cannot be made, a named pipe stands in.
    files.push_back({"a link to a device", [](TestEnvironment &environment) {
                         const QByteArray device = environment.dir.filePath(QStringLiteral("null")).toLocal8Bit();
                         if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                             ::mkfifo(device.constData(), 0666);
                         QFile::link(QString::fromLocal8Bit(device), environment.settingsPath());
                     },
                     {QStringLiteral("Combo_com_name=COM1")}, Apply::Refuses});
    files.push_back({"a file the user cannot read", [](TestEnvironment &environment) {
                         WriteFile(environment, "[Note]\r\nFirst=secret\r\n[Mine]\r\nKept=yes\r\n");
                         ::chmod(environment.settingsPath().toLocal8Bit().constData(), 0);
                     },
                     {QStringLiteral("Edit_first_row=")}, Apply::Refuses, true});
    // The folder would take a new file in its place, but the file itself is read-only.
    files.push_back({"a read-only file in a writable folder", [](TestEnvironment &environment) {
                         WriteFile(environment, "[Note]\r\nFirst=kept\r\n[Mine]\r\nKept=yes\r\n");
                         ::chmod(environment.settingsPath().toLocal8Bit().constData(), 0444);
                     },
                     {QStringLiteral("Edit_first_row=kept")}, Apply::Refuses, true});
    return files;
}

// The file's bytes; for anything else what stands there (opening a named pipe would wait).
QByteArray Snapshot(const QString &path)
{
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return "nothing";
    if (S_ISDIR(st.st_mode))
        return "folder: " + QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(',').toUtf8();
    if (!S_ISREG(st.st_mode))
        return "special file, mode " + QByteArray::number(st.st_mode, 8);
    return ReadRaw(path);
}

} // namespace

class HostileSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void theWindowStartsAndApplyKeepsWhatItDoesNotWrite_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<HostileFile> files = HostileFiles();
        for (std::size_t i = 0; i < files.size(); ++i)
            QTest::addRow("%zu: %s", i, files[i].name) << static_cast<int>(i);
    }

    void theWindowStartsAndApplyKeepsWhatItDoesNotWrite()
    {
        QFETCH(int, index);
        const HostileFile hostile = HostileFiles()[static_cast<std::size_t>(index)];
        TestEnvironment environment;
        hostile.prepare(environment);
        const QString path = environment.settingsPath();
        const QByteArray before = Snapshot(path);

        std::unique_ptr<test::OwnerRightsOnly> ownerRights;
        if (hostile.ownerRightsOnly) {
            ownerRights = std::make_unique<test::OwnerRightsOnly>();
            // access() would answer for root's permitted rights; an open shows the effective ones.
            const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                QSKIP("file modes do not bind this process (root that cannot set its capabilities aside)");
            }
        }

        FakeSerialLink link;
        ModalCatcher boxes;
        QElapsedTimer clock;
        clock.start();
        auto form = std::make_unique<TForm1>(link, environment.window());
        const qint64 loadMs = clock.elapsed();
        for (const QString &pair : hostile.shown) {
            const QString control = pair.section(QLatin1Char('='), 0, 0);
            QCOMPARE(ControlValue(*form, control), pair.section(QLatin1Char('='), 1));
        }
        std::vector<QString> shown;
        for (const WrittenKey &key : kWrittenKeys)
            shown.push_back(ControlValue(*form, QString::fromLatin1(key.control)));

        const std::size_t loadBoxes = boxes.boxes.size();
        clock.restart();
        Click(*form, "BitBtn27");
        const qint64 applyMs = clock.elapsed();
        ownerRights.reset();
        qInfo("%lld bytes: window ready in %lld ms, Apply took %lld ms", static_cast<long long>(before.size()),
              static_cast<long long>(loadMs), static_cast<long long>(applyMs));

        if (hostile.apply == Apply::Refuses) {
            QCOMPARE(boxes.boxes.size(), loadBoxes + 1);
            QCOMPARE(boxes.boxes.back().text, QStringLiteral("Unable to write to %1.").arg(path));
            QCOMPARE(Snapshot(path), before);
            return;
        }
        QCOMPARE(boxes.boxes.size(), loadBoxes);
        const QByteArray saved = ReadRaw(path);
        const QString changed = ChangedBeyondWrittenKeys(before, saved);
        QVERIFY2(changed.isEmpty(), qPrintable(changed));

        // What was written reads back as the window showed it (a line break or NUL inside a value
        // is written as a blank, so that a value can never add lines), and a second Apply changes
        // nothing.
        form.reset();
        TForm1 again(link, environment.window());
        for (std::size_t i = 0; i < std::size(kWrittenKeys); ++i) {
            QString expected = shown[i];
            for (const QChar breaking : {QChar(u'\r'), QChar(u'\n'), QChar(u'\0')})
                expected.replace(breaking, QLatin1Char(' '));
            QCOMPARE(ControlValue(again, QString::fromLatin1(kWrittenKeys[i].control)), expected);
        }
        Click(again, "BitBtn27");
        QCOMPARE(ReadRaw(path), saved);
    }
};

QTEST_MAIN(HostileSettingsTest)
#include "hostile_settings_test.moc"
