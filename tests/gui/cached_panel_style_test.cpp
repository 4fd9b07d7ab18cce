// Edit_weight's style copies the panel it drew once: the edit looks as one drawn by the plain
// style, to rounding, before and after each thing that changes its panel or its text.

#include "app/cached_panel_style.h"
#include "app/window_font.h"
#include "drawn_image.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>
#include <QtTest>

#include <functional>

using tarvik::DrawnApart;

namespace {

// The two edits get the same text, font, state and size and differ only in the style that draws
// them, so a difference in the images points to that style.
struct Edits {
    QLineEdit plain{QStringLiteral("1000")};
    QLineEdit cached{QStringLiteral("1000")};
    // A new instance of the style the application uses, so the look beneath the cache is the one
    // `plain` is drawn with.
    CachedPanelStyle style{QStyleFactory::create(QApplication::style()->name())};

    Edits()
    {
        // A widget does not take ownership of a style set on it, so the struct holds the style
        // beside the edit.
        cached.setStyle(&style);
        for (QLineEdit *edit : {&plain, &cached}) {
            edit->setFont(tarvik::app::WindowFont(58, true));
            edit->setReadOnly(true);
            edit->resize(281, 83);
        }
    }
    void both(const std::function<void(QLineEdit &)> &change)
    {
        change(plain);
        change(cached);
    }
};

} // namespace

class CachedPanelStyleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tarvik::app::UseWindowFonts(); }

    void theEditLooksAsWithThePlainStyleAfterEachChange_data()
    {
        using Change = std::function<void(QLineEdit &)>;
        // The column type must match the one QFETCH names, so each lambda below is wrapped in
        // Change before it goes into a row.
        QTest::addColumn<Change>("change");
        QTest::newRow("as made") << Change([](QLineEdit &) {});
        QTest::newRow("a new reading")
            << Change([](QLineEdit &edit) { edit.setText(QStringLiteral("-12345")); });
        QTest::newRow("grey digits") << Change([](QLineEdit &edit) {
            QPalette palette = edit.palette();
            palette.setColor(QPalette::Text, Qt::gray);
            edit.setPalette(palette);
        });
        // QLineEdit fills its panel with the Base colour, so a panel kept from before the change
        // would still show the old background.
        QTest::newRow("another background") << Change([](QLineEdit &edit) {
            QPalette palette = edit.palette();
            palette.setColor(QPalette::Base, Qt::yellow);
            edit.setPalette(palette);
        });
        QTest::newRow("disabled") << Change([](QLineEdit &edit) { edit.setEnabled(false); });
        QTest::newRow("editable") << Change([](QLineEdit &edit) { edit.setReadOnly(false); });
        QTest::newRow("smaller") << Change([](QLineEdit &edit) { edit.resize(120, 30); });
        QTest::newRow("no frame") << Change([](QLineEdit &edit) { edit.setFrame(false); });
    }

    void theEditLooksAsWithThePlainStyleAfterEachChange()
    {
        QFETCH(std::function<void(QLineEdit &)>, change);
        // A new pair for each row, so no change carries over into the next.
        Edits edits;
        // Drawn once as it was made, so a kept panel is there to go stale.
        QCOMPARE(DrawnApart(edits.cached, edits.plain), QString());
        edits.both(change);
        // An empty string stands for no difference; the same change has reached both edits by now.
        QCOMPARE(DrawnApart(edits.cached, edits.plain), QString());
    }
};

QTEST_MAIN(CachedPanelStyleTest)
#include "cached_panel_style_test.moc"
