/*
 * Drives the main window TForm1 through its real widgets, with an in-memory link in place of a
 * serial port, and checks what the user would see: panels, log, message boxes and enabled state. A
 * test usually builds a fresh Fixture, clicks buttons or feeds bytes, then compares the widgets
 * with the calls the fake link recorded. Fixture::open() clears that record, so the lists compared
 * afterwards hold only the calls made since connecting. Tests that expect a message box create a
 * ModalCatcher before the step that raises it and read the box from there. Polling runs on a real
 * timer, so tests about it wait for time to pass.
 */
#include "app/error_box.h"
#include "app/tform1.h"
#include "fake_serial_link.h"
#include "form_access.h"
#include "modal_catcher.h"
#include "poll_periods.h"
#include "test_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>
#include <QtTest>

using namespace tarvik;
using namespace tarvik::app;
using namespace tarvik::link;
using namespace tarvik::settings;

namespace {

// An empty log gives a list of one empty string, not an empty list, because split() keeps empty
// parts. A caller that expects no lines has to ask LogText() first, and a text ending in a line
// break gives a last empty entry.
QStringList LogLines(QWidget &form)
{
    return Find<QPlainTextEdit>(form, "Memo_current")->toPlainText().split(QLatin1Char('\n'));
}

// The members are built in the order written and destroyed in reverse. The form is handed the link
// and the environment's window, so it has to stay last: then both exist before it and outlive it.
struct Fixture {
    TestEnvironment environment;
    FakeSerialLink link;
    TForm1 form{link, environment.window()};

    // Connects the way a user does, by typing a name and pressing the button. A failing QVERIFY
    // leaves only this function: the test is marked as failed, but its caller runs on with a
    // closed port.
    void open(const QString &name = QStringLiteral("COM3"))
    {
        Find<QComboBox>(form, "Combo_com_name")->setEditText(name);
        Click(form, "BitBtn3");
        QVERIFY(form.state().PortOpen);
        // Drops the calls made while connecting, so that a test can compare the whole list with
        // what its own action caused. The separate list of writes is not cleared here.
        link.operations.clear();
    }
};

} // namespace

class TForm1Test : public QObject {
    Q_OBJECT

private slots:
    // The application name has to be set before a box is shown, since the busy-port test expects
    // it as the title of the message box.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void startsClosedWithAnEmptyLogAndATickingClock()
    {
        Fixture f;
        QCOMPARE(f.form.statusPanelText(0), QStringLiteral("COM is closed"));
        QCOMPARE(f.form.statusPanelWidth(0), 100);
        QCOMPARE(f.form.statusPanelWidth(1), 240);
        QCOMPARE(f.form.statusPanelWidth(2), 240);
        // Checked through LogText() because LogLines() would report one empty line here.
        QVERIFY(LogText(f.form).isEmpty());
        QCOMPARE(f.form.state().PortOpen, 0);
        QCOMPARE(f.form.state().ZeroValue, 0);
        QCOMPARE(f.form.state().SwingValue, 0);
        QVERIFY(f.form.decoder().RxLine().empty());
        // The clock text may arrive only after the event loop has run, hence the wait. Just its
        // leading blanks and the separator are checked, because the digits differ from run to run.
        QTRY_VERIFY_WITH_TIMEOUT(f.form.statusPanelText(3).startsWith(QStringLiteral("  ")), 2000);
        QVERIFY(f.form.statusPanelText(3).contains(QStringLiteral(",   ")));
        // Building the form and letting its clock run must not touch the port: no probe, no open
        // and no discard before the user asks for one.
        QVERIFY(f.link.operations.isEmpty());
    }

    void windowLooksAsDesigned()
    {
        Fixture f;
        QCOMPARE(f.form.windowTitle(), QStringLiteral("   Tarvik setting, v.1.4.0"));
        QCOMPARE(f.form.size(), QSize(735, 628));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(f.form.minimumSize(), f.form.maximumSize());
        QVERIFY(!(f.form.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(f.form.windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(f.form.toolTip(), QStringLiteral("New"));
        QCOMPARE(Find<QPushButton>(f.form, "BitBtn3")->toolTip(), QStringLiteral("Connect to port"));
        QCOMPARE(Find<QPushButton>(f.form, "BitBtn7")->toolTip(), QStringLiteral("Exit"));

        const struct {
            const char *name;
            const char *caption;
        } buttons[] = {
            {"BitBtn3", "Connect to port"},
            {"BitBtn4", "Switch to weight"},
            {"BitBtn6", "Switch to ADC"},
            {"BitBtn5", "Zero scale (if in real weight mode)"},
            {"BitBtn8", "Read counter of weighing times"},
            {"BitBtn15", "Clear log window"},
            {"BitBtn7", "Close without save"},
            {"BitBtn27", "Apply"},
            {"BitBtn9", "Save in scale"},
            {"BitBtn10", "Save zero"},
            {"BitBtn11", "Calculate"},
            {"BitBtn13", "Save calibration in scale"},
            {"BitBtn16", "Read current scale calibration parameters"},
        };
        // QCOMPARE returns from the test at the first mismatch, so one wrong caption hides the
        // ones after it in the table.
        for (const auto &b : buttons)
            QCOMPARE(Find<QPushButton>(f.form, b.name)->text(), QString::fromLatin1(b.caption));

        QCOMPARE(Find<QGroupBox>(f.form, "GroupBox2")->title(), QStringLiteral("   Serial port settings   "));
        QCOMPARE(Find<QGroupBox>(f.form, "GroupBox1")->title(), QStringLiteral("   Calibration of the scale   "));
        QCOMPARE(Find<QCheckBox>(f.form, "CheckBox3")->text(), QStringLiteral("Run the program when Windows starts"));
        QCOMPARE(Find<QCheckBox>(f.form, "CheckBox1")->text(), QStringLiteral("Run Weight  Screen when program starts"));
        QVERIFY(Find<QCheckBox>(f.form, "CheckBox1")->isHidden());
        QVERIFY(Find<QLineEdit>(f.form, "Edit_first_row")->isHidden());
        QVERIFY(Find<QLineEdit>(f.form, "Edit_second_row")->isHidden());
        QVERIFY(Find<QSpinBox>(f.form, "UD_time")->isHidden());
        QCOMPARE(Find<QSpinBox>(f.form, "UD_time")->value(), 200); // the settings default, never limited
        QVERIFY(Find<QLineEdit>(f.form, "Edit_weight")->isReadOnly());
        QVERIFY(!Find<QLineEdit>(f.form, "Edit_manual_swing")->isEnabled());
        QCOMPARE(Find<QLineEdit>(f.form, "Edit_timeout")->text(), QStringLiteral("0"));
        QVERIFY(Find<QLineEdit>(f.form, "Edit_timeout")->isReadOnly());
        QCOMPARE(Find<QLineEdit>(f.form, "Edit_amplify")->text(), QStringLiteral("1"));
        QCOMPARE(Find<QLineEdit>(f.form, "Edit_dec_point")->text(), QStringLiteral("0"));

        QStringList names;
        auto *combo = Find<QComboBox>(f.form, "Combo_com_name");
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        // Only the first eight names are compared, so entries that follow them in the list do not
        // matter to this check.
        QCOMPARE(names.mid(0, 8), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
        QCOMPARE(Find<QComboBox>(f.form, "Combo_com_speed")->count(), 4);
        QCOMPARE(Find<QComboBox>(f.form, "Combo_com_parity")->itemText(4), QStringLiteral("Space"));
    }

    // The last character alone decides. "value 7" ends in a digit and becomes "value 7.", while
    // "Error (5)" ends in a bracket and stays. A trailing blank also counts as neither letter nor
    // digit, and an empty message, which has no last character, stays empty.
    void errorBoxAddsAFullStopOnlyAfterLettersAndDigits()
    {
        const struct {
            const char *message;
            const char *shown;
        } cases[] = {
            {"Division by zero", "Division by zero."},
            {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
            {"Failed to set data for 'Quillon'", "Failed to set data for 'Quillon'"},
            {"Specified device not found (COM9).", "Specified device not found (COM9)."},
            {"Error (5)", "Error (5)"},
            {"Stop!", "Stop!"},
            {"value 7", "value 7."},
            {"ends with a blank ", "ends with a blank "},
            {"", ""},
        };
        for (const auto &c : cases)
            QCOMPARE(ErrorBoxText(QString::fromLatin1(c.message)), QString::fromLatin1(c.shown));
    }

    void deviceButtonsRefuseWhileClosed()
    {
        Fixture f;
        for (const char *button : {"BitBtn4", "BitBtn6", "BitBtn5", "BitBtn8", "BitBtn16"})
            Click(f.form, button);
        // Five clicks give five equal lines: this QStringList constructor repeats one text the
        // given number of times.
        QCOMPARE(LogLines(f.form), QStringList(5, QStringLiteral("Serial port is not open...")));
        QVERIFY(f.link.writes.empty());
        // CommandChannel::SendCommand() starts the timer even when it was stopped, so a refused
        // click has to be turned away before it reaches the channel. Otherwise a closed port would
        // be left with polling on.
        QVERIFY(!f.form.channel().isPolling());
    }

    void clearLogWindowEmptiesTheLog()
    {
        Fixture f;
        // The first click meets an empty log and must leave it empty, without adding a line of its
        // own.
        Click(f.form, "BitBtn15");
        QVERIFY(LogText(f.form).isEmpty());
        // With the port closed this button logs its refusal, so the log holds a line from the
        // program as well as the typed one when it is cleared.
        Click(f.form, "BitBtn4");
        Find<QPlainTextEdit>(f.form, "Memo_current")->appendPlainText(QStringLiteral("typed by the user"));
        Click(f.form, "BitBtn15");
        QVERIFY(LogText(f.form).isEmpty());
    }

    void openingLocksTheSettingsAndStartsPolling()
    {
        Fixture f;
        f.open(QStringLiteral("COM12"));
        QCOMPARE(f.link.openedName, QStringLiteral("COM12"));
        QCOMPARE(f.form.statusPanelText(0), QStringLiteral("COM12 is open"));
        QVERIFY(f.form.channel().isPolling());
        for (const char *name : {"Combo_com_name", "Combo_com_speed", "Combo_com_parity", "Combo_com_bits",
                                 "Combo_com_stop", "rts_control"})
            QVERIFY2(!Find<QWidget>(f.form, name)->isEnabled(), name);
        // The timeout's edit is locked while its arrows stay usable, so the two widgets have to be
        // enabled and disabled separately.
        QVERIFY(!Find<QLineEdit>(f.form, "Edit_timeout")->isEnabled());
        QVERIFY(Find<QSpinBox>(f.form, "UD_timeout")->isEnabled());
        QVERIFY(Find<QCheckBox>(f.form, "CheckBox2")->isEnabled());

        // The arrows still change the locked timeout field.
        Find<QSpinBox>(f.form, "UD_timeout")->stepUp();
        QCOMPARE(Find<QLineEdit>(f.form, "Edit_timeout")->text(), QStringLiteral("1"));

        Click(f.form, "BitBtn3");
        QCOMPARE(f.form.state().PortOpen, 0);
        QCOMPARE(f.form.statusPanelText(0), QStringLiteral("COM12 is closed"));
        QVERIFY(!f.form.channel().isPolling());
        // A single entry means that closing discards nothing and writes nothing, and that the
        // arrow step above did not reach the link either.
        QCOMPARE(f.link.operations, QStringList{QStringLiteral("close")});
        for (const char *name : {"Combo_com_name", "Combo_com_speed", "Combo_com_parity", "Combo_com_bits",
                                 "Combo_com_stop", "Edit_timeout", "rts_control"})
            QVERIFY2(Find<QWidget>(f.form, name)->isEnabled(), name);
    }

    // One form goes through all the rows, because a text that is not in the tables keeps the value
    // of the row before. The third row shows it: 19200 is not offered, "even" has the wrong case,
    // and " 8" and "1 " carry blanks, so the link is opened again with 9600, Even, Seven and Two
    // from the second row. Reordering the rows changes what they should expect.
    void lineSettingsFollowTheTablesAndKeepUnknownTexts()
    {
        Fixture f;
        const struct {
            const char *speed, *parity, *bits, *stop;
            LineSettings expected;
        } steps[] = {
            // Unknown texts on the first open keep the run's starting settings.
            {"19200", "none", "5", "1.5", {1200, Parity::None, DataBits::Eight, StopBits::One}},
            {"9600", "Even", "7", "2", {9600, Parity::Even, DataBits::Seven, StopBits::Two}},
            {"19200", "even", " 8", "1 ", {9600, Parity::Even, DataBits::Seven, StopBits::Two}},
            {"$12C", "Mark", "8", "1", {300, Parity::Mark, DataBits::Eight, StopBits::One}},
            {"2400", "Space", "8", "1", {2400, Parity::Space, DataBits::Eight, StopBits::One}},
            {"4800", "Odd", "8", "1", {4800, Parity::Odd, DataBits::Eight, StopBits::One}},
            {"300", "None", "8", "1", {300, Parity::None, DataBits::Eight, StopBits::One}},
        };
        for (const auto &s : steps) {
            f.form.ToggleConnection(QStringLiteral("COM1"), QString::fromLatin1(s.speed),
                                    QString::fromLatin1(s.parity), QString::fromLatin1(s.bits),
                                    QString::fromLatin1(s.stop));
            QVERIFY(f.form.state().PortOpen);
            QCOMPARE(f.link.openedSettings, s.expected);
            // The same call closes an open port, and the texts are not looked at then. An empty
            // speed would end an opening with a conversion error, so this line also proves that
            // closing skips the conversion.
            f.form.ToggleConnection({}, {}, {}, {}, {});
            QVERIFY(!f.form.state().PortOpen);
        }
    }

    // The port is probed before it is opened. A busy one ends there: the name has already moved
    // into the panel, but no open call reaches the link and the settings stay unlocked.
    void aBusyOrMissingPortIsRefusedWithTheMessageBox()
    {
        Fixture f;
        ModalCatcher boxes;
        f.link.busyPorts.insert(QStringLiteral("COM2"));
        Find<QComboBox>(f.form, "Combo_com_name")->setEditText(QStringLiteral("COM2"));
        Click(f.form, "BitBtn3");
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("This serial port is already in use!"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Weighing Machine"));
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::NoIcon);
        QCOMPARE(f.form.statusPanelText(0), QStringLiteral("COM2 is closed"));
        QCOMPARE(f.form.state().PortOpen, 0);
        // The probe is the only call, so neither an open nor a close follows the refusal.
        QCOMPARE(f.link.operations, QStringList{QStringLiteral("probe COM2")});
        QVERIFY(Find<QWidget>(f.form, "Combo_com_name")->isEnabled());
        QVERIFY(LogText(f.form).isEmpty()); // another program holds it: the box says it all
    }

    // The box has the same words as for a busy port, so the log is the only place where the user
    // can learn the real cause. The panel takes the name here too.
    void aPortThatMayNotBeOpenedLogsTheCauseBesideTheBox()
    {
        Fixture f;
        ModalCatcher boxes;
        const QString cause = QStringLiteral("Permission denied for /dev/ttyUSB0: add your user to the group "
                                             "'dialout' and log in again");
        f.link.refusedPorts.insert(QStringLiteral("ttyUSB0"), cause);
        Find<QComboBox>(f.form, "Combo_com_name")->setEditText(QStringLiteral("ttyUSB0"));
        Click(f.form, "BitBtn3");
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("This serial port is already in use!"));
        QCOMPARE(f.form.statusPanelText(0), QStringLiteral("ttyUSB0 is closed"));
        QCOMPARE(LogText(f.form), cause);
        QCOMPARE(f.form.state().PortOpen, 0);
        QCOMPARE(f.link.operations, QStringList{QStringLiteral("probe ttyUSB0")});
    }

    // A number missing from the tables, such as 19200, quietly keeps the old speed, but a text
    // that is no number at all stops the opening. The last sample has two letters O where the
    // zeros would be. The panel still says "COM", without a port name, so the failure comes before
    // the name is taken over.
    void aSpeedThatIsNotAnIntegerEndsTheOpenWithTheConversionError()
    {
        for (const char *speed : {"", "fast", "96OO"}) {
            Fixture f;
            ModalCatcher boxes;
            Find<QComboBox>(f.form, "Combo_com_speed")->setEditText(QString::fromLatin1(speed));
            Click(f.form, "BitBtn3");
            QCOMPARE(boxes.boxes.size(), std::size_t{1});
            // The expected text ends in a full stop because the message itself ends in a letter,
            // which is when ErrorBoxText() adds one.
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("'%1' is not a valid integer value.").arg(QString::fromLatin1(speed)));
            QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
            QCOMPARE(f.form.statusPanelText(0), QStringLiteral("COM is closed"));
            QCOMPARE(f.form.state().PortOpen, 0);
            QVERIFY(!f.link.isOpen());
            QVERIFY(!f.form.channel().isPolling());
        }
    }

    // A failure in the open itself differs from a refused probe: the panel keeps its earlier text
    // instead of showing the new name.
    void aFailedOpenShowsTheLinksTextAndChangesNothing()
    {
        Fixture f;
        ModalCatcher boxes;
        f.link.openError = QStringLiteral("Can't open specified device COM1 (Error 5, Input/output error)");
        Click(f.form, "BitBtn3");
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        // The text ends in a bracket, so the box adds no full stop and both sides can be compared
        // unchanged.
        QCOMPARE(boxes.boxes[0].text, *f.link.openError);
        QCOMPARE(f.form.statusPanelText(0), QStringLiteral("COM is closed"));
        QCOMPARE(f.form.state().PortOpen, 0);
        QVERIFY(Find<QWidget>(f.form, "Combo_com_name")->isEnabled());
    }

    // Panel 0 keeps its width; a name too long for it is shortened in the middle, never the state
    // word, and the whole text becomes the panel's tooltip.
    void portPanelShortensALongNameAndKeepsTheStateWord()
    {
        const QString longName =
            QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        // The third name holds markup on purpose. A tooltip that took it as rich text would lose
        // the tags and show only part of the name.
        const struct {
            QString name;
            bool fits;
        } cases[] = {
            {QStringLiteral("COM3"), true},
            {longName, false},
            {QStringLiteral("<b>ttyUSB0</b>-a-name-that-looks-like-markup"), false},
        };
        for (const auto &c : cases) {
            Fixture f;
            auto *panel = Find<QLabel>(f.form, "StatusPanel0");
            const QFontMetrics metrics(panel->font());
            // Read before the port is opened, because a shortened name replaces the tooltip. A
            // name that fits has to leave this text in place in both states.
            const QString baseToolTip = panel->toolTip();
            f.open(c.name);
            for (const QString &state : {QStringLiteral(" is open"), QStringLiteral(" is closed")}) {
                // The second round of the inner loop closes the port opened above, so both state
                // words are checked on one form.
                if (state == QLatin1String(" is closed"))
                    Click(f.form, "BitBtn3");
                const QString whole = c.name + state;
                // statusPanelText() gives the whole text even when the label shows a shortened
                // one, so the shortening is checked on the label itself.
                QCOMPARE(f.form.statusPanelText(0), whole);
                QCOMPARE(f.form.statusPanelWidth(0), 100);
                const QString shown = panel->text();
                QVERIFY2(shown.endsWith(state), qPrintable(shown));
                // Measured in the label's own font against the area inside its frame and margins.
                // The full 100 pixels of the panel would let a clipped text pass.
                QVERIFY2(metrics.horizontalAdvance(shown) <= panel->contentsRect().width(),
                         qPrintable(shown));
                if (c.fits) {
                    QCOMPARE(shown, whole);
                    QCOMPARE(panel->toolTip(), baseToolTip);
                } else {
                    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
                    // The start of the name stays.
                    QVERIFY2(shown.startsWith(c.name.left(2)), qPrintable(shown));
                    // Read as the tooltip reads it, so a name that looks like markup shows as typed.
                    QCOMPARE(QTextDocumentFragment::fromHtml(panel->toolTip()).toPlainText(), whole);
                }
            }
        }
    }

    // The up-downs change by their arrows only: the buttons and the Up/Down keys. The wheel, over
    // the box or its text, focused or not, and PageUp/PageDown change nothing.
    void upDownsChangeOnlyByTheirArrows()
    {
        Fixture f;
        // Focus and mouse clicks need a shown, active window, so the test cannot go on without
        // this wait.
        f.form.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        const struct {
            const char *name;
            int start;
        } cases[] = {{"UD_timeout", 500}, {"UD_amplify", 4}, {"UD_dec_point", 1}, {"UD_time", 200}};
        // Each start value leaves room for one step both up and down. At the end of a range the
        // clamp would swallow a step, and a wheel or key that wrongly acted could go unseen.
        for (const auto &c : cases) {
            auto *upDown = Find<QSpinBox>(f.form, c.name);
            upDown->setValue(c.start);
            // One wheel notch is 120 units of angle. The event is sent straight to the target, so
            // the place of the real mouse pointer has no influence.
            const auto wheel = [](QWidget *target, int steps) {
                const QPointF at(target->width() / 2.0, target->height() / 2.0);
                QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(target, &event);
            };
            // Takes the focus away from the box, so the first round of wheel turns meets it
            // unfocused. The turns after setFocus() below cover the focused case.
            f.form.setFocus();
            for (QWidget *target :
                 {static_cast<QWidget *>(upDown), static_cast<QWidget *>(upDown->findChild<QLineEdit *>())}) {
                // One notch up and three down do not cancel out. With equal turns, a box that
                // followed the wheel could end at its start value and pass.
                wheel(target, 1);
                wheel(target, -3);
            }
            QCOMPARE(upDown->value(), c.start);
            // UD_time is hidden and cannot take the focus or a mouse click. Its wheel and key
            // checks still run.
            if (upDown->isVisible()) {
                upDown->setFocus();
                QVERIFY(upDown->hasFocus());
            }
            wheel(upDown, 2);
            QTest::keyClick(upDown, Qt::Key_PageUp);
            // Pressed twice against a single PageUp, again so that the keys cannot undo each
            // other's effect.
            QTest::keyClick(upDown, Qt::Key_PageDown);
            QTest::keyClick(upDown, Qt::Key_PageDown);
            QCOMPARE(upDown->value(), c.start);

            const int step = upDown->singleStep();
            QTest::keyClick(upDown, Qt::Key_Up);
            // The value moves from start to start + step, then with two Down keys to start - step.
            // The mouse click further down brings it back to start, so each kind of arrow input is
            // seen to count exactly once.
            QCOMPARE(upDown->value(), c.start + step);
            QTest::keyClick(upDown, Qt::Key_Down);
            QTest::keyClick(upDown, Qt::Key_Down);
            QCOMPARE(upDown->value(), c.start - step);
            if (upDown->isVisible()) {
                // The spin box keeps its own way of filling a style option protected, so the
                // option is filled by hand. The style needs the frame and the visible parts from
                // it to place the up arrow where the widget draws it.
                QStyleOptionSpinBox option;
                option.initFrom(upDown);
                option.subControls = QStyle::SC_All;
                option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
                option.frame = upDown->hasFrame();
                const QRect up = upDown->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                                 QStyle::SC_SpinBoxUp, upDown);
                QTest::mouseClick(upDown, Qt::LeftButton, Qt::NoModifier, up.center());
                QCOMPARE(upDown->value(), c.start);
            }
        }
    }

    // The editable combo boxes keep what was typed, in its case, through Enter and leaving the box.
    void comboBoxesKeepExactlyWhatWasTyped()
    {
        Fixture f;
        f.form.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        // Most texts here are the start of a list entry or the entry in another case. An editable
        // combo box completes such input by default, turning "ev" into "Even" or "none" into
        // "None", and that would change which settings the open uses.
        const struct {
            const char *name;
            const char *typed;
        } cases[] = {
            {"Combo_com_parity", "none"}, {"Combo_com_parity", "ev"}, {"Combo_com_speed", "2"},
            {"Combo_com_speed", "96"},    {"Combo_com_name", "com3"}, {"Combo_com_name", "COM"},
            {"Combo_com_bits", "7 "},     {"Combo_com_stop", "1"},
        };
        for (const auto &c : cases) {
            auto *combo = Find<QComboBox>(f.form, c.name);
            const int items = combo->count();
            const QString typed = QString::fromLatin1(c.typed);
            combo->setFocus();
            // Selecting the old text first makes the typed characters replace it instead of being
            // added to it.
            combo->lineEdit()->selectAll();
            // Typed key by key, because completion acts on key presses. Setting the text directly
            // would not meet it.
            QTest::keyClicks(combo->lineEdit(), typed);
            QCOMPARE(combo->currentText(), typed);
            QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
            QCOMPARE(combo->currentText(), typed);
            Find<QLineEdit>(f.form, "Edit_divisions")->setFocus(); // leaving the box ends the editing
            QCOMPARE(combo->currentText(), typed);
            // By default Enter adds an unknown text to the list of an editable combo box, so the
            // count has to stay. It is compared before the popup, which refreshes the port list
            // and may change it.
            QCOMPARE(combo->count(), items);
            // Opening the list (the port list is refreshed then) and closing it keeps the text too.
            combo->showPopup();
            combo->hidePopup();
            QCOMPARE(combo->currentText(), typed);
        }
    }

    // Old input and output are thrown away before the command is written, so a reply that arrives
    // later belongs to it. A new Fixture for each button keeps the recorded lists apart.
    void eachButtonSendsItsCommandByTheSendDiscipline()
    {
        const struct {
            const char *button;
            QByteArray bytes;
        } cases[] = {
            {"BitBtn4", "G1"}, {"BitBtn6", "G2"}, {"BitBtn5", "T1"}, {"BitBtn8", "RC"}, {"BitBtn16", "E"},
        };
        for (const auto &c : cases) {
            Fixture f;
            f.open();
            Click(f.form, c.button);
            QCOMPARE(f.link.operations, (QStringList{"discardInput", "discardOutput",
                                                     QStringLiteral("write ") + QString::fromLatin1(c.bytes)}));
            // userWrites() leaves out the polls, so this check also proves that the click was sent
            // as a user command.
            QCOMPARE(f.link.userWrites(), QList<QByteArray>{c.bytes});
            QVERIFY(f.form.channel().isPolling());
            QVERIFY(LogText(f.form).isEmpty());
        }
    }

    void pollsAreWrittenWhileOpen()
    {
        Fixture f;
        f.open();
        // The writes come from the timer, so the event loop has to run for them. Waiting for two
        // shows that the timer repeats, not just that it fires once.
        QTRY_VERIFY_WITH_TIMEOUT(f.link.writes.size() >= 2, 3000);
        for (const auto &[bytes, kind] : f.link.writes) {
            QCOMPARE(bytes, QByteArray("CS1?"));
            QCOMPARE(kind, CommandKind::Poll);
        }
        Click(f.form, "BitBtn3");
        // Taken after the close, so a poll written just before the click does not count against
        // it.
        const auto written = f.link.writes.size();
        // A poll timer left running would have written again within these two periods.
        QVERIFY(test::WaitForPollPeriods(2));
        QCOMPARE(f.link.writes.size(), written);
    }

    // Binary values come high byte first. In the first row 01 02 is 258 and the minus sign makes
    // it -258; 01 E2 40 is 123456. The parameter reply holds four pairs: 0B B8 is 3000, 00 05 is
    // 5, 01 F4 is 500 and 27 10 is 10000. A frame has no line end, while the other replies finish
    // with CR LF.
    void repliesReachTheWindow()
    {
        const struct {
            const char *name;
            QByteArray bytes;
            const char *weight;
            const char *panel2;
            QStringList log;
        } cases[] = {
            {"frame", QByteArray("S1-\x01\x02", 5), "-258", "", {}},
            {"frame zero", QByteArray("S1 \0\0", 5), "0", "", {}},
            {"W line", QByteArray("W+\x01\xE2\x40\r\n", 7), "123456", "CRC Ok", {}},
            {"W 24-bit", QByteArray("W-\xFF\xFF\xFF\r\n", 7), "-16777215", "CRC Ok", {}},
            {"counter", QByteArray("C\x01\x02\x03\r\n", 6), "", "CRC Ok", {"Credits counted: 4611"}},
            {"parameters", QByteArray("E\x0B\xB8\x00\x05\x01\xF4\x27\x10\r\n", 11), "", "",
             {"Current scale parameters: ", "Number of scale divisions: 3000", "Scale value, gr. : 5",
              "ADC zero value: 500", "Swing in ADC divisions: 10000"}},
            {"text", QByteArray("OK\r\n"), "", "", {"OK", ""}},
            {"rich text stays plain", QByteArray("<b>x</b>\r\n"), "", "", {"<b>x</b>", ""}},
            {"S text line dropped", QByteArray("START\r\n"), "", "", {}},
        };
        for (const auto &c : cases) {
            Fixture f;
            f.open();
            f.link.feed(c.bytes);
            // Lets work that was queued by the feed reach the widgets before they are read.
            QCoreApplication::processEvents();
            QVERIFY2(Find<QLineEdit>(f.form, "Edit_weight")->text() == QString::fromLatin1(c.weight), c.name);
            QVERIFY2(f.form.statusPanelText(2) == QString::fromLatin1(c.panel2), c.name);
            // Turns the one empty line that LogLines() gives for an empty log into an empty list,
            // so it can match the rows that expect no log.
            const QStringList log = LogText(f.form).isEmpty() ? QStringList{} : LogLines(f.form);
            QVERIFY2(log == c.log, c.name);
        }
    }

    // A peer flooding the line with text cannot grow the window: the log keeps its newest lines,
    // one at a time or many in one message, and lets the oldest go.
    void theLogKeepsItsNewestLinesAndLetsTheOldestGo()
    {
        Fixture f;
        // Fills the log exactly to its limit, with nothing dropped yet, so the next message shows
        // what one call beyond the limit does.
        for (int i = 0; i < TForm1::kLogLines; ++i)
            f.form.LogLine(QStringLiteral("line %1").arg(i));
        QCOMPARE(LogLines(f.form).size(), TForm1::kLogLines);
        f.form.LogLine(QStringLiteral("burst 1\r\nburst 2\r\nburst 3"));
        const QStringList lines = LogLines(f.form);
        QCOMPARE(lines.size(), TForm1::kLogLines);
        QCOMPARE(lines.first(), QStringLiteral("line 3"));
        QCOMPARE(lines.mid(lines.size() - 4),
                 (QStringList{QStringLiteral("line %1").arg(TForm1::kLogLines - 1), "burst 1", "burst 2", "burst 3"}));
    }

    void bytesBeyondOneReadAreReadByTheNextNotification()
    {
        Fixture f;
        f.open();
        // 120 bytes of text without an end, then the end: nothing may be lost.
        QByteArray longLine(120, 'x');
        f.link.feed(longLine + "\r\n");
        // The rest of the bytes waits for a later notification, so the log may fill only after the
        // event loop has run.
        QTRY_VERIFY_WITH_TIMEOUT(!LogText(f.form).isEmpty(), 2000);
        QCOMPARE(LogLines(f.form).first(), QString(longLine));
        // The 122 bytes take exactly two reads: one notification reads once and leaves the
        // remainder to the next, instead of looping until the link is empty.
        QCOMPARE(f.link.readCalls, 2);
    }

    void aFrameDiscardsInputAndOutputAndALineDiscardsInput()
    {
        Fixture f;
        f.open();
        // The length is needed because the fourth byte is zero. The calls are compared with no
        // event loop turn in between, so the discards have to happen while the bytes are being
        // handled.
        f.link.feed(QByteArray("S1+\x00\x07", 5));
        QCOMPARE(f.link.operations, (QStringList{"discardInput", "discardOutput"}));
        f.link.operations.clear();
        f.link.feed("OK\r\n");
        QCOMPARE(f.link.operations, QStringList{"discardInput"});
    }

    void aVanishedDeviceClosesTheLinkAndIsReportedOnce()
    {
        Fixture f;
        f.open(QStringLiteral("/dev/ttyUSB0"));
        ModalCatcher boxes;
        // The text has no full stop and the box below shows one, since the message ends in a
        // letter.
        f.link.hangUp(QStringLiteral("The serial port /dev/ttyUSB0 was lost"));
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("The serial port /dev/ttyUSB0 was lost."));
        QCOMPARE(f.form.state().PortOpen, 0);
        QCOMPARE(f.form.statusPanelText(0), QStringLiteral("/dev/ttyUSB0 is closed"));
        QVERIFY(!f.form.channel().isPolling());
        QVERIFY(Find<QWidget>(f.form, "Combo_com_name")->isEnabled());
        // A poll left running would fail on the closed link and say so again.
        QVERIFY(test::WaitForPollPeriods(2));
        QCOMPARE(boxes.boxes.size(), std::size_t{1});

        // Connect again once the device is back.
        Click(f.form, "BitBtn3");
        QCOMPARE(f.form.state().PortOpen, 1);
    }

    void aFailedSendClosesTheLinkAndIsReportedOnce()
    {
        Fixture f;
        f.open();
        ModalCatcher boxes;
        f.link.writeError = QStringLiteral("Output buffer is full. Please check comm status.");
        Click(f.form, "BitBtn6");
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        // This message already ends in a full stop, so the box shows it unchanged.
        QCOMPARE(boxes.boxes[0].text, *f.link.writeError);
        QCOMPARE(f.form.state().PortOpen, 0);
        QVERIFY(!f.form.channel().isPolling());
        // The write error stays: a poll left running would meet it and say so again.
        QVERIFY(test::WaitForPollPeriods(2));
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
    }

    void aFailedPollClosesTheLinkAndIsReportedOnce()
    {
        Fixture f;
        f.open();
        ModalCatcher boxes;
        f.link.writeError = QStringLiteral("Output buffer is full. Please check comm status.");
        // No button is pressed here. The timer's own write fails, and the failure has to reach the
        // user by the same path as a failed click.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t{1}, 2000);
        QCOMPARE(f.form.state().PortOpen, 0);
        QVERIFY(test::WaitForPollPeriods(2));
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
    }

    void closeWithoutSaveClosesTheLinkFirst()
    {
        for (bool open : {false, true}) {
            Fixture f;
            // The window has to be shown first, or the check that it is no longer visible would
            // pass without the button doing anything.
            f.form.show();
            if (open)
                f.open(QStringLiteral("COM4"));
            Click(f.form, "BitBtn7");
            QVERIFY(!f.form.isVisible());
            QCOMPARE(f.form.state().PortOpen, 0);
            QCOMPARE(f.link.isOpen(), false);
            QCOMPARE(f.form.statusPanelText(0), open ? QStringLiteral("COM4 is closed") : QStringLiteral("COM is closed"));
        }
    }

    // Run with the port closed as well as open: the button must end the window in both cases, and
    // an open link must not stay open behind it.
    void applyClosesTheLinkThenTheWindow()
    {
        for (bool open : {false, true}) {
            Fixture f;
            f.form.show();
            if (open)
                f.open(QStringLiteral("COM5"));
            Click(f.form, "BitBtn27");
            QVERIFY(!f.form.isVisible());
            QCOMPARE(f.link.isOpen(), false);
        }
    }

    void manualSwingCheckBoxEnablesItsEdit()
    {
        Fixture f;
        auto *check = Find<QCheckBox>(f.form, "Check_manual_swing");
        auto *edit = Find<QLineEdit>(f.form, "Edit_manual_swing");
        edit->setText(QStringLiteral("123"));
        check->setChecked(true);
        QVERIFY(edit->isEnabled());
        check->setChecked(false);
        QVERIFY(!edit->isEnabled());
        // Switching the box off locks the edit but keeps its text, so switching it on again brings
        // the typed value back.
        QCOMPARE(edit->text(), QStringLiteral("123"));
    }
};

// Supplies the QApplication that widgets need. The moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TForm1Test)
#include "tform1_test.moc"
