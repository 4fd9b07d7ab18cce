// The clock of status panel 3: when it wakes, and what it shows after each tick. The wall clock is
// the test's own, so what the panel must show is known; the timer stays real.

#include "app/status_clock.h"
#include "app/tform1.h"
#include "fake_serial_link.h"
#include "test_environment.h"

#include <QDateTime>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace tarvik;
using namespace tarvik::app;

namespace {

// A moment 400 ms into its second.
constexpr qint64 kStart = 1'700'000'000'400;

struct ClockFixture {
    TestEnvironment environment;
    FakeSerialLink link;
    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(kStart);
    std::unique_ptr<TForm1> form;

    ClockFixture()
    {
        WindowEnvironment window = environment.window();
        window.wallClock = [now = now] { return now->load(); };
        form = std::make_unique<TForm1>(link, window);
    }

    QTimer *timer() const { return form->findChild<QTimer *>(QStringLiteral("Timer_time")); }
};

// Counts the layout requests an object receives.
class LayoutRequests : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

} // namespace

class StatusClockTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void theNextTickIsJustPastTheNextSecond_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("delay");
        QTest::newRow("on the boundary") << qint64{1'700'000'000'000} << 1000 + kClockMarginMs;
        QTest::newRow("one ms in") << qint64{1'700'000'000'001} << 999 + kClockMarginMs;
        QTest::newRow("the margin in") << qint64{1'700'000'000'000} + kClockMarginMs << 1000;
        QTest::newRow("half way") << qint64{1'700'000'000'500} << 500 + kClockMarginMs;
        QTest::newRow("last ms of the second") << qint64{1'700'000'000'999} << 1 + kClockMarginMs;
        QTest::newRow("the epoch") << qint64{0} << 1000 + kClockMarginMs;
        QTest::newRow("before the epoch") << qint64{-1} << 1 + kClockMarginMs;
        QTest::newRow("before the epoch, half way") << qint64{-1'500} << 500 + kClockMarginMs;
    }

    void theNextTickIsJustPastTheNextSecond()
    {
        QFETCH(qint64, now);
        QFETCH(int, delay);
        QCOMPARE(NextClockTickDelayMs(now), delay);
    }

    void theTextIsTimeCommaDateInTheSystemsFormats()
    {
        const QLocale locale = QLocale::system();
        const QDateTime local = QDateTime::fromSecsSinceEpoch(kStart / 1000);
        const QString text = ClockFormat(locale).Text(kStart / 1000);
        QVERIFY2(text.startsWith(QStringLiteral("  ")) && !text.startsWith(QStringLiteral("   ")),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(",   ") + locale.toString(local.date(), QLocale::ShortFormat)),
                 qPrintable(text));
        QVERIFY2(text.contains(local.toString(QStringLiteral("mm"))), qPrintable(text));
        QVERIFY2(text.contains(local.toString(QStringLiteral("ss"))), qPrintable(text));
        // The seconds, so a panel showing the previous second differs.
        QVERIFY(text != ClockFormat(locale).Text(kStart / 1000 + 1));
    }

    void theDateFollowsEachSecondAcrossMidnightEitherWay()
    {
        const ClockFormat clock(QLocale::system());
        const QDate day(2026, 12, 28);
        const qint64 midnight = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
        const auto dateOf = [](qint64 second) {
            return QStringLiteral(",   ") +
                   QLocale::system().toString(QDateTime::fromSecsSinceEpoch(second).date(), QLocale::ShortFormat);
        };
        // Forward through midnight, then back across it, as when the system clock is set back.
        for (const qint64 second : {midnight - 1, midnight, midnight + 1, midnight - 1, midnight})
            QVERIFY2(clock.Text(second).endsWith(dateOf(second)), qPrintable(clock.Text(second)));
        QVERIFY(dateOf(midnight - 1) != dateOf(midnight));
    }

    void theTimerWakesOnceASecondNotEvery20Ms()
    {
        ClockFixture f;
        QTimer *timer = f.timer();
        QVERIFY(timer);
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        QTRY_COMPARE(f.form->statusPanelText(3), ClockFormat().Text(kStart / 1000));
        // Started at the first tick, 400 ms into the second: aimed just past the next one.
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 600 + kClockMarginMs);
    }

    void thePanelShowsTheNewSecondAfterTheTick()
    {
        ClockFixture f;
        QTRY_COMPARE(f.form->statusPanelText(3), ClockFormat().Text(kStart / 1000));
        const qint64 next = kStart - 400 + 1000 + 3;
        f.now->store(next);
        QTRY_COMPARE(f.form->statusPanelText(3), ClockFormat().Text(next / 1000));
        QCOMPARE(f.timer()->interval(), NextClockTickDelayMs(next));
    }

    void aNewSecondOnScreenLaysNothingOutAgain()
    {
        ClockFixture f;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        const qint64 next = kStart - 400 + 1000 + 3;
        f.now->store(next);
        QTRY_COMPARE(f.form->statusPanelText(3), ClockFormat().Text(next / 1000));
        QCoreApplication::sendPostedEvents();
        const int width = f.form->statusPanelWidth(3);

        // A new text in the panel must not make the status bar, and after it the whole window,
        // lay itself out and repaint once a second.
        LayoutRequests requests;
        auto *bar = f.form->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
        QVERIFY(bar);
        bar->installEventFilter(&requests);
        f.form->installEventFilter(&requests);
        f.now->store(next + 1000);
        QTRY_COMPARE(f.form->statusPanelText(3), ClockFormat().Text(next / 1000 + 1));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(requests.count, 0);
        QCOMPARE(f.form->statusPanelWidth(3), width);
    }

    void aChangeOfTheSystemClockShowsAtTheNextTick()
    {
        ClockFixture f;
        QTRY_COMPARE(f.form->statusPanelText(3), ClockFormat().Text(kStart / 1000));
        // Set back by three days and a bit, in the middle of a second.
        const qint64 earlier = kStart - 3 * 86'400'000 - 3'600'000 + 250;
        f.now->store(earlier);
        QTRY_COMPARE_WITH_TIMEOUT(f.form->statusPanelText(3), ClockFormat().Text(earlier / 1000), 3000);
        QCOMPARE(f.timer()->interval(), NextClockTickDelayMs(earlier));
    }
};

QTEST_MAIN(StatusClockTest)
#include "status_clock_test.moc"
