// The group box that keeps its drawing looks as a plain one, to rounding, before and after each thing
// that changes its look, so a drawing kept too long shows here.

#include "app/cached_group_box.h"
#include "app/window_font.h"
#include "drawn_image.h"

#include <QGroupBox>
#include <QImage>
#include <QtTest>

#include <functional>

using tarvik::DrawnApart;

namespace {

struct Boxes {
    QGroupBox plain{QStringLiteral("   Calibration of the scale   ")};
    CachedGroupBox cached{QStringLiteral("   Calibration of the scale   ")};

    Boxes()
    {
        for (QGroupBox *box : {&plain, static_cast<QGroupBox *>(&cached)}) {
            box->setFont(tarvik::app::WindowFont(10));
            box->resize(369, 385);
        }
    }
    void both(const std::function<void(QGroupBox &)> &change)
    {
        change(plain);
        change(cached);
    }
};

} // namespace

class CachedGroupBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tarvik::app::UseWindowFonts(); }

    void itLooksAsAPlainGroupBoxAfterEachChange_data()
    {
        QTest::addColumn<std::function<void(QGroupBox &)>>("change");
        using Change = std::function<void(QGroupBox &)>;
        QTest::newRow("as made") << Change([](QGroupBox &) {});
        QTest::newRow("another title")
            << Change([](QGroupBox &box) { box.setTitle(QStringLiteral("Serial port")); });
        QTest::newRow("disabled") << Change([](QGroupBox &box) { box.setEnabled(false); });
        QTest::newRow("smaller") << Change([](QGroupBox &box) { box.resize(200, 100); });
        QTest::newRow("bold font") << Change(
            [](QGroupBox &box) { box.setFont(tarvik::app::WindowFont(12, true)); });
        QTest::newRow("red title") << Change([](QGroupBox &box) {
            QPalette palette = box.palette();
            palette.setColor(QPalette::WindowText, Qt::red);
            box.setPalette(palette);
        });
        QTest::newRow("title at the right")
            << Change([](QGroupBox &box) { box.setAlignment(Qt::AlignRight); });
        QTest::newRow("flat") << Change([](QGroupBox &box) { box.setFlat(true); });
    }

    void itLooksAsAPlainGroupBoxAfterEachChange()
    {
        QFETCH(std::function<void(QGroupBox &)>, change);
        Boxes boxes;
        // Drawn once as it was made, so a kept drawing is there to go stale.
        QCOMPARE(DrawnApart(boxes.cached, boxes.plain), QString());
        boxes.both(change);
        QCOMPARE(DrawnApart(boxes.cached, boxes.plain), QString());
    }
};

QTEST_MAIN(CachedGroupBoxTest)
#include "cached_group_box_test.moc"
