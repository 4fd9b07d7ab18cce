// The real window and serial link against tarvik-sim over a pseudo-terminal: what the technician
// does, and what the controller receives.

#include "app/tform1.h"
#include "form_access.h"
#include "link/qt_serial_link.h"
#include "modal_catcher.h"
#include "poll_periods.h"
#include "sim/pty_simulator.h"
#include "test_environment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tarvik;
using namespace tarvik::app;
using namespace tarvik::link;
using namespace tarvik::settings;

namespace {

// Reads the field anew on each call, so the QTRY macros, which evaluate their expression again on
// every pass, see the text change.
QString Weight(QWidget &form)
{
    return Find<QLineEdit>(form, "Edit_weight")->text();
}

// The log callback swallows its text to keep the test output clear. A link path matters only to
// the hang-up test, which needs one name that holds before and after the simulator restarts.
sim::SimulatorOptions QuietOptions(const std::string &linkPath = {})
{
    sim::SimulatorOptions options;
    options.log = [](const std::string &) {};
    options.linkPath = linkPath;
    return options;
}

// Commands other than polls, as the controller received them.
QList<QByteArray> NonPollCommands(const sim::PtySimulator &simulator)
{
    // The explicit length keeps zero bytes inside a command: the SP command of the calibration
    // test has 0x00 as its fifth byte, where a length found as for a C string would stop.
    QList<QByteArray> out;
    for (const auto &command : simulator.history().commands) {
        if (command.kind != sim::ControllerCommand::Poll)
            out << QByteArray(reinterpret_cast<const char *>(command.bytes.data()),
                              static_cast<qsizetype>(command.bytes.size()));
    }
    return out;
}

// Adds each comparison as 0 or 1. One call gives a count for the whole history, so a test that
// wants to show polling has stopped compares two calls.
int PollCount(const sim::PtySimulator &simulator)
{
    int polls = 0;
    for (const auto &command : simulator.history().commands)
        polls += command.kind == sim::ControllerCommand::Poll;
    return polls;
}

// One window wired to one running simulator. The constructor starts the simulator but opens no
// port, so a test can still change the controller's state before connect(), as the counter test
// does.
struct Bench {
    explicit Bench(sim::SimulatorOptions options = QuietOptions()) : simulator(std::move(options))
    {
        simulator.start();
    }

    // With no name, takes the simulator's own device path. It clicks and returns without checking
    // that the port opened, so the refusal test can use it too; portName is kept for comparing the
    // status panel.
    void connect(const QString &name = {})
    {
        portName = name.isEmpty() ? QString::fromStdString(simulator.devicePath()) : name;
        Find<QComboBox>(form, "Combo_com_name")->setEditText(portName);
        Find<QComboBox>(form, "Combo_com_speed")->setEditText(QStringLiteral("9600"));
        Click(form, "BitBtn3");
    }

    // The order of these members matters: form is built from environment.window() and link, so
    // both must come before it. Destruction runs the other way, so the window goes first, while
    // the link and the simulator still exist.
    TestEnvironment environment;
    sim::PtySimulator simulator;
    QtSerialLink link;
    TForm1 form{link, environment.window()};
    QString portName;
};

} // namespace

// Each test builds its own Bench, so no port, controller state or history passes from one test to
// the next.
class WindowWithSimulatorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    // BitBtn3 works as a toggle: connect() clicks it to open the port, and the second click here
    // closes it.
    void connectsPollsAndStopsPollingWhenClosed()
    {
        Bench bench;
        bench.connect();
        QCOMPARE(bench.form.statusPanelText(0), bench.portName + QStringLiteral(" is open"));
        QCOMPARE(bench.form.state().PortOpen, 1);
        QTRY_VERIFY_WITH_TIMEOUT(bench.simulator.history().commands.size() >= 3, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("8000"), 3000);

        // Set up before the click that closes the port, so that a box raised by the closing itself
        // is caught as well as one raised in the wait after it.
        ModalCatcher boxes;
        Click(bench.form, "BitBtn3");
        QCOMPARE(bench.form.statusPanelText(0), bench.portName + QStringLiteral(" is closed"));
        // The controller has seen the port let go, after every byte written before it.
        QVERIFY(bench.simulator.waitForPeer(sim::PeerState::Closed, std::chrono::seconds(10)));
        // Taken only once the simulator has seen the port close, so polls already on their way are
        // in this count and can't be mistaken for new ones below.
        const int polls = PollCount(bench.simulator);
        // A poll timer left running would have fired twice, each poll failing on the closed port
        // with a box; a port opened again would bring them to the controller.
        QVERIFY(test::WaitForPollPeriods(2));
        QVERIFY(!bench.form.channel().isPolling());
        QCOMPARE(bench.simulator.peer(), sim::PeerState::Closed);
        QCOMPARE(PollCount(bench.simulator), polls);
        QVERIFY(boxes.boxes.empty());
    }

    // In ADC mode the reading is 8000 plus 5 for each unit of load, so 100 gives 8000 + 500 =
    // 8500; in weight mode the same load reads as 100.
    void readingsFollowTheLoadInBothModes()
    {
        Bench bench;
        bench.connect();
        bench.simulator.state()->controller.setLoad(100);
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("8500"), 3000);

        Click(bench.form, "BitBtn4"); // weight mode: "W" lines
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("100"), 3000);
        QCOMPARE(bench.form.statusPanelText(2), QStringLiteral("CRC Ok"));

        Click(bench.form, "BitBtn5"); // zero
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("0"), 3000);
        // The zero was taken with 100 on the platform, so a load of 40 shows as 40 - 100 = -60,
        // and the 2500000 below as 2499900.
        bench.simulator.state()->controller.setLoad(40);
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("-60"), 3000);

        bench.simulator.state()->controller.setLoad(
            2500000); // beyond 16 bits in ADC mode, whole in weight mode
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("2499900"), 3000);

        // The zero set in weight mode doesn't shift the ADC reading: an empty platform gives 8000
        // again, not 7500.
        Click(bench.form, "BitBtn6"); // back to ADC mode
        bench.simulator.state()->controller.setLoad(0);
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("8000"), 3000);
    }

    void counterAndParametersReachTheLog()
    {
        Bench bench;
        // Set before the port opens, so the controller already holds this count when BitBtn8 asks
        // for it.
        bench.simulator.state()->controller.setCounter(4611);
        bench.connect();
        Click(bench.form, "BitBtn8");
        // Waiting for this answer before the next click fixes the order of the two blocks in the
        // log, which the comparison of the whole text relies on.
        QTRY_VERIFY_WITH_TIMEOUT(LogText(bench.form).contains(QStringLiteral("Credits counted: 4611")), 3000);
        Click(bench.form, "BitBtn16");
        // The swing is the last line of the parameter block, so once it is there the lines before
        // it are too.
        QTRY_VERIFY_WITH_TIMEOUT(LogText(bench.form).contains(QStringLiteral("Swing in ADC divisions: 15000")), 3000);
        QCOMPARE(LogText(bench.form), QStringLiteral("Credits counted: 4611\n"
                                                 "Current scale parameters: \n"
                                                 "Number of scale divisions: 3000\n"
                                                 "Scale value, gr. : 1\n"
                                                 "ADC zero value: 8000\n"
                                                 "Swing in ADC divisions: 15000"));
    }

    // The clicks follow each other without waiting for answers, so this also checks that commands
    // sent back to back arrive whole and in the order of the clicks, with polls left out of the
    // comparison.
    void eachButtonWritesExactlyItsBytes()
    {
        Bench bench;
        bench.connect();
        for (const char *button : {"BitBtn4", "BitBtn6", "BitBtn5", "BitBtn8", "BitBtn16"})
            Click(bench.form, button);
        QTRY_COMPARE_WITH_TIMEOUT(NonPollCommands(bench.simulator).size(), 5, 3000);
        QCOMPARE(NonPollCommands(bench.simulator), (QList<QByteArray>{"G1", "G2", "T1", "RC", "E"}));
        // Nothing but whole commands reached the controller: every byte belongs to one of them.
        std::size_t commandBytes = 0;
        // Polls are added in here too, because the received bytes they are compared with include
        // them.
        for (const auto &command : bench.simulator.history().commands)
            commandBytes += command.bytes.size();
        QCOMPARE(commandBytes, bench.simulator.history().received.size());
    }

    // A second link holds the simulator's port open for the whole test, which makes the first name
    // busy; the second name doesn't exist. The window answers both with the same box.
    void aBusyOrMissingPortIsRefused()
    {
        Bench bench;
        QtSerialLink holder;
        holder.open(QString::fromStdString(bench.simulator.devicePath()), LineSettings{});
        for (const QString &name : {QString::fromStdString(bench.simulator.devicePath()),
                                    QStringLiteral("/dev/tarvik-no-such-port")}) {
            // A new catcher for each name makes the count of one box apply to that attempt alone.
            // It must exist before connect(), since the box comes up during the click.
            ModalCatcher boxes;
            bench.connect(name);
            QCOMPARE(boxes.boxes.size(), std::size_t{1});
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("This serial port is already in use!"));
            QCOMPARE(bench.form.statusPanelText(0), name + QStringLiteral(" is closed"));
            QCOMPARE(bench.form.state().PortOpen, 0);
        }
    }

    void aHangUpClosesTheLinkCleanlyAndTheDeviceCanBeReopened()
    {
        // Declared before the bench so that the directory holding the link path is removed only
        // after the simulator and the window are gone.
        QTemporaryDir dir;
        const QString linkPath = dir.filePath(QStringLiteral("tarvik"));
        Bench bench(QuietOptions(linkPath.toStdString()));
        bench.connect(linkPath);
        // A command received shows that the link was up and in use before it is cut.
        QTRY_VERIFY_WITH_TIMEOUT(bench.simulator.history().commands.size() >= 1, 5000);

        ModalCatcher boxes;
        bench.simulator.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(bench.form.state().PortOpen, 0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t{1}, 3000);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(boxes.boxes[0].text.contains(linkPath));
        QCOMPARE(bench.form.statusPanelText(0), linkPath + QStringLiteral(" is closed"));
        QVERIFY(!bench.form.channel().isPolling());
        // A poll left running would fail on the dead port and say so again.
        QVERIFY(test::WaitForPollPeriods(2));
        QCOMPARE(boxes.boxes.size(), std::size_t{1});

        bench.simulator.start();
        // Without this, commands from before the hang-up would satisfy the wait below at once,
        // even if the reopened port carried nothing.
        bench.simulator.clearHistory();
        // The port name still stands in the combo box and PortOpen is 0, so the click alone opens
        // the same path again.
        Click(bench.form, "BitBtn3");
        QCOMPARE(bench.form.state().PortOpen, 1);
        QTRY_VERIFY_WITH_TIMEOUT(bench.simulator.history().commands.size() >= 1, 5000);
    }

    // The order of steps counts: the zero is captured on the empty platform first, because the
    // swing is worked out from the 13000 - 8000 = 5000 counts that the known weight adds to it.
    void aTechnicianCalibratesTheScale()
    {
        Bench bench;
        bench.connect();
        QWidget &form = bench.form;

        Find<QLineEdit>(form, "Edit_divisions")->setText(QStringLiteral("6000"));
        Find<QLineEdit>(form, "Edit_scale_div")->setText(QStringLiteral("2"));
        Find<QSpinBox>(form, "UD_dec_point")->setValue(1);
        Find<QSpinBox>(form, "UD_amplify")->setValue(3);
        Click(form, "BitBtn9");

        // Empty platform: capture the zero.
        QTRY_COMPARE_WITH_TIMEOUT(Weight(form), QStringLiteral("8000"), 3000);
        Click(form, "BitBtn10");
        QCOMPARE(bench.form.state().ZeroValue, 8000);

        // A known weight of 1000 g: 5 counts per gram.
        bench.simulator.state()->controller.setLoad(1000);
        QTRY_COMPARE_WITH_TIMEOUT(Weight(form), QStringLiteral("13000"), 3000);
        Find<QLineEdit>(form, "Edit_swing")->setText(QStringLiteral("1000"));
        Click(form, "BitBtn11");
        QCOMPARE(bench.form.state().SwingValue, 60000); // 5000 counts x 6000 x 2 g / 1000 g

        Click(form, "BitBtn13");
        Click(form, "BitBtn16");
        QTRY_VERIFY_WITH_TIMEOUT(LogText(form).contains(QStringLiteral("Swing in ADC divisions: ")), 3000);
        // These values are the controller's answer to "E", so they show that what the window sent
        // was taken in, not just what its fields hold.
        QCOMPARE(LogText(form), QStringLiteral("Current scale parameters: \n"
                                           "Number of scale divisions: 6000\n"
                                           "Scale value, gr. : 2\n"
                                           "ADC zero value: 8000\n"
                                           "Swing in ADC divisions: 60000"));

        // Numbers go high byte first: 0x1770 is 6000 divisions, 0x0002 the scale value, then
        // decimal point 1 and amplification 3; 0xEA60 is the swing of 60000 and 0x1F40 the zero of
        // 8000. The last byte is the low byte of the sum of those after the letters: 0x17 + 0x70 +
        // 0x00 + 0x02 + 0x01 + 0x03 = 0x8D.
        QCOMPARE(NonPollCommands(bench.simulator),
                 (QList<QByteArray>{QByteArray("SP\x17\x70\x00\x02\x01\x03\x8D", 9),
                                    QByteArray("QR\xEA\x60\x1F\x40\xA9", 7), "E"}));
        // The decimal point and the shift don't appear in the log text, so they are checked in the
        // controller's own store.
        const auto stored = bench.simulator.state()->controller.stored();
        QCOMPARE(stored.decimalPoint, 1);
        QCOMPARE(stored.adcShift, 3);
    }

    // Panel 1 follows the controller: settled, moving, in weight mode, silent; the calibration
    // buttons refuse a weight and a reading the controller no longer confirms, and nothing reaches it.
    void anUntrustworthyReadingIsShownSoAndNeverCalibratedWith()
    {
        Bench bench;
        bench.connect();
        QWidget &form = bench.form;
        const auto panel1 = [&] { return bench.form.statusPanelText(1); };
        const auto weightColour = [&] {
            return Find<QLineEdit>(form, "Edit_weight")->palette().color(QPalette::Text);
        };
        // The calibration fields get usable values first, so that the refusals below come from the
        // state of the reading and not from an empty field.
        Find<QLineEdit>(form, "Edit_divisions")->setText(QStringLiteral("3000"));
        Find<QLineEdit>(form, "Edit_scale_div")->setText(QStringLiteral("1"));
        Find<QLineEdit>(form, "Edit_swing")->setText(QStringLiteral("1000"));

        QTRY_COMPARE_WITH_TIMEOUT(panel1(), QStringLiteral("ADC, Stable"), 5000);
        QCOMPARE(weightColour(), QColor(Qt::black));
        bench.simulator.state()->controller.setLoad(1000);
        // The load takes the reading from 8000 to 13000, a spread of 5000, shown as half of it to
        // either side. This text passes once the reading settles, so it must be awaited right
        // after the load changes.
        QTRY_COMPARE_WITH_TIMEOUT(panel1(), QStringLiteral("ADC, Moving \u00B12500"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(panel1(), QStringLiteral("ADC, Stable"), 5000);

        Click(form, "BitBtn4"); // weight mode
        QTRY_VERIFY_WITH_TIMEOUT(panel1().startsWith(QStringLiteral("Weight, ")), 3000);
        Click(form, "BitBtn10");
        Click(form, "BitBtn11");
        const QString weightRefusal = QStringLiteral("The reading is a weight: switch to ADC before calibrating");
        QCOMPARE(LogText(form), weightRefusal + QLatin1Char('\n') + weightRefusal);

        Click(form, "BitBtn6"); // ADC mode again, then the controller falls silent
        // An ADC reading has to be back before the controller goes silent; otherwise the field
        // would keep the weight, not the 13000 checked below.
        QTRY_VERIFY_WITH_TIMEOUT(panel1().startsWith(QStringLiteral("ADC, ")), 3000);
        sim::Fault silent;
        silent.kind = sim::FaultKind::Silent;
        bench.simulator.state()->fault = silent;
        QTRY_COMPARE_WITH_TIMEOUT(panel1(), QStringLiteral("No reply"), 3000);
        QCOMPARE(weightColour(), QColor(Qt::gray));
        // The last reading stays in the field after the replies stop; the grey colour and the
        // panel text are what mark it as no longer current.
        QCOMPARE(Weight(form), QStringLiteral("13000"));
        Click(form, "BitBtn10");
        QVERIFY(LogText(form).endsWith(QStringLiteral("No current reading from the scale")));
        // Still empty after both refused clicks of BitBtn10, the one in weight mode and the one in
        // silence.
        QVERIFY(Find<QLineEdit>(form, "Edit_cal0")->text().isEmpty());

        // Only the two mode switches went out, so the three refused calibration clicks sent
        // nothing.
        QCOMPARE(NonPollCommands(bench.simulator), (QList<QByteArray>{"G1", "G2"}));
        Click(form, "BitBtn3");
        QCOMPARE(panel1(), QString());
        QCOMPARE(weightColour(), QColor(Qt::gray));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included here,
// after it.
QTEST_MAIN(WindowWithSimulatorTest)
#include "window_with_simulator_test.moc"
