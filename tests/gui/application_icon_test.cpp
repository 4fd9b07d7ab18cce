// The icon compiled into the window: every size the title bar and the taskbar ask for is there as
// its own image, drawn (not an empty square), and the icon is the application's.

#include "app/application_icon.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

using namespace tarvik;
using namespace tarvik::app;

class ApplicationIconTest : public QObject {
    Q_OBJECT

private slots:
    void eachSizeIsItsOwnDrawnImage_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 24, 32, 48, 64, 128})
            QTest::addRow("%d", size) << size;
    }

    void eachSizeIsItsOwnDrawnImage()
    {
        QFETCH(int, size);
        const QIcon icon = ApplicationIcon();
        QVERIFY(!icon.isNull());
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)), "no image of this size was compiled in");

        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The drawing fills the middle; the rounded corners stay transparent.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    void theWindowsTakeItFromTheApplication()
    {
        QApplication::setWindowIcon(ApplicationIcon());
        QWidget window;
        QVERIFY(window.windowIcon().availableSizes().contains(QSize(32, 32)));
    }
};

QTEST_MAIN(ApplicationIconTest)
#include "application_icon_test.moc"
