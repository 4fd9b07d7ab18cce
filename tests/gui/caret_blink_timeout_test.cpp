// The text cursor stops blinking after a time without input and blinks again at the next key,
// click or focus change. Each case waits for the condition it checks; only the check that the
// cursor holds still waits a fixed time, since no event marks a blink that does not come.

#include "app/caret_blink_timeout.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace tarvik;
using namespace tarvik::app;

namespace {

// The cursor blinks every 100 ms in these tests, so that a few blinks come before the timeout.
constexpr int kFlashTimeMs = 200;
constexpr int kTimeoutMs = 500;

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Two edits in a window, the first with the keyboard, and the timeout watching the application.
struct Fixture {
    std::unique_ptr<CaretBlinkTimeout> timeout;
    QWidget window;
    QLineEdit *first = new QLineEdit(&window);
    QLineEdit *second = new QLineEdit(&window);

    explicit Fixture(int timeoutMs = kTimeoutMs) : timeout(std::make_unique<CaretBlinkTimeout>(timeoutMs))
    {
        QApplication::instance()->installEventFilter(timeout.get());
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("the window never became active");
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
    }
};

} // namespace

class CaretBlinkTimeoutTest : public QObject {
    Q_OBJECT

private:
    int m_systemFlashTime = 0;
    const int m_flashTime = kFlashTimeMs;

private slots:
    void init()
    {
        m_systemFlashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(kFlashTimeMs);
    }
    void cleanup() { QApplication::setCursorFlashTime(m_systemFlashTime); }

    void withoutInputTheCursorStopsBlinkingAndHoldsStill()
    {
        Fixture f;
        QTRY_VERIFY_WITH_TIMEOUT(f.timeout->blinkStopped(), 20 * kTimeoutMs);
        QCOMPARE(QApplication::cursorFlashTime(), 0);

        QCoreApplication::sendPostedEvents();
        f.first->repaint();
        PaintCounter counter(f.first);
        QTest::qWait(2 * m_flashTime);
        QCOMPARE(counter.paints, 0);
        QVERIFY(f.first->hasFocus());
    }

    void inputMakesItBlinkAgainAtTheSystemsRate_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("a key") << QStringLiteral("key");
        QTest::newRow("a click") << QStringLiteral("click");
        QTest::newRow("the focus moved") << QStringLiteral("focus");
    }
    void inputMakesItBlinkAgainAtTheSystemsRate()
    {
        QFETCH(QString, input);
        Fixture f;
        QTRY_VERIFY_WITH_TIMEOUT(f.timeout->blinkStopped(), 20 * kTimeoutMs);

        QLineEdit *edit = f.first;
        if (input == QLatin1String("key")) {
            QTest::keyClick(edit, Qt::Key_5);
            QCOMPARE(edit->text(), QStringLiteral("5"));
        } else if (input == QLatin1String("click")) {
            QTest::mouseClick(edit, Qt::LeftButton);
        } else {
            edit = f.second;
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
        }
        QVERIFY(!f.timeout->blinkStopped());
        QCOMPARE(QApplication::cursorFlashTime(), m_flashTime);

        // It blinks: the cursor hidden and shown again, before the timeout stops it once more.
        QCoreApplication::sendPostedEvents();
        edit->repaint();
        PaintCounter counter(edit);
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 2, 10 * m_flashTime);
        QTRY_VERIFY_WITH_TIMEOUT(f.timeout->blinkStopped(), 20 * kTimeoutMs);
    }

    void aTimeoutOfZeroLeavesItBlinking()
    {
        Fixture f(0);
        QTest::keyClick(f.first, Qt::Key_7);
        QCoreApplication::sendPostedEvents();
        f.first->repaint();
        PaintCounter counter(f.first);
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 2, 10 * m_flashTime);
        QVERIFY(!f.timeout->blinkStopped());
        QCOMPARE(QApplication::cursorFlashTime(), m_flashTime);
    }
};

QTEST_MAIN(CaretBlinkTimeoutTest)
#include "caret_blink_timeout_test.moc"
