// What the window shows of the live reading while calibrating: panel 1 says its kind and whether it
// settled or went quiet, Edit_weight greys a reading nobody vouches for, and the calibration buttons
// refuse a weight, a reading that is not current and a zero they did not capture.

#include "app/tform1.h"
#include "fake_serial_link.h"
#include "form_access.h"
#include "test_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace tarvik;
using namespace tarvik::app;

namespace {

// The tests feed encoded replies through a fake link into the calibration window, then press its
// buttons and compare the panel, the edits, the log, the form's state and the bytes written. The
// expected results depend on what was fed before, because a captured zero and the last reading
// carry over from one step to the next. A refusal has to leave the earlier values alone, send no
// command and add its line to the log. Waits for the quiet state run on real time, up to five
// seconds.
const QString kWeightRefusal = QStringLiteral("The reading is a weight: switch to ADC before calibrating");
const QString kNoCurrentReading = QStringLiteral("No current reading from the scale");
const QString kZeroNotCaptured =
    QStringLiteral("The zero shown was not captured: press \"Save zero\" with the platform empty");

// Builds a positive ADC reply with the value in two bytes, high byte first: 8000 is 0x1F40, so the
// frame ends in 1F 40. Values above 65535 would lose their upper bits.
QByteArray AdcFrame(int value)
{
    return QByteArray("S1+", 3) + char(value >> 8) + char(value & 0xFF);
}

// Builds a positive weight reply with the value in three bytes, high byte first, closed by CR LF:
// 12000 is 0x002EE0, sent as 00 2E E0.
QByteArray WeightLine(int value)
{
    return QByteArray("W+", 2) + char(value >> 16) + char((value >> 8) & 0xFF) + char(value & 0xFF) + "\r\n";
}

// The settings file is written before the window is created, since the window reads it then.
bool WriteSettings(const TestEnvironment &environment, const QByteArray &settings)
{
    // Empty settings write nothing. The result is true either way and exists only so that the call
    // can initialise a member.
    if (!settings.isEmpty())
        environment.writeSettings(settings);
    return true;
}

struct Fixture {
    TestEnvironment environment;
    FakeSerialLink link;
    // Members are initialised in the order they are declared, whatever the initialiser list says.
    // This one must stay after the environment it uses and before the form, or the file would be
    // written too late to be read.
    bool settingsWritten;
    TForm1 form;

    explicit Fixture(const QByteArray &settings = {})
        : settingsWritten(WriteSettings(environment, settings)), form(link, environment.window())
    {
    }

    QLineEdit *edit(const char *name) { return Find<QLineEdit>(form, name); }
    QString panel1() const { return form.statusPanelText(1); }
    QColor weightColour() { return edit("Edit_weight")->palette().color(QPalette::Text); }

    // A failing QVERIFY returns from this helper only: the test is marked as failed, but its
    // remaining steps still run.
    void open()
    {
        form.findChild<QComboBox *>(QStringLiteral("Combo_com_name"))->setEditText(QStringLiteral("COM1"));
        Click(form, "BitBtn3");
        QVERIFY(form.state().PortOpen);
    }
    void feed(const QList<QByteArray> &replies)
    {
        for (const QByteArray &reply : replies)
            link.feed(reply);
    }
    // These inputs set the scale for the swing figures expected below: 3000 divisions of 1, with a
    // calibration weight of 2000, so the swing at full scale is 3000/2000 of the one measured.
    void fillCalibration()
    {
        edit("Edit_divisions")->setText(QStringLiteral("3000"));
        edit("Edit_scale_div")->setText(QStringLiteral("1"));
        edit("Edit_swing")->setText(QStringLiteral("2000"));
    }
};

} // namespace

class ReadingTrustTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void panelOneSaysTheKindAndWhetherTheReadingSettled()
    {
        Fixture f;
        QCOMPARE(f.panel1(), QString());
        f.open();
        QCOMPARE(f.panel1(), QString()); // nothing to say before the first reply

        f.feed({AdcFrame(8000)});
        QCOMPARE(f.panel1(), QStringLiteral("ADC, Settling"));
        QCOMPARE(f.edit("Edit_weight")->text(), QStringLiteral("8000"));
        QCOMPARE(f.weightColour(), QColor(Qt::black));
        // Four readings between 7999 and 8004 are a spread of 5, which counts as stable.
        f.feed({AdcFrame(8002), AdcFrame(7999), AdcFrame(8004)});
        QCOMPARE(f.panel1(), QStringLiteral("ADC, Stable"));
        // The readings now run from 7999 to 8100, a spread of 101. The panel shows half of it
        // rounded up, so 51.
        f.feed({AdcFrame(8100)});
        QCOMPARE(f.panel1(), QStringLiteral("ADC, Moving \u00B151"));

        // A mode switch: weights are judged on their own.
        f.feed({WeightLine(2000)});
        QCOMPARE(f.panel1(), QStringLiteral("Weight, Settling"));
        f.feed({WeightLine(2000), WeightLine(2001), WeightLine(2000)});
        QCOMPARE(f.panel1(), QStringLiteral("Weight, Stable"));
    }

    void aQuietControllerGreysTheReadingAndClosingClearsThePanel()
    {
        Fixture f;
        f.open();
        f.feed({AdcFrame(8000)});
        QCOMPARE(f.weightColour(), QColor(Qt::black));

        QTRY_COMPARE_WITH_TIMEOUT(f.panel1(), QStringLiteral("No reply"), 5000);
        QCOMPARE(f.weightColour(), QColor(Qt::gray));
        QCOMPARE(f.edit("Edit_weight")->text(), QStringLiteral("8000")); // still readable

        f.feed({AdcFrame(8001)});
        QCOMPARE(f.weightColour(), QColor(Qt::black));
        // Only the kind is checked here, as the word after it depends on how the readings on both
        // sides of the silence are judged.
        QVERIFY(f.panel1().startsWith(QStringLiteral("ADC, ")));

        // The button that opened the port also closes it. The last reading stays in the edit, but
        // grey.
        Click(f.form, "BitBtn3");
        QCOMPARE(f.panel1(), QString());
        QCOMPARE(f.weightColour(), QColor(Qt::gray));
        QCOMPARE(f.edit("Edit_weight")->text(), QStringLiteral("8001"));
    }

    void aWeightIsNeverCapturedNorUsed()
    {
        Fixture f;
        f.open();
        f.fillCalibration();
        f.feed({AdcFrame(1000)});
        Click(f.form, "BitBtn10");
        QCOMPARE(f.form.state().ZeroValue, 1000);
        // Dropping the writes made so far lets the check for no user writes cover the refused
        // presses alone.
        f.link.writes.clear();

        f.feed({WeightLine(0)});
        Click(f.form, "BitBtn10");
        f.feed({WeightLine(12000)});
        Click(f.form, "BitBtn11");
        // The whole log is compared, so this also shows that the accepted capture of 1000 logged
        // nothing.
        QCOMPARE(LogText(f.form), kWeightRefusal + QLatin1Char('\n') + kWeightRefusal);
        QCOMPARE(f.edit("Edit_cal0")->text(), QStringLiteral("1000"));
        QCOMPARE(f.form.state().ZeroValue, 1000);
        QCOMPARE(f.form.state().SwingValue, 0);
        QVERIFY(Find<QLabel>(f.form, "Label_swing")->text().isEmpty());
        QVERIFY(f.link.userWrites().isEmpty());

        // Even with the link closed, a weight stays a weight.
        Click(f.form, "BitBtn3");
        Click(f.form, "BitBtn10");
        QVERIFY(LogText(f.form).endsWith(kWeightRefusal));
        QCOMPARE(f.form.state().ZeroValue, 1000);
    }

    void aReadingNoLongerConfirmedIsRefusedWhileOpenAndTakenWhenClosed()
    {
        Fixture f;
        f.open();
        f.fillCalibration();
        // Straight after opening, the reading shown is older than the link.
        f.edit("Edit_weight")->setText(QStringLiteral("7000"));
        // Text in the edit is not enough while the link is open: no reply has arrived since
        // opening, so the capture is refused and the zero stays empty.
        Click(f.form, "BitBtn10");
        QCOMPARE(LogText(f.form), kNoCurrentReading);
        QVERIFY(f.edit("Edit_cal0")->text().isEmpty());

        f.feed({AdcFrame(1000)});
        Click(f.form, "BitBtn10");
        QCOMPARE(f.form.state().ZeroValue, 1000);
        f.feed({AdcFrame(3000)});
        QTRY_COMPARE_WITH_TIMEOUT(f.panel1(), QStringLiteral("No reply"), 5000);
        // The marker text would be lost if the handler cleared or rewrote the label before
        // refusing.
        Find<QLabel>(f.form, "Label_swing")->setText(QStringLiteral("kept"));
        Click(f.form, "BitBtn11");
        QVERIFY(LogText(f.form).endsWith(kNoCurrentReading));
        QCOMPARE(f.form.state().SwingValue, 0);
        QCOMPARE(Find<QLabel>(f.form, "Label_swing")->text(), QStringLiteral("kept"));

        // Closed: the technician may work from the reading taken earlier; the grey shows its age.
        Click(f.form, "BitBtn3");
        Click(f.form, "BitBtn11");
        // The reading of 3000 less the zero of 1000 is 2000 for a weight of 2000, and 2000 * 3000
        // / 2000 gives 3000.
        QCOMPARE(f.form.state().SwingValue, 3000);
    }

    void aZeroRestoredFromTheSettingsFileIsNotTheCapturedOne()
    {
        Fixture f("[Calibration]\r\nDivisions=3000\r\nScaleDivision=1\r\nWeight=2000\r\nZero=3000\r\n");
        QCOMPARE(f.edit("Edit_cal0")->text(), QStringLiteral("3000"));
        f.open();
        f.feed({AdcFrame(5000)});
        Click(f.form, "BitBtn11");
        // The swing typed by hand is tried as well, so the refusal is shown to rest on the zero
        // and not on a missing swing.
        Find<QCheckBox>(f.form, "Check_manual_swing")->setChecked(true);
        f.edit("Edit_manual_swing")->setText(QStringLiteral("15000"));
        Click(f.form, "BitBtn13");
        QCOMPARE(LogText(f.form), kZeroNotCaptured + QLatin1Char('\n') + kZeroNotCaptured);
        QCOMPARE(f.form.state().SwingValue, 0);
        // The refusal leaves the typed swing in place.
        QCOMPARE(f.edit("Edit_manual_swing")->text(), QStringLiteral("15000"));
        QVERIFY(f.link.userWrites().isEmpty());
    }

    void aZeroTypedByHandIsRefusedUntilTheCapturedOneIsShownAgain()
    {
        Fixture f;
        f.open();
        f.fillCalibration();
        f.feed({AdcFrame(8000)});
        Click(f.form, "BitBtn10");
        f.edit("Edit_cal0")->setText(QStringLiteral("5000"));
        f.feed({AdcFrame(14000)});
        Click(f.form, "BitBtn11");
        Click(f.form, "BitBtn13");
        QCOMPARE(LogText(f.form), kZeroNotCaptured + QLatin1Char('\n') + kZeroNotCaptured);
        QVERIFY(f.link.userWrites().isEmpty());

        // The zero is accepted again by its value: typing the captured 8000 back is enough,
        // without a new capture.
        f.edit("Edit_cal0")->setText(QStringLiteral("8000"));
        Click(f.form, "BitBtn11");
        // 14000 less 8000 is 6000 for a weight of 2000, and 6000 * 3000 / 2000 gives 9000.
        QCOMPARE(f.form.state().SwingValue, 9000);
        Click(f.form, "BitBtn13");
        // The command carries the swing and then the zero, each high byte first: 0x2328 is 9000
        // and 0x1F40 is 8000. Comparing the whole list also proves that the refused presses sent
        // nothing.
        QCOMPARE(f.link.userWrites(), QList<QByteArray>{QByteArray("QR\x23\x28\x1F\x40\xAA", 7)});
    }
};

QTEST_MAIN(ReadingTrustTest)
#include "reading_trust_test.moc"
