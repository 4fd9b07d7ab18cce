/*
 * Drives the calibration controls of TForm1 as a user would and checks what ends up in the edits,
 * the form's state, the log, the settings and the serial link. Two tests call DigitFilter and
 * FitInsertion directly; the others each build a TestEnvironment, a FakeSerialLink and then the
 * form, which refers to both and so has to be destroyed first. Readings enter through FeedAdc or
 * straight through Edit_weight, and buttons are clicked by object name. The order of clicks
 * matters: the port is opened before frames are fed, and the zero is taken before the swing is
 * calculated.
 */
#include "app/input_rules.h"
#include "app/tform1.h"
#include "fake_serial_link.h"
#include "form_access.h"
#include "modal_catcher.h"
#include "test_environment.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace tarvik;
using namespace tarvik::app;

namespace {

QLineEdit *Edit(QWidget &form, const char *name)
{
    return Find<QLineEdit>(form, name);
}

// The controller's ADC frame for a reading, as a poll's reply: the reading the calibration buttons
// take must be a current ADC value.
void FeedAdc(FakeSerialLink &link, int value)
{
    // The value goes high byte first: 1000 is sent as 0x03 0xE8. Only 16 bits are sent, so a value
    // has to lie between 0 and 65535 to arrive unchanged.
    link.feed(QByteArray("S1+", 3) + char(value >> 8) + char(value & 0xFF));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A failed QCOMPARE or QVERIFY
// returns from its slot, so in the tests that loop over edits or cases the remaining ones are not
// tried.
class CalibrationGroupTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests, so every form they build finds this application name set.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void digitFilterLetsTypedDigitsThroughOnly()
    {
        // The control characters that pass are Backspace (8), line feed (10) and carriage return
        // (13). Those refused are what Ctrl+C (3), Ctrl+V (22), Ctrl+X (24) and Ctrl+Z (26) give,
        // and Escape (27).
        const struct {
            QChar typed;
            bool passes;
        } cases[] = {
            {u'0', true}, {u'9', true}, {QChar(8), true}, {QChar(10), true}, {QChar(13), true},
            {u'a', false}, {u'-', false}, {u'+', false}, {u' ', false}, {u'$', false},
            {QChar(3), false}, {QChar(22), false}, {QChar(24), false}, {QChar(26), false}, {QChar(27), false},
            {QChar(0x0660), false}, // ARABIC-INDIC DIGIT ZERO is a digit, but not one the tool converts
        };
        for (const auto &c : cases)
            QCOMPARE(DigitFilter::Passes(c.typed), c.passes);
    }

    void fitInsertionCutsOnlyWhatWasInserted()
    {
        // Only the inserted part is shortened, to the room left by the text around it. With a
        // limit of 5, "ab" turned into "a1234567b" keeps its 2 old characters, so 3 of the 7 new
        // ones fit: "a123b", with the cursor after them at 4. The limit counts UTF-16 units: the
        // last case has 4 letters and a pair of surrogates, 6 units in all, and cutting at 5 would
        // leave half a pair, so the whole character goes.
        const struct {
            const char *before;
            const char *after;
            int limit;
            const char *fitted;
            int cursor; // -1: the change comes back as it is and the cursor is left alone
        } cases[] = {
            {"", "1234567", 5, "12345", 5},
            {"ab", "a1234567b", 5, "a123b", 4},
            {"12", "222212", 5, "22212", 3},          // pasted digits equal to their neighbours
            {"abc", "12345c", 5, "1234c", 4},         // a selection replaced
            {"1234567", "12345678", 5, "1234567", 7}, // the program's longer text takes nothing more
            {"1234567", "9567", 5, "9567", -1},       // shrinking is never cut
            {"123", "1234", 5, "1234", -1},
            {"1234", "12345", 5, "12345", -1},
            {"", "abcd\xF0\x9F\x98\x80", 5, "abcd", 4}, // a character outside the BMP is not split
        };
        for (const auto &c : cases) {
            // Starts at -1 for each case, so a call that leaves the cursor alone can be told from
            // one that sets it.
            int cursor = -1;
            QCOMPARE(FitInsertion(QString::fromUtf8(c.before), QString::fromUtf8(c.after), c.limit, cursor),
                     QString::fromUtf8(c.fitted));
            QCOMPARE(cursor, c.cursor);
        }
    }

    void typingIsFilteredWhilePastingAndTheProgramAreNot()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        form.show();
        for (const char *name : {"Edit_divisions", "Edit_scale_div", "Edit_cal0", "Edit_swing"}) {
            QLineEdit *edit = Edit(form, name);
            edit->setFocus();
            // The letter, the minus and the space are dropped one by one as they are typed, and
            // the digits around them still go in.
            QTest::keyClicks(edit, QStringLiteral("1a-2 3"));
            QCOMPARE(edit->text(), QStringLiteral("123"));
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QStringLiteral("12"));

            // Copy, cut, paste and undo by keyboard have no effect here.
            QGuiApplication::clipboard()->setText(QStringLiteral("77"));
            // With all the text selected, a working cut would empty the edit and a working paste
            // would leave 77, so an unchanged "12" shows that neither took effect.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(edit->text(), QStringLiteral("12"));

            // Pasting through the menu or Shift+Insert is not filtered.
            QGuiApplication::clipboard()->setText(QStringLiteral("-4"));
            // The paste has to go in after the two digits and not replace the selection made
            // above. The minus in "-4" is a character the typing filter refuses, so its arrival
            // shows that the paste went round the filter.
            edit->setCursorPosition(2);
            edit->deselect();
            edit->paste();
            QCOMPARE(edit->text(), QStringLiteral("12-4"));

            edit->setText(QStringLiteral("x y"));
            QCOMPARE(edit->text(), QStringLiteral("x y"));
        }
    }

    // Editing and moving keys work in the digit edits. The keys come as X11 gives them: Delete
    // with the character 127, Tab with 9, Ctrl+A with 1.
    void editingKeysWorkInTheDigitEdits()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        form.show();
        // An edit has the keyboard focus only while its window is the active one, so the hasFocus
        // checks below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        Find<QCheckBox>(form, "Check_manual_swing")->setChecked(true);
        // Sends the key together with the character given here, so the test decides what text the
        // edit and its filter see. An empty text stands for keys that carry no character, such as
        // Home and the arrows.
        const auto press = [](QWidget *widget, Qt::Key key, const char *text,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::sendKeyEvent(QTest::Click, widget, key, QString::fromLatin1(text), modifiers);
        };
        for (const char *name :
             {"Edit_divisions", "Edit_scale_div", "Edit_cal0", "Edit_swing", "Edit_manual_swing"}) {
            QLineEdit *edit = Edit(form, name);
            edit->setFocus();
            QVERIFY(edit->hasFocus());

            edit->setText(QStringLiteral("1234"));
            // From "1234", Delete at the start leaves "234". One step right and another Delete
            // takes out the 3, leaving "24", and a 9 typed one step left of the end makes "294".
            // Each result also shows that the moving key before it worked.
            press(edit, Qt::Key_Home, "");
            press(edit, Qt::Key_Delete, "\x7f");
            QCOMPARE(edit->text(), QStringLiteral("234"));
            press(edit, Qt::Key_Right, "");
            press(edit, Qt::Key_Delete, "\x7f");
            QCOMPARE(edit->text(), QStringLiteral("24"));
            press(edit, Qt::Key_End, "");
            press(edit, Qt::Key_Left, "");
            QTest::keyClicks(edit, QStringLiteral("9"));
            QCOMPARE(edit->text(), QStringLiteral("294"));

            // Delete still works when the edit is full.
            edit->setText(QStringLiteral("12345").left(edit == Edit(form, "Edit_scale_div") ? 4 : 5));
            const QString full = edit->text();
            press(edit, Qt::Key_Home, "");
            press(edit, Qt::Key_Delete, "\x7f");
            QCOMPARE(edit->text(), full.mid(1));

            // Typing replaces a selection, so the single 7 left afterwards confirms that Ctrl+A
            // had taken in the whole text.
            press(edit, Qt::Key_A, "\x01", Qt::ControlModifier);
            QCOMPARE(edit->selectedText(), edit->text());
            QTest::keyClicks(edit, QStringLiteral("7"));
            QCOMPARE(edit->text(), QStringLiteral("7"));

            // Tab leaves the edit, so what is typed next does not land in it; Shift+Tab comes back.
            press(edit, Qt::Key_Tab, "\t");
            QVERIFY(!edit->hasFocus());
            // The test does not name the widget Tab leads to; it takes whichever has the focus,
            // types into it, and sends Shift+Tab from there to come back.
            QWidget *next = QApplication::focusWidget();
            QVERIFY(next);
            QTest::keyClicks(next, QStringLiteral("9"));
            QCOMPARE(edit->text(), QStringLiteral("7"));
            press(next, Qt::Key_Backtab, "\t", Qt::ShiftModifier);
            QVERIFY(edit->hasFocus());
        }
    }

    // The typing limits also cap what is pasted or dropped: the text is cut to what still fits, as
    // an edit's maximum length does on Windows. Text the program sets stays whole.
    void pastingAndDroppingStopAtTheLengthLimit()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        form.show();
        Find<QCheckBox>(form, "Check_manual_swing")->setChecked(true);
        const struct {
            const char *name;
            int limit;
        } cases[] = {{"Edit_divisions", 5},  {"Edit_scale_div", 4},    {"Edit_cal0", 5},
                     {"Edit_swing", 6},      {"Edit_manual_swing", 5}, {"Edit_first_row", 30},
                     {"Edit_second_row", 30}};
        // 40 characters, more than the largest limit of 30, so pasting this text overruns every
        // edit in the table.
        const QString digits = QStringLiteral("1234567890").repeated(4);
        for (const auto &c : cases) {
            QLineEdit *edit = Edit(form, c.name);
            QGuiApplication::clipboard()->setText(digits);

            edit->clear();
            edit->setFocus();
            // Shift+Insert goes through the edit's key handling, while paste() further down is the
            // call a menu would make. Both have to end at the same limit.
            QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
            QCOMPARE(edit->text(), digits.left(c.limit));

            // Menu paste into the middle: what fits goes in at the cursor, the rest of the text stays.
            edit->setText(QStringLiteral("ab"));
            edit->setCursorPosition(1);
            edit->paste();
            // With a limit of 5, the letters a and b take 2 places and 3 digits fit between them:
            // "a123b". The cursor ends after the last digit put in, at 4.
            QCOMPARE(edit->text(), QStringLiteral("a") + digits.left(c.limit - 2) + QStringLiteral("b"));
            QCOMPARE(edit->cursorPosition(), c.limit - 1);

            // A selection is replaced, and its room counts.
            edit->setText(QStringLiteral("abc"));
            // Selects "ab", so only the c stays and counts against the limit: with a limit of 5
            // the result is "1234c".
            edit->setSelection(0, 2);
            edit->paste();
            QCOMPARE(edit->text(), digits.left(c.limit - 1) + QStringLiteral("c"));

            // A short paste goes in whole.
            QGuiApplication::clipboard()->setText(QStringLiteral("98"));
            edit->setText(QStringLiteral("1"));
            edit->end(false);
            edit->paste();
            QCOMPARE(edit->text(), QStringLiteral("198"));

            // The program's text stays whole, and pasting into it adds nothing.
            edit->setText(digits);
            // All 40 characters stay although the limit is at most 30. Text already over the limit
            // leaves no room, so the paste that follows must change nothing, not even cut the text
            // back.
            QCOMPARE(edit->text(), digits);
            edit->end(false);
            edit->paste();
            QCOMPARE(edit->text(), digits);

            // Dropped text is cut too.
            edit->setText(QStringLiteral("5"));
            // The drag events below only point to this object, so it has to outlive them.
            QMimeData dropped;
            dropped.setText(digits);
            // Near the right edge and so beyond the single character, which makes the drop land
            // after the 5.
            const QPoint end(edit->width() - 2, edit->height() / 2);
            // The events follow the order of a real drag: enter, move, then drop. With a limit of
            // 5 the edit ends up with "51234".
            QDragEnterEvent enter(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &enter);
            QDragMoveEvent move(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &move);
            QDropEvent drop(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &drop);
            QVERIFY(drop.isAccepted());
            QCOMPARE(edit->text(), QStringLiteral("5") + digits.left(c.limit - 1));
        }
    }

    // What a pasted zero stores: the capped text, not the clipboard's.
    void aPastedZeroIsStoredCapped()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        {
            // The inner block ends the form's life before the settings are read, while the
            // environment and the link it refers to live on.
            TForm1 form(link, environment.window());
            form.show();
            QGuiApplication::clipboard()->setText(QStringLiteral("1234567890"));
            QLineEdit *edit = Edit(form, "Edit_cal0");
            edit->clear();
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
            Click(form, "BitBtn27");
        }
        // The line ends on both sides make this a match of the whole line, so a stored
        // Zero=1234567890 would not pass. The settings read are printed if the check fails.
        QVERIFY2(environment.readSettings().contains("\r\nZero=12345\r\n"),
                 environment.readSettings().constData());
    }

    void typingStopsAtTheLengthLimitButLongerLoadedTextStaysWhole()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        form.show();
        const struct {
            const char *name;
            int limit;
        } cases[] = {{"Edit_divisions", 5}, {"Edit_scale_div", 4}, {"Edit_cal0", 5}, {"Edit_swing", 6}};
        for (const auto &c : cases) {
            QLineEdit *edit = Edit(form, c.name);
            edit->clear();
            edit->setFocus();
            QTest::keyClicks(edit, QStringLiteral("123456789"));
            QCOMPARE(edit->text(), QStringLiteral("123456789").left(c.limit));

            // Seven characters are more than the largest limit here, 6, so the text is too long
            // for each of the edits.
            edit->setText(QStringLiteral("1234567"));
            QCOMPARE(edit->text(), QStringLiteral("1234567"));
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_8);
            QCOMPARE(edit->text(), QStringLiteral("1234567"));
            // Six characters are still over the limit of most of these edits, but text that gets
            // shorter is accepted, so a value loaded too long can be deleted step by step.
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QStringLiteral("123456"));
        }
    }

    // The label grows from its corner to show the longest swing text whole, last letter included.
    void theSwingLabelShowsItsWholeText()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        form.show();
        form.findChild<QComboBox *>(QStringLiteral("Combo_com_name"))->setEditText(QStringLiteral("COM1"));
        Click(form, "BitBtn3");
        auto *label = Find<QLabel>(form, "Label_swing");
        // Taken before the label has its long text, to check later that it grew without moving.
        const QPoint corner = label->pos();

        FeedAdc(link, 1000);
        Click(form, "BitBtn10");
        // The reading rises by 1000 from the zero and the weight is 1000 with a scale division of
        // 1, so the swing equals the divisions: 30003, a number of five digits.
        Edit(form, "Edit_divisions")->setText(QStringLiteral("30003"));
        Edit(form, "Edit_scale_div")->setText(QStringLiteral("1"));
        Edit(form, "Edit_swing")->setText(QStringLiteral("1000"));
        FeedAdc(link, 2000);
        Click(form, "BitBtn11");
        QCOMPARE(label->text(), QStringLiteral("Swing of scale: 30003 divisions"));

        QCOMPARE(label->pos(), corner);
        // The size the text needs on one line in the label's own font, so the check holds whatever
        // font is in use.
        const QSize needed = label->fontMetrics().size(Qt::TextSingleLine, label->text());
        QVERIFY2(
            label->contentsRect().width() >= needed.width(),
            qPrintable(QStringLiteral("%1 < %2").arg(label->contentsRect().width()).arg(needed.width())));
        QVERIFY(label->contentsRect().height() >= needed.height());
        // A child widget is clipped to its parent, so a label that grew past the parent's edge
        // would still lose its last letters.
        QVERIFY(label->parentWidget()->rect().contains(label->geometry()));
    }

    void theCalibrationWorkflowSendsTheExpectedFrames()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        // The port has to be open before the first BitBtn9 click: with it closed and the fields
        // filled, that button logs a refusal.
        form.findChild<QComboBox *>(QStringLiteral("Combo_com_name"))->setEditText(QStringLiteral("COM1"));
        Click(form, "BitBtn3");
        QVERIFY(form.state().PortOpen);

        Edit(form, "Edit_divisions")->setText(QStringLiteral("3000"));
        Edit(form, "Edit_scale_div")->setText(QStringLiteral("5"));
        Find<QSpinBox>(form, "UD_dec_point")->setValue(1);
        Find<QSpinBox>(form, "UD_amplify")->setValue(2);
        Click(form, "BitBtn9");

        FeedAdc(link, 1000);
        Click(form, "BitBtn10");
        QCOMPARE(Edit(form, "Edit_cal0")->text(), QStringLiteral("1000"));
        QCOMPARE(form.state().ZeroValue, 1000);

        Edit(form, "Edit_swing")->setText(QStringLiteral("2000"));
        FeedAdc(link, 3000);
        Click(form, "BitBtn11");
        // The reading rose by 3000 - 1000 = 2000 for a weight of 2000. The full scale is 3000
        // divisions of 5, or 15000, so the swing comes to 2000 * 15000 / 2000 = 15000.
        QCOMPARE(form.state().SwingValue, 15000);
        QCOMPARE(Find<QLabel>(form, "Label_swing")->text(), QStringLiteral("Swing of scale: 15000 divisions"));

        Click(form, "BitBtn13");
        // Numbers go high byte first: 3000 is 0B B8 and 5 is 00 05, followed by the decimal point
        // 1 and the amplification 2. The second frame carries the swing 15000 (3A 98), then the
        // zero 1000 (03 E8). The last byte is the low byte of the sum of the bytes after the two
        // letters: 3A + 98 + 03 + E8 = 1BD, so BD. The lengths are given because a zero byte
        // inside the literal would otherwise end the array early.
        QCOMPARE(link.userWrites(), (QList<QByteArray>{QByteArray("SP\x0B\xB8\x00\x05\x01\x02\xCB", 9),
                                                      QByteArray("QR\x3A\x98\x03\xE8\xBD", 7)}));
        QVERIFY(LogText(form).isEmpty());
    }

    void refusalsAreLoggedAndNothingIsSent()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        // Empty fields: nothing at all, even with the link closed.
        Click(form, "BitBtn9");
        QVERIFY(LogText(form).isEmpty());
        Edit(form, "Edit_divisions")->setText(QStringLiteral("3000"));
        Edit(form, "Edit_scale_div")->setText(QStringLiteral("5"));
        Click(form, "BitBtn9");
        Click(form, "BitBtn13");
        Click(form, "BitBtn10");
        Click(form, "BitBtn11");
        // The refusals appear in the order of the clicks, and the first click, made with empty
        // fields, adds no line.
        QCOMPARE(LogText(form), QStringLiteral("Serial port is not open...\nSerial port is not open...\n"
                                           "Not valid zero value\nEnter calibration weight..."));
        QVERIFY(link.writes.empty());
    }

    void errorsLeaveTheStateAsTheHandlerHadReachedIt()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        ModalCatcher boxes;
        // Written straight into the edit, so this test needs neither an open port nor a frame to
        // supply a reading.
        Edit(form, "Edit_weight")->setText(QStringLiteral("12.5"));
        Click(form, "BitBtn10");
        // The text is copied into Edit_cal0 before it is converted, so it stays there when the
        // conversion fails, while ZeroValue keeps its 0.
        QCOMPARE(Edit(form, "Edit_cal0")->text(), QStringLiteral("12.5"));
        QCOMPARE(form.state().ZeroValue, 0);

        // "Calculate" takes only a captured zero.
        Edit(form, "Edit_weight")->setText(QStringLiteral("0"));
        Click(form, "BitBtn10");
        Edit(form, "Edit_weight")->setText(QStringLiteral("3000"));
        // A weight of 4 is less than one scale division of 5, and in whole numbers 4 / 5 is 0. The
        // click ends in the division error, with the swing and its label left unset.
        Edit(form, "Edit_swing")->setText(QStringLiteral("4"));
        Edit(form, "Edit_divisions")->setText(QStringLiteral("3000"));
        Edit(form, "Edit_scale_div")->setText(QStringLiteral("5"));
        Click(form, "BitBtn11");
        QCOMPARE(form.state().SwingValue, 0);
        QVERIFY(Find<QLabel>(form, "Label_swing")->text().isEmpty());

        // The count is checked first, since a failure returns here and the two indexes below are
        // then never used on a shorter list.
        QCOMPARE(boxes.boxes.size(), std::size_t{2});
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("'12.5' is not a valid integer value."));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("Division by zero."));
    }

    void aManualSwingReplacesTheComputedOne()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        form.ToggleConnection(QStringLiteral("COM1"), QStringLiteral("9600"), QStringLiteral("None"),
                              QStringLiteral("8"), QStringLiteral("1"));
        FeedAdc(link, 20);
        Click(form, "BitBtn10");
        Find<QCheckBox>(form, "Check_manual_swing")->setChecked(true);
        // The swing has two bytes in the QR frame, so 65535 is the most it can carry. The value
        // 70000 still reaches SwingValue before it is refused, but no frame is sent.
        Edit(form, "Edit_manual_swing")->setText(QStringLiteral("70000"));
        Click(form, "BitBtn13");
        QCOMPARE(form.state().SwingValue, 70000);
        QCOMPARE(LogText(form), QStringLiteral("Swing of scale is not correct..."));
        QVERIFY(link.userWrites().isEmpty());

        Edit(form, "Edit_manual_swing")->setText(QStringLiteral("1000"));
        Click(form, "BitBtn13");
        // The swing 1000 is 03 E8 and the zero 20 is 00 14; their bytes add up to FF. The zero
        // taken earlier is still used after the refused attempt.
        QCOMPARE(link.userWrites(), QList<QByteArray>{QByteArray("QR\x03\xE8\x00\x14\xFF", 7)});
    }
};

// Supplies a main that creates the QApplication, which has to exist before a test builds a widget.
QTEST_MAIN(CalibrationGroupTest)
#include "calibration_group_test.moc"
