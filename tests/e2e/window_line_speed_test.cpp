// Every speed the window offers gives readings: the real window and serial link against tarvik-sim
// over a pseudo-terminal, the simulator sending its replies at the pace of the window's speed (at
// 300 baud a 5-byte frame takes 167 ms and comes in several notifications).

#include "app/tform1.h"
#include "form_access.h"
#include "link/controller_session.h"
#include "link/qt_serial_link.h"
#include "sim/pty_simulator.h"
#include "test_environment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace tarvik;
using namespace tarvik::app;
using namespace tarvik::link;
using namespace tarvik::protocol;

Q_DECLARE_METATYPE(tarvik::protocol::Measurement)

namespace {

sim::SimulatorOptions PacedAt(int baud)
{
    sim::SimulatorOptions options;
    options.log = [](const std::string &) {};
    options.baud = baud;
    return options;
}

// The window against the simulator sending at the pace of `baud`, opened at that speed.
struct PacedBench {
    explicit PacedBench(int baud) : simulator(PacedAt(baud)), form(link, environment.window())
    {
        simulator.start();
        Find<QComboBox>(form, "Combo_com_name")->setEditText(QString::fromStdString(simulator.devicePath()));
        Find<QComboBox>(form, "Combo_com_speed")->setEditText(QString::number(baud));
    }

    sim::PtySimulator simulator;
    TestEnvironment environment;
    QtSerialLink link;
    TForm1 form;
};

} // namespace

class WindowLineSpeedTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Measurement>(); }

    void readingsArriveAtEveryListedSpeed_data()
    {
        QTest::addColumn<int>("baud");
        for (const int baud : {300, 2400, 4800, 9600})
            QTest::addRow("%d baud", baud) << baud;
    }

    void readingsArriveAtEveryListedSpeed()
    {
        QFETCH(int, baud);
        PacedBench bench(baud);
        sim::PtySimulator &simulator = bench.simulator;
        TForm1 &form = bench.form;
        QSignalSpy readings(&form.session(), &ControllerSession::measurementReceived);

        Click(form, "BitBtn3");
        QCOMPARE(form.session().lineSettings().baudRate, baud);

        const auto weight = [&] { return Find<QLineEdit>(form, "Edit_weight")->text(); };
        QTRY_COMPARE_WITH_TIMEOUT(weight(), QStringLiteral("8000"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(form.statusPanelText(1).startsWith(QStringLiteral("ADC, ")), 5000);
        // The readings go on, and follow the load.
        simulator.state()->controller.setLoad(100);
        QTRY_COMPARE_WITH_TIMEOUT(weight(), QStringLiteral("8500"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(readings.count() >= 5, 5000);
        QVERIFY(form.statusPanelText(1).startsWith(QStringLiteral("ADC, ")));
        // Each reading shown is a reply that went over the paced line.
        QVERIFY(simulator.history().replies.size() >= static_cast<std::size_t>(readings.count()));

        Click(form, "BitBtn3");
    }

    // "Read parameters" clicked while a reading's frame is half way over a 300 baud line: the
    // frame's rest still comes after the click's discard, and a slow line brings the next poll's
    // frame right behind the answer; neither may leave bytes that spoil the answers that follow.
    // (A click can still lose its answer now and then when the answer's first byte comes within
    // the discard that ends the frame before it; the next click gets its own.)
    void parametersArriveWhenAskedMidFrame()
    {
        PacedBench bench(300);
        TForm1 &form = bench.form;
        QSignalSpy parameters(&form.session(), &ControllerSession::parametersReceived);

        Click(form, "BitBtn3");
        const int clicks = 8;
        int answered = 0;
        for (int i = 0; i < clicks; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(!form.session().decoder().PendingFrame().empty(), 5000);
            const int before = parameters.count();
            Click(form, "BitBtn16");
            if (QTest::qWaitFor([&] { return parameters.count() > before; }, 1500))
                ++answered;
        }
        QVERIFY2(answered >= clicks - 2,
                 qPrintable(QStringLiteral("%1 of %2 answered").arg(answered).arg(clicks)));
        Click(form, "BitBtn3");
    }
};

QTEST_MAIN(WindowLineSpeedTest)
#include "window_line_speed_test.moc"
