// The status a page gives the window's title, which the taskbar shows and the end-to-end walk
// (assistant_walk) follows: the Verify page counts the readings of the plan it was given, as the
// verification asks them, also for a plan that starts at the empty platform and has eccentricity,
// and says each load so that a technician (or the walk) can put it on from the title alone.

#include "assistant/connection.h"
#include "assistant/verify_page.h"
#include "assistant/workbench.h"
#include "link/native_serial_link.h"
#include "sim/pty_simulator.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::assistant;

namespace {

// Long enough for a stable reading (2 s of readings after the answer) on a busy machine.
constexpr int kStepTimeoutMs = 20000;

template <typename T> T *Named(QWidget &root, const QString &name)
{
    for (T *widget : root.findChildren<T *>()) {
        if (widget->accessibleName() == name)
            return widget;
    }
    ADD_FAILURE() << "no widget named " << name.toStdString();
    return nullptr;
}

std::string Joined(const QStringList &texts)
{
    return texts.join(QStringLiteral("\n")).toStdString();
}

TEST(VerifyPageStatus, CountsTheRowsOfThePlanAndNamesEachLoad)
{
    QTemporaryDir linkDir;
    QTemporaryDir records;
    sim::SimulatorOptions options;
    options.log = [](const std::string &) {};
    options.linkPath = linkDir.filePath(QStringLiteral("tarvik")).toStdString();
    options.controller.mode = sim::Mode::Weight;
    sim::PtySimulator simulator(options);
    simulator.start();
    link::NativeSerialLink serial;
    Connection connection(serial);
    ASSERT_FALSE(connection.open(QString::fromStdString(options.linkPath), settings::LineSettings{}));
    Workbench workbench(connection, records.path());
    VerifyPage page(workbench);
    page.resize(1000, 520);
    page.show();
    QStringList statuses;
    QObject::connect(&page, &Page::statusChanged, [&statuses](const QString &status) { statuses << status; });

    // The empty platform among the loads: the way down ends there without a second zero.
    Named<QLineEdit>(page, QStringLiteral("Loads"))->setText(QStringLiteral("0 3000"));
    Named<QCheckBox>(page, QStringLiteral("Eccentricity"))->setChecked(true);
    QPushButton *start = Named<QPushButton>(page, QStringLiteral("Start"));
    QPushButton *done = Named<QPushButton>(page, QStringLiteral("Done"));
    ASSERT_TRUE(start && done);
    ASSERT_TRUE(QTest::qWaitFor([start] { return start->isEnabled(); }, 5000));
    QTest::mouseClick(start, Qt::LeftButton);

    // Each row as the title says it: the load and the quarter go on the platform from there.
    static const QRegularExpression row(
        QStringLiteral("^Row (\\d+) of (\\d+): [a-z]+ ([0-9.]+) g(?: on quarter (\\d))?$"));
    for (int asked = 1;; ++asked) {
        const QString wanted = QStringLiteral("Row %1 of ").arg(asked);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page.status().startsWith(wanted) ||
                       (!page.busy() && page.status() == QStringLiteral("Pass"));
            },
            kStepTimeoutMs))
            << "waited for " << wanted.toStdString() << "; seen:\n"
            << Joined(statuses);
        if (!page.busy())
            break;
        const QRegularExpressionMatch match = row.match(page.status());
        ASSERT_TRUE(match.hasMatch()) << page.status().toStdString();
        simulator.state()->controller.setLoad(match.captured(3).toDouble(), match.captured(4).toInt());
        ASSERT_TRUE(QTest::qWaitFor([done] { return done->isEnabled(); }, kStepTimeoutMs));
        QTest::mouseClick(done, Qt::LeftButton);
    }

    const QStringList expected = {
        QStringLiteral("Reading the controller"),
        QStringLiteral("Row 1 of 9: zero 0 g"),
        QStringLiteral("Waiting for a stable reading"),
        QStringLiteral("Row 2 of 9: discrimination 1.4 g"),
        QStringLiteral("Waiting for a stable reading"),
        QStringLiteral("Row 3 of 9: increasing 0 g"),
        QStringLiteral("Waiting for a stable reading"),
        QStringLiteral("Row 4 of 9: increasing 3000 g"),
        QStringLiteral("Waiting for a stable reading"),
        QStringLiteral("Row 5 of 9: decreasing 0 g"),
        QStringLiteral("Waiting for a stable reading"),
        QStringLiteral("Row 6 of 9: eccentricity 1000 g on quarter 1"),
        QStringLiteral("Waiting for a stable reading"),
        QStringLiteral("Row 7 of 9: eccentricity 1000 g on quarter 2"),
        QStringLiteral("Waiting for a stable reading"),
        QStringLiteral("Row 8 of 9: eccentricity 1000 g on quarter 3"),
        QStringLiteral("Waiting for a stable reading"),
        QStringLiteral("Row 9 of 9: eccentricity 1000 g on quarter 4"),
        QStringLiteral("Waiting for a stable reading"),
        QStringLiteral("Pass"),
    };
    EXPECT_EQ(statuses, expected) << Joined(statuses);
}

} // namespace
