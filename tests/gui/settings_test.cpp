/*
 * Drives the real settings window from outside: a test writes a settings file as raw bytes, builds
 * a TForm1 on it, looks at the controls by object name, clicks BitBtn27 to apply, then compares
 * the bytes on disk. The form loads its settings while it is being constructed, so the file,
 * environment variables and links have to be in place before that. A ModalCatcher records message
 * boxes and likewise has to exist before the form where loading is expected to raise one.
 * TestEnvironment gives each test its own paths, and FakeSerialLink stands in for the port.
 */
#include "app/settings_controls.h"
#include "app/tform1.h"
#include "fake_serial_link.h"
#include "form_access.h"
#include "modal_catcher.h"
#include "test_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarvik;
using namespace tarvik::app;
using namespace tarvik::settings;

namespace {

// Finds the control by type as well as name and dereferences the result at once, so a test may use
// this only for a combo box the form really has. The three helpers below work the same way for
// their own types.
QString ComboText(QWidget &form, const char *name)
{
    return Find<QComboBox>(form, name)->currentText();
}

QString EditText(QWidget &form, const char *name)
{
    return Find<QLineEdit>(form, name)->text();
}

bool Checked(QWidget &form, const char *name)
{
    return Find<QCheckBox>(form, name)->isChecked();
}

// Returns the number itself, not the text in the spin box, so a prefix or suffix on display would
// not matter.
int Position(QWidget &form, const char *name)
{
    return Find<QSpinBox>(form, name)->value();
}

// The exact bytes expected when Apply starts with no file: CRLF line ends, fixed section and key
// order, and empty texts still written as "Key=". A new or reordered settings key changes this
// constant, and the order also shows in the tests where missing keys are added to an existing
// file.
const QByteArray kFileFromNothing = "[Com port]\r\nName=COM1\r\nSpeed=4800\r\nParity=None\r\nData bits=8\r\n"
                                    "Stop bits=1\r\nTimeout=0\r\nRTS=0\r\nAutoOpen=0\r\n[Ostrel]\r\nStartup=0\r\n"
                                    "[Note]\r\nFirst=\r\nSecond=\r\n[Calibration]\r\nDivisions=\r\n"
                                    "ScaleDivision=\r\nWeight=\r\nZero=\r\nAmplify=1\r\nRefreshTime=200\r\n";

} // namespace

// Qt Test runs each private slot as a test of its own. No form or file is shared between them,
// because each builds its own TestEnvironment, link and window.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so that every form here is built under the same application
    // name.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void withoutAFileTheDefaultsShowAndApplyWritesThemAll()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        QCOMPARE(form.settingsPath(), environment.settingsPath());
        QCOMPARE(ComboText(form, "Combo_com_name"), QStringLiteral("COM1"));
        QCOMPARE(ComboText(form, "Combo_com_speed"), QStringLiteral("4800"));
        QCOMPARE(ComboText(form, "Combo_com_parity"), QStringLiteral("None"));
        QCOMPARE(ComboText(form, "Combo_com_bits"), QStringLiteral("8"));
        QCOMPARE(ComboText(form, "Combo_com_stop"), QStringLiteral("1"));
        QCOMPARE(EditText(form, "Edit_timeout"), QStringLiteral("0"));
        QCOMPARE(EditText(form, "Edit_amplify"), QStringLiteral("1"));
        QCOMPARE(Position(form, "UD_time"), 200);
        // The name is passed as the message too, so a failure inside the loop tells which control
        // was wrong.
        for (const char *box : {"rts_control", "CheckBox1", "CheckBox2", "CheckBox3"})
            QVERIFY2(!Checked(form, box), box);
        for (const char *edit : {"Edit_divisions", "Edit_scale_div", "Edit_swing", "Edit_cal0"})
            QVERIFY2(EditText(form, edit).isEmpty(), edit);
        // Loading defaults must not create the file. This has to be checked before the click,
        // which does create it.
        QVERIFY(!QFile::exists(environment.settingsPath()));

        // Shown first because a form that was never shown is not visible either, and the check
        // after the click would then prove nothing.
        form.show();
        Click(form, "BitBtn27");
        QVERIFY(!form.isVisible());
        QCOMPARE(environment.readSettings(), kFileFromNothing);
    }

    // Covers both directions at once: how odd but readable values are brought into range on load,
    // and how Apply merges the results into the existing text instead of writing a new file.
    void storedValuesAreShownAndWrittenBackWithEveryOtherLineKept()
    {
        TestEnvironment environment;
        // Each line tries one reading rule: section and key names in another case, spaces around
        // "=", an empty value, numbers beyond their range, a flag that is neither 0 nor 1, a flag
        // that is not a number, and a key and a section that Apply has to leave alone.
        environment.writeSettings("; written by hand\r\n"
                                  "[COM PORT]\r\n"
                                  "name = COM12\r\n"
                                  "Speed=\r\n"
                                  "timeout=5000\r\n"
                                  "RTS=2\r\n"
                                  "AutoOpen=true\r\n"
                                  "[Ostrel]\r\n"
                                  "Screen=1\r\n"
                                  "[Calibration]\r\n"
                                  "Divisions=1234567\r\n"
                                  "Amplify=20\r\n"
                                  "RefreshTime=70000\r\n"
                                  "[Mine]\r\n"
                                  "Kept=yes\r\n");
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        QCOMPARE(ComboText(form, "Combo_com_name"), QStringLiteral("COM12"));
        // A key that is present but empty stays empty. The default 4800 is used only when the key
        // is missing, as in the test above.
        QCOMPARE(ComboText(form, "Combo_com_speed"), QString());
        // Out of range values are limited, not refused: 5000 becomes 1000 here, and Amplify=20
        // becomes 8 below.
        QCOMPARE(EditText(form, "Edit_timeout"), QStringLiteral("1000"));
        // A number other than 0 counts as set, so RTS=2 checks the box and is saved as 1. The word
        // "true" is not a number, so AutoOpen=true is saved as 0.
        QVERIFY(Checked(form, "rts_control"));
        QVERIFY(!Checked(form, "CheckBox2"));
        QVERIFY(Checked(form, "CheckBox1"));
        QCOMPARE(EditText(form, "Edit_divisions"), QStringLiteral("1234567"));
        QCOMPARE(EditText(form, "Edit_amplify"), QStringLiteral("8"));
        // This value wraps at 16 bits where the others are limited: 70000 - 65536 = 4464.
        QCOMPARE(Position(form, "UD_time"), 4464);

        Click(form, "BitBtn27");
        // Existing lines keep their place and the spelling of their keys, while "name = COM12"
        // loses the spaces around "=". Missing keys go to the end of their section, so Parity
        // follows AutoOpen, and the missing [Note] section goes to the end of the file, after
        // [Mine].
        QCOMPARE(environment.readSettings(), QByteArray("; written by hand\r\n"
                                                        "[COM PORT]\r\n"
                                                        "name=COM12\r\n"
                                                        "Speed=\r\n"
                                                        "timeout=1000\r\n"
                                                        "RTS=1\r\n"
                                                        "AutoOpen=0\r\n"
                                                        "Parity=None\r\n"
                                                        "Data bits=8\r\n"
                                                        "Stop bits=1\r\n"
                                                        "[Ostrel]\r\n"
                                                        "Screen=1\r\n"
                                                        "Startup=0\r\n"
                                                        "[Calibration]\r\n"
                                                        "Divisions=1234567\r\n"
                                                        "Amplify=8\r\n"
                                                        "RefreshTime=4464\r\n"
                                                        "ScaleDivision=\r\n"
                                                        "Weight=\r\n"
                                                        "Zero=\r\n"
                                                        "[Mine]\r\n"
                                                        "Kept=yes\r\n"
                                                        "[Note]\r\n"
                                                        "First=\r\n"
                                                        "Second=\r\n"));
    }

    // The text on screen has lost the bytes it could not decode, so saving that text would put the
    // UTF-8 form of U+FFFD in their place. Apply therefore has to go back to the stored bytes for
    // a value whose text is the same as when it was loaded. The three values take the three paths:
    // never touched, edited, and edited then restored.
    void bytesThatAreNotUtf8ComeBackUnchangedUnlessEdited()
    {
        // Windows-1251 in the hidden rows, as a program on a Russian Windows system writes them,
        // and a Latin-1 byte in a visible edit.
        const QByteArray first = "\xc2\xe5\xf1\xfb \xb9 1";
        const QByteArray second = "\xd1\xea\xeb\xe0\xe4";
        const QByteArray weight = "2000 \xe3";
        TestEnvironment environment;
        environment.writeSettings("[Note]\r\nFirst=" + first + "\r\nSecond=" + second +
                                  "\r\n[Calibration]\r\nWeight=" + weight + "\r\n");
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        // Shown as UTF-8, each sequence that cannot be read as U+FFFD.
        QCOMPARE(EditText(form, "Edit_first_row"), QString::fromUtf8(first));
        QVERIFY(EditText(form, "Edit_first_row").contains(QChar(QChar::ReplacementCharacter)));
        QVERIFY(EditText(form, "Edit_first_row").endsWith(QStringLiteral(" 1")));
        // The Weight key is shown in Edit_swing.
        QCOMPARE(EditText(form, "Edit_swing"), QString::fromUtf8(weight));

        // An edited row is saved as the text it shows now, in UTF-8.
        Find<QLineEdit>(form, "Edit_second_row")
            ->setText(QString::fromUtf8("\xd0\xa1\xd0\xba\xd0\xbb\xd0\xb0\xd0\xb4 2"));
        // Edited and put back exactly as it was shown: the stored bytes again.
        Find<QLineEdit>(form, "Edit_swing")->setText(QStringLiteral("2000"));
        // Shows that the text is what counts, not whether the edit was ever touched: a flag set by
        // the first setText would make Apply save the replacement character here.
        Find<QLineEdit>(form, "Edit_swing")->setText(QString::fromUtf8(weight));

        Click(form, "BitBtn27");
        const QByteArray saved = environment.readSettings();
        // Only the start is compared, because Apply adds the keys missing from this short file
        // after these lines. Percent encoding keeps the raw bytes readable in a failure message.
        QVERIFY2(saved.startsWith("[Note]\r\nFirst=" + first +
                                  "\r\nSecond=\xd0\xa1\xd0\xba\xd0\xbb\xd0\xb0\xd0\xb4 2\r\n"
                                  "[Calibration]\r\nWeight=" +
                                  weight + "\r\n"),
                 saved.toPercentEncoding().constData());
    }

    void aBadTimeoutIsShownAndEveryOtherValueStillLoadsAndSurvivesApply()
    {
        TestEnvironment environment;
        // Holds every key that Apply writes, so nothing is added on saving and the whole file can
        // be compared afterwards.
        const QByteArray stored = "[Com port]\r\nName=COM2\r\nSpeed=9600\r\nParity=Even\r\nData bits=7\r\n"
                                  "Stop bits=2\r\nTimeout=abc\r\nRTS=1\r\nAutoOpen=1\r\n[Ostrel]\r\nStartup=0\r\n"
                                  "[Note]\r\nFirst=a\r\nSecond=b\r\n[Calibration]\r\nDivisions=3000\r\n"
                                  "ScaleDivision=5\r\nWeight=2000\r\nZero=8000\r\nAmplify=3\r\nRefreshTime=100\r\n";
        environment.writeSettings(stored);
        FakeSerialLink link;
        // Declared before the form because the box for the bad number opens inside the form's
        // constructor.
        ModalCatcher boxes;
        TForm1 form(link, environment.window());
        // One bad value gives one box, and the checks below show that loading went on to the keys
        // after it.
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("'abc' is not a valid integer value."));
        QCOMPARE(EditText(form, "Edit_timeout"), QStringLiteral("0"));
        QCOMPARE(EditText(form, "Edit_divisions"), QStringLiteral("3000"));
        QCOMPARE(EditText(form, "Edit_cal0"), QStringLiteral("8000"));
        QCOMPARE(form.statusPanelText(0), QStringLiteral("COM is closed"));
        QCOMPARE(form.statusPanelWidth(0), 100);

        Click(form, "BitBtn27");
        // The single difference allowed is the bad value, now saved as the 0 that the edit showed
        // in its place.
        QByteArray expected = stored;
        expected.replace("Timeout=abc", "Timeout=0");
        QCOMPARE(environment.readSettings(), expected);
    }

    // The check box acts at once: the entry appears and disappears on setChecked, with no click on
    // Apply in between.
    void theStartUpBoxWritesAndRemovesTheEntry()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        const QString entry = QDir(environment.startupFolder()).filePath(QStringLiteral("Quillon.desktop"));
        Find<QCheckBox>(form, "CheckBox3")->setChecked(true);
        QVERIFY(QFile::exists(entry));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The path is expected in quotes, which keep a path with spaces in it one argument in a
        // desktop entry's Exec line.
        QVERIFY(file.readAll().contains(("Exec=\"" + environment.executablePath() + "\"").toUtf8()));
        Find<QCheckBox>(form, "CheckBox3")->setChecked(false);
        QVERIFY(!QFile::exists(entry));
        // Clearing again when there is nothing to remove is silent.
        Find<QCheckBox>(form, "CheckBox3")->setChecked(true);
        Find<QCheckBox>(form, "CheckBox3")->setChecked(false);
    }

    // The start-up folder belongs to this test alone and nothing is clicked, so the entry found at
    // the end can only come from building the form with the stored flag set.
    void aStoredStartUpFlagRenewsTheEntryAtEveryStart()
    {
        TestEnvironment environment;
        environment.writeSettings("[Ostrel]\r\nStartup=1\r\n");
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        QVERIFY(Checked(form, "CheckBox3"));
        QVERIFY(QFile::exists(QDir(environment.startupFolder()).filePath(QStringLiteral("Quillon.desktop"))));
    }

    void anEntryThatCannotBeWrittenIsShownAndTheLoadGoesOn()
    {
        TestEnvironment environment;
        // The start-up list's parent is a regular file: no one, root included, can write there.
        QFile blocker(environment.dir.filePath(QStringLiteral("blocker")));
        // Opening for writing is what creates the file. A path below a regular file fails because
        // it is not a directory, and unlike permission bits that holds for root as well.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        environment.writeSettings("[Ostrel]\r\nStartup=1\r\n[Note]\r\nFirst=note\r\n"
                                  "[Calibration]\r\nDivisions=3000\r\nScaleDivision=5\r\n");
        FakeSerialLink link;
        ModalCatcher boxes;
        // The window gets its start-up folder as a path below the blocker file, so creating that
        // folder or the entry in it has to fail.
        TForm1 form(link, {environment.executablePath(), blocker.fileName().toStdString() + "/autostart"});
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Failed to set data for 'Quillon'"));
        // The box keeps showing the stored flag even though the entry could not be written, and
        // the texts read with it are shown as usual.
        QVERIFY(Checked(form, "CheckBox3"));
        QCOMPARE(EditText(form, "Edit_first_row"), QStringLiteral("note"));
        QCOMPARE(EditText(form, "Edit_divisions"), QStringLiteral("3000"));
        QCOMPARE(EditText(form, "Edit_scale_div"), QStringLiteral("5"));
        QCOMPARE(form.statusPanelText(0), QStringLiteral("COM is closed"));
    }

    void aSettingsFileThatCannotBeWrittenStopsApply()
    {
        TestEnvironment environment;
        // A folder can be neither read nor overwritten as a file, whatever rights the test runs
        // with, so both the load and the save fail.
        QVERIFY(QDir().mkpath(environment.settingsPath())); // a folder where the file should be
        FakeSerialLink link;
        ModalCatcher boxes;
        TForm1 form(link, environment.window());
        // The start says that the settings cannot be read from it.
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("The settings file %1 is not a regular file.").arg(environment.settingsPath()));
        form.show();
        // Opens the fake port before Apply, so that the end of the test can tell whether the
        // failed save disturbed the connection.
        form.ToggleConnection(QStringLiteral("COM1"), QStringLiteral("9600"), QStringLiteral("None"),
                              QStringLiteral("8"), QStringLiteral("1"));
        Click(form, "BitBtn27");
        QCOMPARE(boxes.boxes.size(), std::size_t{2});
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("Unable to write to %1.").arg(environment.settingsPath()));
        // A successful Apply hides the window. After a failed one it stays up with the user's
        // values still in it, and the port stays open.
        QVERIFY(form.isVisible());
        QCOMPARE(form.state().PortOpen, 1);
        QVERIFY(link.isOpen());
    }

    // An installed window starts from the machine's defaults until the user's first "Apply",
    // which writes her own file and leaves the machine's alone; after that her file is read.
    void anInstalledWindowAppliesToTheUsersOwnFileAndKeepsTheDefaults()
    {
        TestEnvironment environment;
        const QString defaults = environment.dir.filePath(QStringLiteral("machine.ini"));
        const QByteArray machine = "; set up for the bench\r\n[Com port]\r\nName=ttyUSB0\r\n[Note]\r\nFirst=Bench\r\n";
        {
            // The inner scope closes the file, so its content is on disk before the form reads it.
            QFile file(defaults);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(machine);
        }
        // The test does not create the folders on this path, so the file can be opened below only
        // if they are there after Apply.
        const QString own = environment.dir.filePath(QStringLiteral("home/.config/tarvik-setting/tarvik-setting.ini"));
        WindowEnvironment window = environment.window();
        window.settingsLocation = SettingsLocation{own.toStdString(), defaults.toStdString(), true};
        FakeSerialLink link;
        {
            // This form is destroyed before the second one is built on the same link.
            TForm1 form(link, window);
            QCOMPARE(form.settingsPath(), own);
            QCOMPARE(ComboText(form, "Combo_com_name"), QStringLiteral("ttyUSB0"));
            QCOMPARE(EditText(form, "Edit_first_row"), QStringLiteral("Bench"));
            Find<QLineEdit>(form, "Edit_first_row")->setText(QStringLiteral("Mine"));
            Click(form, "BitBtn27");
        }
        QFile ownFile(own);
        QVERIFY(ownFile.open(QIODevice::ReadOnly));
        const QByteArray saved = ownFile.readAll();
        // The user's new file begins with the comment and values of the machine's file, so the
        // first Apply carries the defaults over as text, not just the settings it knows.
        QVERIFY2(saved.startsWith("; set up for the bench\r\n[Com port]\r\nName=ttyUSB0\r\n"), saved.constData());
        QVERIFY(saved.contains("First=Mine\r\n"));
        QFile machineFile(defaults);
        QVERIFY(machineFile.open(QIODevice::ReadOnly));
        QCOMPARE(machineFile.readAll(), machine);
        // An explicit settingsLocation replaces the usual path altogether: nothing is written
        // there.
        QVERIFY(!QFileInfo::exists(environment.settingsPath()));

        // Both files now exist and disagree on First, "Mine" against "Bench", so this shows which
        // one is read.
        TForm1 again(link, window);
        QCOMPARE(EditText(again, "Edit_first_row"), QStringLiteral("Mine"));
    }

    // Run as root, the window neither takes settings from nor writes them to a folder that
    // others may write: a member of that folder's group could have planted the file or a link.
    void asRootASettingsFolderOthersMayWriteIsNamedAndNotUsed()
    {
        if (::geteuid() != 0)
            QSKIP("judged only for root");
        TestEnvironment environment;
        const QString shared = environment.dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared));
        // The mode is set in a separate step because the umask would take bits away from a newly
        // made folder. 02775 lets the group write and sets the set-group-ID bit, and the message
        // below quotes the same digits.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 02775) == 0);
        const QString path = shared + QStringLiteral("/tarvik-setting.ini");
        const QString victim = environment.dir.filePath(QStringLiteral("root-only"));
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept\n");
        }
        // The target comes first, the link's own name second: the settings path becomes a link to
        // a file outside the shared folder.
        QVERIFY(QFile::link(victim, path));
        WindowEnvironment window = environment.window();
        window.settingsLocation = SettingsLocation{path.toStdString(), {}, false};
        FakeSerialLink link;
        ModalCatcher boxes;
        TForm1 form(link, window);
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        // Compares the start alone, since the message may go on after the mode. Passing both paths
        // to one arg() call keeps a "%" in the first from being taken for a placeholder.
        QVERIFY2(boxes.boxes[0].text.startsWith(QStringLiteral("Not using %1 while running as root: it is under %2, "
                                                               "a folder that others may write (mode 2775)")
                                                    .arg(path, shared)),
                 qPrintable(boxes.boxes[0].text));
        Click(form, "BitBtn27");
        QCOMPARE(boxes.boxes.size(), std::size_t{2});
        QVERIFY(boxes.boxes[1].text.startsWith(QStringLiteral("Not using %1").arg(path)));
        // Two checks, because a save could go wrong in two ways: replacing the link with a new
        // file would leave the target unchanged, and writing through the link would leave the link
        // in place.
        QCOMPARE(QFileInfo(path).symLinkTarget(), victim);
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept\n"));
    }

    // The packages mark an installed copy with a file beside the executable; its settings then
    // follow the user's XDG_CONFIG_HOME, and nothing is written beside the executable.
    void theMarkerBesideTheExecutableMakesTheSettingsPerUser()
    {
        TestEnvironment environment;
        {
            // The marker is left empty, so its presence is what counts, not its content.
            QFile marker(environment.dir.filePath(QString::fromLatin1(kInstalledMarker)));
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        // qgetenv returns a null array for a variable that is not set and an empty one for a
        // variable set to nothing. The isNull test below relies on this to restore either state
        // exactly.
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        // Set before the form is built, since the form works out its settings path from it.
        qputenv("XDG_CONFIG_HOME", environment.dir.filePath(QStringLiteral("config")).toLocal8Bit());
        FakeSerialLink link;
        {
            TForm1 form(link, environment.window());
            QCOMPARE(form.settingsPath(),
                     environment.dir.filePath(QStringLiteral("config/tarvik-setting/tarvik-setting.ini")));
            Click(form, "BitBtn27");
            QVERIFY(QFileInfo(form.settingsPath()).isFile());
        }
        if (before.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", before);
        QVERIFY(!QFileInfo::exists(environment.settingsPath()));
    }

    // Each key's member has exactly one control, and it is of the member's kind: an edit or a
    // combo box for a text, a check box for a flag, an up-down for a position.
    void eachSettingHasOneControlOfItsKind()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        // With equal sizes and exactly one control found for each key, the table has no room for a
        // control that belongs to no key.
        QCOMPARE(kSettingsControls.size(), kSettingsKeys.size());
        for (const SettingsKey &key : kSettingsKeys) {
            // The key is given as data and size, while QVERIFY2 wants a terminated string, so the
            // name is copied into an array that adds the terminator.
            const QByteArray keyName(key.key.data(), static_cast<qsizetype>(key.key.size()));
            int controls = 0;
            for (const SettingsControl &entry : kSettingsControls) {
                if (!(entry.field == key.field))
                    continue;
                ++controls;
                const QString name = QString::fromLatin1(entry.control);
                // VisitField picks the lambda by the type of the member pointer. The pointer
                // itself is not used, so the parameters have no names. findChild matches class and
                // name together, so a control of the right name but the wrong kind gives null and
                // fails.
                const bool fits = VisitField(
                    entry.field,
                    [&](std::string Settings::*) {
                        return form.findChild<QComboBox *>(name) || form.findChild<QLineEdit *>(name);
                    },
                    [&](bool Settings::*) { return form.findChild<QCheckBox *>(name) != nullptr; },
                    [&](int Settings::*) { return form.findChild<QSpinBox *>(name) != nullptr; });
                QVERIFY2(fits, entry.control);
            }
            QVERIFY2(controls == 1, keyName.constData());
        }
    }
};

// Creates the application object and runs the slots above. The .moc file has to be included after
// it because a Q_OBJECT class defined in a .cpp file has no header for its generated code.
QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
