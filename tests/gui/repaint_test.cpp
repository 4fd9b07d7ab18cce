// Paint only what changed: a reply that repeats the reading shown repaints nothing, a new text in
// one status panel repaints that panel and not its neighbours, and the caret's blink repaints the
// caret's rectangle alone. No test here waits for a time: the paints pending are forced out
// through one repaint of an unrelated label, which paints every dirty region of the window
// together, and then counted.

#include "app/tform1.h"
#include "fake_serial_link.h"
#include "form_access.h"
#include "test_environment.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QtTest>

#include <initializer_list>

using namespace tarvik;
using namespace tarvik::app;

namespace {

QByteArray WeightLine(int value)
{
    return QByteArray("W+", 2) + char(value >> 16) + char((value >> 8) & 0xFF) + char(value & 0xFF) + "\r\n";
}

// The paint events and the region painted, of each widget watched.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }

    int paints(const QWidget *widget) const { return m_paints.value(widget); }
    QRegion painted(const QWidget *widget) const { return m_regions.value(widget); }
    void reset()
    {
        m_paints.clear();
        m_regions.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto *widget = static_cast<const QWidget *>(watched);
            ++m_paints[widget];
            m_regions[widget] += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }

private:
    QHash<const QWidget *, int> m_paints;
    QHash<const QWidget *, QRegion> m_regions;
};

struct Fixture {
    TestEnvironment environment;
    FakeSerialLink link;
    TForm1 form{link, environment.window()};

    Fixture()
    {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the window was never exposed");
    }

    QWidget *panel(int index)
    {
        return Find<QWidget>(form, qPrintable(QStringLiteral("StatusPanel%1").arg(index)));
    }
    QLineEdit *edit(const char *name) { return Find<QLineEdit>(form, name); }

    void open()
    {
        Find<QComboBox>(form, "Combo_com_name")->setEditText(QStringLiteral("COM1"));
        Click(form, "BitBtn3");
        QVERIFY(form.state().PortOpen);
    }

    // Whatever is waiting to be painted is painted now: posted layouts first, then one repaint of
    // the caption "Weight", far from the controls watched, which paints every dirty region.
    void paintPending()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        Find<QLabel>(form, "Label1")->repaint();
    }
};

} // namespace

class RepaintTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void aReplyThatRepeatsTheReadingRepaintsNothing()
    {
        Fixture f;
        f.open();
        for (int i = 0; i < 4; ++i)
            f.link.feed(WeightLine(2000));
        QCOMPARE(f.edit("Edit_weight")->text(), QStringLiteral("2000"));
        QCOMPARE(f.form.statusPanelText(1), QStringLiteral("Weight, Stable"));
        f.paintPending();

        PaintCounter counter{f.edit("Edit_weight"), f.panel(0), f.panel(1), f.panel(2)};
        for (int i = 0; i < 3; ++i)
            f.link.feed(WeightLine(2000));
        f.paintPending();
        QCOMPARE(f.form.statusPanelText(1), QStringLiteral("Weight, Stable"));
        QCOMPARE(counter.paints(f.edit("Edit_weight")), 0);
        for (int panel = 0; panel < 3; ++panel)
            QCOMPARE(counter.paints(f.panel(panel)), 0);

        // The same counter sees a new reading painted.
        f.link.feed(WeightLine(2001));
        f.paintPending();
        QCOMPARE(f.edit("Edit_weight")->text(), QStringLiteral("2001"));
        QVERIFY(counter.paints(f.edit("Edit_weight")) > 0);
    }

    void aNewTextInOnePanelRepaintsThatPanelOnly()
    {
        Fixture f;
        f.open();
        for (int i = 0; i < 4; ++i)
            f.link.feed(WeightLine(2000));
        QCOMPARE(f.form.statusPanelText(1), QStringLiteral("Weight, Stable"));
        f.paintPending();

        PaintCounter counter{f.edit("Edit_weight"), f.panel(0), f.panel(1), f.panel(2)};
        f.link.feed(WeightLine(2100));
        f.paintPending();
        QCOMPARE(f.form.statusPanelText(1), QStringLiteral("Weight, Moving \u00B150"));
        QVERIFY(counter.paints(f.panel(1)) > 0);
        QVERIFY(counter.paints(f.edit("Edit_weight")) > 0);
        QCOMPARE(counter.paints(f.panel(0)), 0);
        QCOMPARE(counter.paints(f.panel(2)), 0);

        // Closing changes panels 0 and 1, not 2.
        counter.reset();
        Click(f.form, "BitBtn3");
        f.paintPending();
        QVERIFY(f.form.statusPanelText(0).endsWith(QLatin1String(" is closed")));
        QVERIFY(counter.paints(f.panel(0)) > 0);
        QVERIFY(counter.paints(f.panel(1)) > 0);
        QCOMPARE(counter.paints(f.panel(2)), 0);
    }

    void theCaretsBlinkRepaintsTheCaretOnly()
    {
        if (QApplication::cursorFlashTime() <= 0)
            QSKIP("the caret does not blink on this platform");
        Fixture f;
        QLineEdit *zero = f.edit("Edit_cal0");
        f.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        zero->setFocus();
        QTRY_VERIFY(zero->hasFocus());
        f.paintPending();

        PaintCounter counter{zero,      f.edit("Edit_weight"), f.edit("Edit_swing"), f.panel(0), f.panel(1),
                             f.panel(2)};
        // Two blinks: the caret hidden and shown again.
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints(zero) >= 2, 10 * QApplication::cursorFlashTime());
        const QRect painted = counter.painted(zero).boundingRect();
        QVERIFY2(painted.width() <= zero->width() / 4,
                 qPrintable(QStringLiteral("the blink painted %1 of the edit's %2 pixels across")
                                .arg(painted.width())
                                .arg(zero->width())));
        for (const QWidget *other :
             {static_cast<QWidget *>(f.edit("Edit_weight")), static_cast<QWidget *>(f.edit("Edit_swing")),
              f.panel(0), f.panel(1), f.panel(2)})
            QCOMPARE(counter.paints(other), 0);
    }
};

QTEST_MAIN(RepaintTest)
#include "repaint_test.moc"
