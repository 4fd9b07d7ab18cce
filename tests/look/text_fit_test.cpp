// Every caption of the real window shows whole: for each visible label, push button, check box,
// group box title and status panel, the room its text needs in the control's own font against the
// room the control (less the style's frame, indicator and spacing) gives it, in the states that
// change texts (closed, open with a reading, a computed swing, the clock). Runs under whatever
// platform and QT_SCALE_FACTOR it is started with; prints the whole table, fails naming each
// control that cuts its text.

#include "app/status_panel.h"
#include "app/tform1.h"
#include "app/window_font.h"
#include "fake_serial_link.h"
#include "test_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <utility>

using namespace tarvik;
using namespace tarvik::app;

namespace {

struct Fit {
    QString control;
    QString text;
    QSize needed;
    QSize room;

    bool fits() const { return needed.width() <= room.width() && needed.height() <= room.height(); }
};

QSize TextSize(const QWidget &control, const QString &text)
{
    const QFontMetrics metrics(control.font());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

Fit LabelFit(const QLabel &label, const QString &text)
{
    QRect room = label.contentsRect();
    const int indent = label.indent() > 0 ? label.indent() : 0;
    room.adjust(label.margin() + indent, label.margin(), -label.margin(), -label.margin());
    return {label.objectName(), text, TextSize(label, text), room.size()};
}

// A label that sizes itself to its text (the swing) has the room up to its group box's edge.
Fit AutoSizedLabelFit(const QLabel &label)
{
    const QWidget &group = *label.parentWidget();
    const QSize room(group.width() - label.x(), label.height());
    return {label.objectName(), label.text(), TextSize(label, label.text()), room};
}

// A push button's room is the contents the style leaves inside its frame; a check box's, what it
// leaves right of the indicator and its spacing.
Fit ButtonFit(const QAbstractButton &button, QStyle::SubElement contents)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const auto *push = qobject_cast<const QPushButton *>(&button);
    if (push && (push->autoDefault() || push->isDefault()))
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect room = button.style()->subElementRect(contents, &option, &button);
    return {button.objectName(), button.text(), TextSize(button, button.text()), room.size()};
}

// The style places the title from its own width: what it needs is its extent from the left edge,
// its room the box's width less the same indent on the right.
Fit GroupTitleFit(const QGroupBox &group)
{
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.textAlignment = group.alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    const QRect title =
        group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
    const QSize needed = TextSize(group, group.title());
    const QSize room(group.width() - 2 * title.left(), title.height());
    return {group.objectName(), group.title(), needed, room};
}

std::vector<Fit> Measure(const QWidget &form)
{
    std::vector<Fit> fits;
    for (const QWidget *control : form.findChildren<QWidget *>()) {
        if (!control->isVisibleTo(&form))
            continue;
        if (const auto *panel = qobject_cast<const StatusPanel *>(control))
            fits.push_back(LabelFit(*panel, panel->panelText()));
        else if (const auto *label = qobject_cast<const QLabel *>(control))
            fits.push_back(label->objectName() == QLatin1String("Label_swing")
                               ? AutoSizedLabelFit(*label)
                               : LabelFit(*label, label->text()));
        else if (const auto *button = qobject_cast<const QPushButton *>(control))
            fits.push_back(ButtonFit(*button, QStyle::SE_PushButtonContents));
        else if (const auto *box = qobject_cast<const QCheckBox *>(control))
            fits.push_back(ButtonFit(*box, QStyle::SE_CheckBoxContents));
        else if (const auto *group = qobject_cast<const QGroupBox *>(control))
            fits.push_back(GroupTitleFit(*group));
    }
    return fits;
}

template <class Condition> bool WaitFor(Condition condition)
{
    const QDeadlineTimer deadline(20000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// A late evening in late December: the widest digits the clock shows in most locales.
qint64 WideClockMoment()
{
    return QDateTime(QDate(2026, 12, 28), QTime(22, 58, 58)).toMSecsSinceEpoch();
}

void FeedAdc(FakeSerialLink &link, int value)
{
    link.feed(QByteArray("S1+", 3) + char(value >> 8) + char(value & 0xFF));
}

template <class T> T *Control(QWidget &form, const char *name)
{
    auto *control = form.findChild<T *>(QString::fromLatin1(name));
    if (!control)
        ADD_FAILURE() << "no control " << name;
    return control;
}

TEST(WindowTextFit, EveryCaptionShowsItsWholeText)
{
    TestEnvironment environment;
    FakeSerialLink link;
    WindowEnvironment window = environment.window();
    window.wallClock = [] { return WideClockMoment(); };
    TForm1 form(link, window);
    form.show();
    ASSERT_TRUE(WaitFor([&] { return !form.statusPanelText(3).isEmpty(); })) << "the clock never showed";

    // One row per control and text: a control whose text changes is measured in each state.
    std::map<std::pair<QString, QString>, Fit> rows;
    const auto take = [&] {
        for (const Fit &fit : Measure(form))
            rows.insert_or_assign({fit.control, fit.text}, fit);
    };
    take();

    Control<QComboBox>(form, "Combo_com_name")->setEditText(QStringLiteral("COM5"));
    Control<QPushButton>(form, "BitBtn3")->click();
    ASSERT_TRUE(form.state().PortOpen);
    // A zero, then a calibration weight that makes a five-digit swing: 30000 divisions.
    FeedAdc(link, 1000);
    Control<QPushButton>(form, "BitBtn10")->click();
    Control<QLineEdit>(form, "Edit_divisions")->setText(QStringLiteral("30000"));
    Control<QLineEdit>(form, "Edit_scale_div")->setText(QStringLiteral("1"));
    Control<QLineEdit>(form, "Edit_swing")->setText(QStringLiteral("1000"));
    FeedAdc(link, 2000);
    Control<QPushButton>(form, "BitBtn11")->click();
    EXPECT_EQ(Control<QLabel>(form, "Label_swing")->text(),
              QStringLiteral("Swing of scale: 30000 divisions"));
    take();

    std::printf("%s at QT_SCALE_FACTOR=%s, font %s, device pixel ratio %.2f\n",
                qPrintable(QGuiApplication::platformName()),
                qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").constData() : "1",
                qPrintable(QFontInfo(form.font()).family()), form.devicePixelRatioF());
    std::printf("%-18s %-44s %9s %9s %6s %6s\n", "control", "text", "text w", "room w", "text h", "room h");
    for (const auto &[key, fit] : rows) {
        std::printf("%-18s %-44s %9d %9d %6d %6d%s\n", qPrintable(fit.control),
                    qPrintable(QLatin1Char('"') + fit.text + QLatin1Char('"')), fit.needed.width(),
                    fit.room.width(), fit.needed.height(), fit.room.height(), fit.fits() ? "" : "  CUT");
        EXPECT_TRUE(fit.fits()) << qPrintable(fit.control) << " cuts \"" << qPrintable(fit.text)
                                << "\": it needs " << fit.needed.width() << " x " << fit.needed.height()
                                << " and has " << fit.room.width() << " x " << fit.room.height();
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Weighing Machine"));
    UseWindowFonts();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
