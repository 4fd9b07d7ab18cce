// The group box that keeps its drawing looks exactly as a plain one, before and after each thing
// that changes its look, so a drawing kept too long shows here.

#include "cached_group_box.h"
#include "window_font.h"

#include <QGroupBox>
#include <QImage>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// The box drawn on the window's background into an image of the format a window's backing store
// has, as it is on screen.
QImage Drawn(QWidget &box)
{
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(box.palette().color(QPalette::Window));
    box.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// The largest difference of one colour channel between two images of the same size; a box drawn
// from a kept copy differs by rounding alone (1 of 255 where the frame's shading is blended).
int LargestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

struct Boxes {
    QGroupBox plain{QStringLiteral("   Calibration of the scale   ")};
    CachedGroupBox cached{QStringLiteral("   Calibration of the scale   ")};

    Boxes()
    {
        for (QGroupBox *box : {&plain, static_cast<QGroupBox *>(&cached)}) {
            box->setFont(tarvik::WindowFont(10));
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
    void initTestCase() { tarvik::UseWindowFonts(); }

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
            [](QGroupBox &box) { box.setFont(tarvik::WindowFont(12, true)); });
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
        QVERIFY(LargestDifference(Drawn(boxes.cached), Drawn(boxes.plain)) <= 1);
        boxes.both(change);
        const int difference = LargestDifference(Drawn(boxes.cached), Drawn(boxes.plain));
        QVERIFY2(difference <= 1, qPrintable(QStringLiteral("differs by %1 of 255").arg(difference)));
    }
};

QTEST_MAIN(CachedGroupBoxTest)
#include "cached_group_box_test.moc"
