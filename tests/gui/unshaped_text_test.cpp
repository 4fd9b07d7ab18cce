// The reading and the clock are drawn without the text shaper, which would lay them out anew
// several times a second. That is only right while it changes no pixel: the window's fonts must
// kern none of the characters these two show. A font that starts to is caught here.

#include "app/status_clock.h"
#include "app/tform1.h"
#include "app/window_font.h"
#include "fake_serial_link.h"
#include "form_access.h"
#include "test_environment.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QtTest>

using namespace tarvik;
using namespace tarvik::app;

namespace {

QImage DrawnText(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 2 * metrics.height(), 2 * metrics.height(),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(metrics.height(), metrics.height() + metrics.ascent() / 2), text);
    return image;
}

} // namespace

class UnshapedTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Weighing Machine"));
        QVERIFY(UseWindowFonts());
    }

    void theFormDrawsTheReadingAndTheClockUnshaped()
    {
        TestEnvironment environment;
        FakeSerialLink link;
        TForm1 form(link, environment.window());
        QVERIFY(Find<QLineEdit>(form, "Edit_weight")->font().styleStrategy() & QFont::PreferNoShaping);
        QVERIFY(Find<QLabel>(form, "StatusPanel3")->font().styleStrategy() & QFont::PreferNoShaping);
        for (const char *shaped : {"StatusPanel0", "StatusPanel1", "StatusPanel2"})
            QVERIFY(!(Find<QLabel>(form, shaped)->font().styleStrategy() & QFont::PreferNoShaping));
    }

    void everyPairOfReadingAndClockCharactersLooksAsShaped_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("text");
        // The reading: digits, its sign and its point. The clock: digits and the separators of
        // the time and date formats.
        const QString characters = QStringLiteral("0123456789-+.,:/ ");
        const struct {
            const char *name;
            QFont font;
        } fonts[] = {{"reading", WindowFont(58, true)}, {"clock", WindowFont(9)}};
        for (const auto &[name, font] : fonts)
            for (const QChar first : characters)
                for (const QChar second : characters)
                    QTest::addRow("%s '%c%c'", name, first.toLatin1(), second.toLatin1())
                        << font << (QString(first) + second);
        // Whole clocks of a few locales: AM and PM, and the words some put in their dates.
        constexpr qint64 kSecond = 1'798'502'338; // a December afternoon in 2026
        for (const char *locale : {"en_US", "en_GB", "de_DE", "fr_FR", "ru_RU", "pl_PL"})
            QTest::addRow("clock in %s", locale) << WindowFont(9) << ClockFormat(QLocale(QLatin1String(locale))).Text(kSecond);
        QTest::addRow("a long reading") << WindowFont(58, true) << QStringLiteral("-123456.7");
    }

    void everyPairOfReadingAndClockCharactersLooksAsShaped()
    {
        QFETCH(QFont, font);
        QFETCH(QString, text);
        QCOMPARE(DrawnText(text, UnshapedFont(font)), DrawnText(text, font));
    }
};

QTEST_MAIN(UnshapedTextTest)
#include "unshaped_text_test.moc"
