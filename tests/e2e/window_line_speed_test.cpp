// Every speed the window offers gives readings: the real window and serial link against tarvik-sim
// over a pseudo-terminal, the simulator sending its replies at the pace of the window's speed (at
// 300 baud a 5-byte frame takes 167 ms and comes in several notifications).

#include "form_access.h"
#include "link/controller_session.h"
#include "link/qt_serial_link.h"
#include "sim/pty_simulator.h"
#include "test_environment.h"
#include "tform1.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace tarvik;

Q_DECLARE_METATYPE(tarvik::Measurement)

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
        sim::SimulatorOptions options;
        options.log = [](const std::string &) {};
        options.baud = baud;
        sim::PtySimulator simulator(options);
        simulator.start();
        TestEnvironment environment;
        QtSerialLink link;
        TForm1 form(link, environment.window());
        QSignalSpy readings(&form.session(), &ControllerSession::measurementReceived);

        Find<QComboBox>(form, "Combo_com_name")->setEditText(QString::fromStdString(simulator.devicePath()));
        Find<QComboBox>(form, "Combo_com_speed")->setEditText(QString::number(baud));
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
};

QTEST_MAIN(WindowLineSpeedTest)
#include "window_line_speed_test.moc"
