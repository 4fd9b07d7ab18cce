#include "fake_serial_link.h"
#include "form_access.h"
#include "input_rules.h"
#include "modal_catcher.h"
#include "test_environment.h"
#include "tform1.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace tarvik;

namespace {

QLineEdit *Edit(QWidget &form, const char *name)
{
    return Find<QLineEdit>(form, name);
}

} // namespace

class CalibrationGroupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void digitFilterLetsTypedDigitsThroughOnly()
    {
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

    void typingIsFilteredWhilePastingAndTheProgramAreNot()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        form.show();
        for (const char *name : {"Edit_divisions", "Edit_scale_div", "Edit_cal0", "Edit_swing"}) {
            QLineEdit *edit = Edit(form, name);
            edit->setFocus();
            QTest::keyClicks(edit, QStringLiteral("1a-2 3"));
            QCOMPARE(edit->text(), QStringLiteral("123"));
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QStringLiteral("12"));

            // Copy, cut, paste and undo by keyboard have no effect here.
            QGuiApplication::clipboard()->setText(QStringLiteral("77"));
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(edit->text(), QStringLiteral("12"));

            // Pasting through the menu or Shift+Insert is not filtered.
            QGuiApplication::clipboard()->setText(QStringLiteral("-4"));
            edit->setCursorPosition(2);
            edit->deselect();
            edit->paste();
            QCOMPARE(edit->text(), QStringLiteral("12-4"));

            edit->setText(QStringLiteral("x y"));
            QCOMPARE(edit->text(), QStringLiteral("x y"));
        }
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

            edit->setText(QStringLiteral("1234567"));
            QCOMPARE(edit->text(), QStringLiteral("1234567"));
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_8);
            QCOMPARE(edit->text(), QStringLiteral("1234567"));
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QStringLiteral("123456"));
        }
    }

    void theCalibrationWorkflowSendsTheExpectedFrames()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        form.findChild<QComboBox *>(QStringLiteral("Combo_com_name"))->setEditText(QStringLiteral("COM1"));
        Click(form, "BitBtn3");
        QVERIFY(form.state().PortOpen);

        Edit(form, "Edit_divisions")->setText(QStringLiteral("3000"));
        Edit(form, "Edit_scale_div")->setText(QStringLiteral("5"));
        Find<QSpinBox>(form, "UD_dec_point")->setValue(1);
        Find<QSpinBox>(form, "UD_amplify")->setValue(2);
        Click(form, "BitBtn9");

        Edit(form, "Edit_weight")->setText(QStringLiteral("1000"));
        Click(form, "BitBtn10");
        QCOMPARE(Edit(form, "Edit_cal0")->text(), QStringLiteral("1000"));
        QCOMPARE(form.state().ZeroValue, 1000);

        Edit(form, "Edit_swing")->setText(QStringLiteral("2000"));
        Edit(form, "Edit_weight")->setText(QStringLiteral("3000"));
        Click(form, "BitBtn11");
        QCOMPARE(form.state().SwingValue, 15000);
        QCOMPARE(Find<QLabel>(form, "Label_swing")->text(), QStringLiteral("Swing of scale: 15000 divisions"));

        Click(form, "BitBtn13");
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
        Edit(form, "Edit_weight")->setText(QStringLiteral("12.5"));
        Click(form, "BitBtn10");
        QCOMPARE(Edit(form, "Edit_cal0")->text(), QStringLiteral("12.5"));
        QCOMPARE(form.state().ZeroValue, 0);

        Edit(form, "Edit_weight")->setText(QStringLiteral("3000"));
        Edit(form, "Edit_swing")->setText(QStringLiteral("4"));
        Edit(form, "Edit_divisions")->setText(QStringLiteral("3000"));
        Edit(form, "Edit_scale_div")->setText(QStringLiteral("5"));
        Click(form, "BitBtn11");
        QCOMPARE(form.state().SwingValue, 0);
        QVERIFY(Find<QLabel>(form, "Label_swing")->text().isEmpty());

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
        Find<QCheckBox>(form, "Check_manual_swing")->setChecked(true);
        Edit(form, "Edit_manual_swing")->setText(QStringLiteral("70000"));
        Click(form, "BitBtn13");
        QCOMPARE(form.state().SwingValue, 70000);
        QCOMPARE(LogText(form), QStringLiteral("Swing of scale is not correct..."));
        QVERIFY(link.userWrites().isEmpty());

        Edit(form, "Edit_manual_swing")->setText(QStringLiteral("1000"));
        Edit(form, "Edit_weight")->setText(QStringLiteral("20"));
        Click(form, "BitBtn10");
        Click(form, "BitBtn13");
        QCOMPARE(link.userWrites(), QList<QByteArray>{QByteArray("QR\x03\xE8\x00\x14\xFF", 7)});
    }
};

QTEST_MAIN(CalibrationGroupTest)
#include "calibration_group_test.moc"
