// The Verify page against tarvik-sim through the real Connection and serial link, played as a
// technician plays it: at each question the asked load goes on the simulator's platform and
// "Done" is clicked; the table, the verdict and the record written are read back. Also the
// drawing of the platform's parts, and the loads as typed.

#include "assistant/connection.h"
#include "assistant/platform_drawing.h"
#include "assistant/verify_page.h"
#include "assistant/workbench.h"
#include "link/native_serial_link.h"
#include "records/calibration_record.h"
#include "sim/pty_simulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace tarvik;
using namespace tarvik::assistant;

namespace {

// Long enough for a stable reading (2 s of readings after the answer) on a busy machine.
constexpr int kStepTimeoutMs = 20000;

// One question of a verification: the start of its instruction, and what the platform then holds.
struct Step {
    const char *question;
    double load = 0; // grams
    int corner = 0;  // 0 the centre, 1 to 4 the quarters
};

template <typename T> T *Named(QWidget &root, const QString &name)
{
    for (T *widget : root.findChildren<T *>()) {
        if (widget->accessibleName() == name)
            return widget;
    }
    ADD_FAILURE() << "no widget named " << name.toStdString();
    return nullptr;
}

// The cells of a table row as shown, empty where the row has none.
QStringList RowTexts(const QTableWidget &table, int row)
{
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column) {
        const QTableWidgetItem *item = table.item(row, column);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

std::vector<QStringList> TableTexts(const QTableWidget &table)
{
    std::vector<QStringList> rows;
    for (int row = 0; row < table.rowCount(); ++row)
        rows.push_back(RowTexts(table, row));
    return rows;
}

std::string Printed(const std::vector<QStringList> &rows)
{
    std::string text;
    for (const QStringList &row : rows)
        text += row.join(QStringLiteral(" | ")).toStdString() + "\n";
    return text;
}

// The shown widgets of a page of 1000 x 520, the room a page has on a 1366 x 768 screen at 125 %,
// that lie partly outside it or are squeezed below the height their text needs.
QStringList CutOff(QWidget &page)
{
    QCoreApplication::sendPostedEvents(); // the layout's pending requests
    QStringList cut;
    const QSize least = page.minimumSizeHint();
    if (least.width() > page.width() || least.height() > page.height())
        cut << QStringLiteral("the page needs %1x%2").arg(least.width()).arg(least.height());
    const QRect room = page.rect();
    for (QWidget *widget : page.findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->accessibleName().isEmpty())
            continue;
        const QRect at(widget->mapTo(&page, QPoint(0, 0)), widget->size());
        const auto *label = qobject_cast<QLabel *>(widget);
        const bool inScrollArea = widget->parentWidget() && widget->parentWidget()->objectName() ==
                                                                QLatin1String("qt_scrollarea_viewport");
        const int needed = label && label->wordWrap() ? label->heightForWidth(label->width())
                                                      : widget->minimumSizeHint().height();
        if ((!room.contains(at) && !inScrollArea) || (!inScrollArea && at.height() < needed))
            cut << QStringLiteral("%1 at %2,%3 %4x%5 needs %6")
                       .arg(widget->accessibleName())
                       .arg(at.x())
                       .arg(at.y())
                       .arg(at.width())
                       .arg(at.height())
                       .arg(needed);
    }
    return cut;
}

const QString kDiscriminationDetail =
    QStringLiteral("1.4 g added to the empty platform: the indication went from 0 g to 1 g");

class VerifyPageTest : public testing::Test {
protected:
    // The simulator's default 3 kg scale of 3000 divisions of 1 g, in weight mode, reached by the
    // path of its link, which survives a restart of the simulator.
    sim::SimulatorOptions Options()
    {
        sim::SimulatorOptions options;
        options.log = [](const std::string &) {};
        options.linkPath = linkDir.filePath(QStringLiteral("tarvik")).toStdString();
        options.controller.mode = sim::Mode::Weight;
        return options;
    }

    void SetUp() override
    {
        ASSERT_TRUE(linkDir.isValid());
        ASSERT_TRUE(records.isValid());
        simulator.start();
        const std::optional<QString> refused =
            connection.open(QString::fromStdString(Options().linkPath), settings::LineSettings{});
        ASSERT_FALSE(refused) << refused->toStdString();
        page.resize(1000, 520);
        page.show();
        start = Named<QPushButton>(page, QStringLiteral("Start"));
        done = Named<QPushButton>(page, QStringLiteral("Done"));
        cancel = Named<QPushButton>(page, QStringLiteral("Cancel"));
        question = Named<QLabel>(page, QStringLiteral("Question"));
        verdict = Named<QLabel>(page, QStringLiteral("Verdict"));
        failed = Named<QLabel>(page, QStringLiteral("What failed"));
        record = Named<QLabel>(page, QStringLiteral("Record"));
        banner = Named<QLabel>(page, QStringLiteral("Paused"));
        table = Named<QTableWidget>(page, QStringLiteral("Verification table"));
        platform = Named<PlatformDrawing>(page, QStringLiteral("Platform"));
        ASSERT_TRUE(start && done && cancel && question && verdict && failed && record && banner && table &&
                    platform);
    }

    void TearDown() override
    {
        if (page.busy()) {
            page.cancel();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !page.busy(); }, 10000));
        }
    }

    void typeLoads(const QString &loads) { Named<QLineEdit>(page, QStringLiteral("Loads"))->setText(loads); }

    void clickStart()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, 5000));
        QTest::mouseClick(start, Qt::LeftButton);
        ASSERT_TRUE(page.busy())
            << Named<QLabel>(page, QStringLiteral("Verification message"))->text().toStdString();
    }

    // Waits for the step's question, puts its load on the platform and says it is done.
    testing::AssertionResult play(const Step &step)
    {
        const QString expected = QString::fromUtf8(step.question);
        if (!QTest::qWaitFor([&] { return done->isEnabled() && question->text().startsWith(expected); },
                             kStepTimeoutMs)) {
            return testing::AssertionFailure()
                   << "waited for \"" << expected.toStdString() << "\"; shown \""
                   << question->text().toStdString() << "\", verdict \"" << verdict->text().toStdString()
                   << "\" " << failed->text().toStdString();
        }
        simulator.state()->controller.setLoad(step.load, step.corner);
        QTest::mouseClick(done, Qt::LeftButton);
        return testing::AssertionSuccess();
    }

    void playAll(const std::vector<Step> &steps)
    {
        for (const Step &step : steps)
            ASSERT_TRUE(play(step));
    }

    void waitForEnd()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !page.busy(); }, kStepTimeoutMs))
            << "shown: " << question->text().toStdString();
    }

    // The record the run left in the record folder, read back with its digest checked.
    records::CalibrationRecord writtenRecord()
    {
        const QString path =
            QFileInfo(record->text().section(QStringLiteral(": "), 1).section(QStringLiteral(" ("), 0, 0))
                .absoluteFilePath();
        EXPECT_EQ(QFileInfo(path).absolutePath().toStdString(),
                  QFileInfo(records.path()).absoluteFilePath().toStdString());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << record->text().toStdString();
        EXPECT_TRUE(QFileInfo::exists(path.chopped(5) + QStringLiteral(".pdf"))) << path.toStdString();
        return records::ParseRecord(file.readAll());
    }

    QTemporaryDir linkDir;
    QTemporaryDir records;
    sim::PtySimulator simulator{Options()};
    link::NativeSerialLink serial;
    Connection connection{serial};
    Workbench workbench{connection, records.path()};
    VerifyPage page{workbench};

    QPushButton *start = nullptr;
    QPushButton *done = nullptr;
    QPushButton *cancel = nullptr;
    QLabel *question = nullptr;
    QLabel *verdict = nullptr;
    QLabel *failed = nullptr;
    QLabel *record = nullptr;
    QLabel *banner = nullptr;
    QTableWidget *table = nullptr;
    PlatformDrawing *platform = nullptr;
};

TEST_F(VerifyPageTest, aLinearScalePassesTheDefaultPlanRowByRowAndLeavesItsRecord)
{
    clickStart();
    ASSERT_TRUE(play({"Zero: empty the platform", 0}));
    // Between the answer and the reading the page says what it waits for.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return Named<QLabel>(page, QStringLiteral("Steadiness"))
                ->text()
                .startsWith(QStringLiteral("Waiting for a stable reading: spread"));
        },
        3000));
    ASSERT_TRUE(play({"Discrimination: put 1.4 g (1.4 e)", 1.4}));
    // The plan the controller's divisions gave, shown once known.
    EXPECT_TRUE(Named<QLabel>(page, QStringLiteral("Plan"))
                    ->text()
                    .contains(QStringLiteral("20, 500, 1250, 2000, 3000 g")))
        << Named<QLabel>(page, QStringLiteral("Plan"))->text().toStdString();
    ASSERT_TRUE(play({"Increasing: load the platform with 20 g", 20}));
    ASSERT_TRUE(play({"Increasing: load the platform with 500 g", 500}));
    // The table holds what was judged so far, no more.
    EXPECT_TRUE(QTest::qWaitFor([this] { return table->rowCount() == 4; }, kStepTimeoutMs));
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(Named<QLabel>(page, QStringLiteral("Reading"))->text(), QStringLiteral("500 g"));
    playAll({{"Increasing: load the platform with 1250 g", 1250},
             {"Increasing: load the platform with 2000 g", 2000},
             {"Increasing: load the platform with 3000 g", 3000},
             {"Decreasing: unload the platform to 2000 g", 2000},
             {"Decreasing: unload the platform to 1250 g", 1250},
             {"Decreasing: unload the platform to 500 g", 500},
             {"Decreasing: unload the platform to 20 g", 20},
             {"Decreasing: empty the platform", 0}});
    waitForEnd();

    const std::vector<QStringList> expected = {{"zero", "0", "0", "0", "0.5", "pass"},
                                               {"discrimination", kDiscriminationDetail, "", "", "", "pass"},
                                               {"increasing", "20", "20", "0", "0.5", "pass"},
                                               {"increasing", "500", "500", "0", "0.5", "pass"},
                                               {"increasing", "1250", "1250", "0", "1", "pass"},
                                               {"increasing", "2000", "2000", "0", "1", "pass"},
                                               {"increasing", "3000", "3000", "0", "1.5", "pass"},
                                               {"decreasing", "2000", "2000", "0", "1", "pass"},
                                               {"decreasing", "1250", "1250", "0", "1", "pass"},
                                               {"decreasing", "500", "500", "0", "0.5", "pass"},
                                               {"decreasing", "20", "20", "0", "0.5", "pass"},
                                               {"decreasing", "0", "0", "0", "0.5", "pass"}};
    EXPECT_EQ(TableTexts(*table), expected) << Printed(TableTexts(*table));
    EXPECT_EQ(verdict->text(), QStringLiteral("Pass: class III, initial verification"));
    EXPECT_TRUE(failed->text().isEmpty()) << failed->text().toStdString();
    EXPECT_FALSE(platform->isVisible());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(done->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());

    const records::CalibrationRecord written = writtenRecord();
    EXPECT_EQ(written.command, QStringLiteral("verify"));
    EXPECT_EQ(written.verdict, QStringLiteral("pass"));
    EXPECT_EQ(written.table.size(), std::size_t{11});
    ASSERT_TRUE(workbench.lastRecord());
    EXPECT_EQ(workbench.lastRecord()->verdict, QStringLiteral("pass"));
}

// With a square term the scale calibrated at zero and Max is right at both and 4 g short at half
// of Max, beyond class III's 1 e there.
TEST_F(VerifyPageTest, aNonLinearCellFailsAtTheMiddleLoadAndPassesAtTheEnds)
{
    {
        auto state = simulator.state();
        state->controller.setNonlinearity(2);
        sim::StoredParameters stored;
        stored.swing = 15090; // calibrated again at 3000 g
        state->controller.setStored(stored);
    }
    typeLoads(QStringLiteral("20, 1500 3000"));
    clickStart();
    playAll({{"Zero: empty the platform", 0},
             {"Discrimination: put 1.4 g (1.4 e)", 1.4},
             {"Increasing: load the platform with 20 g", 20},
             {"Increasing: load the platform with 1500 g", 1500},
             {"Increasing: load the platform with 3000 g", 3000},
             {"Decreasing: unload the platform to 1500 g", 1500},
             {"Decreasing: unload the platform to 20 g", 20},
             {"Decreasing: empty the platform", 0}});
    waitForEnd();

    const std::vector<QStringList> expected = {{"zero", "0", "0", "0", "0.5", "pass"},
                                               {"discrimination", kDiscriminationDetail, "", "", "", "pass"},
                                               {"increasing", "20", "20", "0", "0.5", "pass"},
                                               {"increasing", "1500", "1496", "-4", "1", "FAIL"},
                                               {"increasing", "3000", "3000", "0", "1.5", "pass"},
                                               {"decreasing", "1500", "1496", "-4", "1", "FAIL"},
                                               {"decreasing", "20", "20", "0", "0.5", "pass"},
                                               {"decreasing", "0", "0", "0", "0.5", "pass"}};
    EXPECT_EQ(TableTexts(*table), expected) << Printed(TableTexts(*table));
    EXPECT_EQ(verdict->text(), QStringLiteral("FAIL: class III, initial verification"));
    EXPECT_EQ(failed->text(), QStringLiteral("What failed:\n\u2022 increasing 1500 g: error -4 e, limit 1 e\n"
                                             "\u2022 decreasing 1500 g: error -4 e, limit 1 e"));
    EXPECT_EQ(writtenRecord().verdict, QStringLiteral("fail"));
    EXPECT_EQ(CutOff(page), QStringList()) << CutOff(page).join(QLatin1Char('\n')).toStdString();
}

TEST_F(VerifyPageTest, anEccentricCornerFailsItsPositionTheDrawingMarksEachInTurnAndRepeatabilityRunsAreRows)
{
    simulator.state()->controller.setCornerError(3, 0.5); // 1000 g there reads 1005 g
    typeLoads(QStringLiteral("3000"));
    Named<QCheckBox>(page, QStringLiteral("Eccentricity"))->setChecked(true);
    Named<QSpinBox>(page, QStringLiteral("Supports"))->setValue(4);
    Named<QCheckBox>(page, QStringLiteral("Repeatability"))->setChecked(true);
    Named<QSpinBox>(page, QStringLiteral("Runs"))->setValue(3);
    clickStart();
    playAll({{"Zero: empty the platform", 0},
             {"Discrimination: put 1.4 g (1.4 e)", 1.4},
             {"Increasing: load the platform with 3000 g", 3000}});
    ASSERT_TRUE(play({"Decreasing: empty the platform", 0}));
    // Shown only once the platform's parts matter.
    EXPECT_FALSE(platform->isVisible());
    for (int position = 1; position <= 4; ++position) {
        const QByteArray asked =
            QStringLiteral("Eccentricity: put 1000 g on quarter %1 of the platform alone")
                .arg(position)
                .toUtf8();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return done->isEnabled() && question->text().startsWith(QString::fromUtf8(asked)); },
            kStepTimeoutMs))
            << question->text().toStdString();
        EXPECT_TRUE(platform->isVisible());
        EXPECT_EQ(platform->property("position").toInt(), position);
        EXPECT_EQ(platform->property("positions").toInt(), 4);
        EXPECT_EQ(CutOff(page), QStringList()) << CutOff(page).join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(play({asked.constData(), 1000, position}));
    }
    ASSERT_TRUE(play({"Repeatability, run 1 of 3: put 1500 g on the middle of the platform", 1500}));
    // The middle of the platform is no part to mark.
    EXPECT_FALSE(platform->isVisible());
    playAll({{"Repeatability, run 2 of 3: take the 1500 g off and put it back", 1500},
             {"Repeatability, run 3 of 3: take the 1500 g off and put it back", 1500}});
    waitForEnd();

    const std::vector<QStringList> rows = TableTexts(*table);
    ASSERT_EQ(rows.size(), std::size_t{13}) << Printed(rows);
    const std::vector<QStringList> tests(rows.begin() + 4, rows.end());
    const std::vector<QStringList> expected = {
        {"eccentricity 1", "1000", "1000", "0", "1", "pass"},
        {"eccentricity 2", "1000", "1000", "0", "1", "pass"},
        {"eccentricity 3", "1000", "1005", "5", "1", "FAIL"},
        {"eccentricity 4", "1000", "1000", "0", "1", "pass"},
        {"eccentricity", "largest error 5 e at quarter 3, limit 1 e", "", "", "", "FAIL"},
        {"repeatability 1", "1500", "1500", "0", "1", "pass"},
        {"repeatability 2", "1500", "1500", "0", "1", "pass"},
        {"repeatability 3", "1500", "1500", "0", "1", "pass"},
        {"repeatability", "spread 0 g (0 e) over 3 runs of 1500 g, limit 2 e (in service)", "", "", "",
         "pass"}};
    EXPECT_EQ(tests, expected) << Printed(rows);
    EXPECT_EQ(verdict->text(), QStringLiteral("FAIL: class III, initial verification"));
    EXPECT_TRUE(failed->text().contains(QStringLiteral("eccentricity 3 1000 g: error 5 e, limit 1 e")))
        << failed->text().toStdString();
    EXPECT_FALSE(platform->isVisible());
    EXPECT_EQ(platform->position(), 0);
}

TEST_F(VerifyPageTest, cancelEndsTheRunAtTheQuestionWithItsRecord)
{
    clickStart();
    ASSERT_TRUE(play({"Zero: empty the platform", 0}));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return done->isEnabled() && question->text().startsWith(QStringLiteral("Discrimination")); },
        kStepTimeoutMs));
    QTest::mouseClick(cancel, Qt::LeftButton);
    waitForEnd();

    EXPECT_EQ(verdict->text(), QStringLiteral("Cancelled"));
    EXPECT_EQ(TableTexts(*table), (std::vector<QStringList>{{"zero", "0", "0", "0", "0.5", "pass"}}));
    EXPECT_FALSE(done->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(question->text().isEmpty()) << question->text().toStdString();
    const records::CalibrationRecord written = writtenRecord();
    EXPECT_EQ(written.verdict, QStringLiteral("interrupted"));
    EXPECT_EQ(written.table.size(), std::size_t{1});
}

// The adapter pulled while a load is being read: the run waits with a banner, and once the port is
// back the same step is read and the run ends as it would have.
TEST_F(VerifyPageTest, anAdapterPulledMidRunPausesItAndTheSameRowIsMeasuredOnceItIsBack)
{
    typeLoads(QStringLiteral("3000"));
    clickStart();
    playAll({{"Zero: empty the platform", 0}, {"Discrimination: put 1.4 g (1.4 e)", 1.4}});
    ASSERT_TRUE(play({"Increasing: load the platform with 3000 g", 3000}));
    // The reading is taken no sooner than a whole stability window after the answer.
    simulator.hangUp();
    ASSERT_TRUE(QTest::qWaitFor([this] { return banner->isVisible(); }, 5000));
    EXPECT_TRUE(banner->text().contains(QStringLiteral("waits for the adapter to come back")))
        << banner->text().toStdString();
    EXPECT_TRUE(banner->text().contains(QStringLiteral("writes nothing into the controller")))
        << banner->text().toStdString();
    EXPECT_FALSE(done->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_TRUE(page.busy());
    EXPECT_EQ(CutOff(page), QStringList()) << CutOff(page).join(QLatin1Char('\n')).toStdString();

    simulator.restart();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !banner->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return table->rowCount() == 3; }, kStepTimeoutMs));
    EXPECT_EQ(RowTexts(*table, 2), (QStringList{"increasing", "3000", "3000", "0", "1.5", "pass"}));
    ASSERT_TRUE(play({"Decreasing: empty the platform", 0}));
    waitForEnd();

    EXPECT_EQ(verdict->text(), QStringLiteral("Pass: class III, initial verification"));
    const records::CalibrationRecord written = writtenRecord();
    EXPECT_EQ(written.verdict, QStringLiteral("pass"));
    EXPECT_EQ(written.table.size(), std::size_t{3});
}

TEST_F(VerifyPageTest, loadsThatAreNoWholeGramsAreRefusedBeforeTheControllerIsAsked)
{
    typeLoads(QStringLiteral("20, 1.5kg"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, 5000));
    simulator.clearHistory();
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(Named<QLabel>(page, QStringLiteral("Verification message"))->text(),
              QStringLiteral("Loads: \"1.5kg\" is not a whole number of grams."));
    EXPECT_EQ(Named<QLineEdit>(page, QStringLiteral("Loads"))->text(), QStringLiteral("20, 1.5kg"));
    for (const sim::ReceivedCommand &command : simulator.history().commands)
        EXPECT_EQ(command.kind, sim::ControllerCommand::Poll);
}

// The class set on the Parameters page is the one verified against, and the default loads are
// shown once the scale's divisions are known.
TEST_F(VerifyPageTest, theClassAndTheDefaultLoadsComeFromWhatTheOtherPagesKnow)
{
    auto *accuracyClass = Named<QComboBox>(page, QStringLiteral("Accuracy class"));
    auto *plan = Named<QLabel>(page, QStringLiteral("Plan"));
    EXPECT_EQ(accuracyClass->currentText(), QStringLiteral("III"));
    EXPECT_TRUE(plan->text().contains(QStringLiteral("chosen once the controller's divisions are read")))
        << plan->text().toStdString();

    workbench.setPlanned(PlannedParameters{{3000, 1, 0, 1}, metrology::AccuracyClass::II});
    EXPECT_EQ(accuracyClass->currentText(), QStringLiteral("II"));
    workbench.setPlanned(PlannedParameters{{3000, 1, 0, 1}, std::nullopt});
    EXPECT_EQ(accuracyClass->currentText(), QStringLiteral("III"));

    workbench.setAsFound(AsFound{{3000, 1, 8000, 15000}, std::nullopt, {}});
    EXPECT_TRUE(
        plan->text().contains(QStringLiteral("on 3000 divisions of 1 g (20, 500, 1250, 2000, 3000 g)")))
        << plan->text().toStdString();
    // Class II does not take 3000 divisions: said before Start.
    accuracyClass->setCurrentText(QStringLiteral("II"));
    EXPECT_TRUE(plan->text().startsWith(
        QStringLiteral("The scale as found (3000 divisions of 1 g) does not fit: class II "
                       "allows 5000 to 100000 divisions")))
        << plan->text().toStdString();
}

TEST(TypedLoads, AreWholeGramsSeparatedByCommasOrBlanks)
{
    struct Case {
        const char *text;
        std::vector<std::int64_t> loads;
        const char *error;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"  ", {}, ""},
        {"20, 500 1250,,3000", {20, 500, 1250, 3000}, ""},
        {"$64", {100}, ""},
        {"0", {0}, ""},
        {"20 -5", {}, "Loads: -5 g is below zero."},
        {"20 5g", {}, "Loads: \"5g\" is not a whole number of grams."},
        {"99999999999", {}, "Loads: \"99999999999\" is not a whole number of grams."},
    };
    for (const Case &c : cases) {
        const TypedLoads typed = ParseTypedLoads(QString::fromUtf8(c.text));
        EXPECT_EQ(typed.loads, c.loads) << c.text;
        EXPECT_EQ(typed.error, QString::fromUtf8(c.error)) << c.text;
    }
}

TEST(PlatformParts, FourPositionsAreTheQuartersClockwiseFromTheTopLeft)
{
    const QSizeF size(200, 150);
    const QRectF outline = PlatformOutline(size);
    const std::vector<PlatformPart> parts = PlatformPartsOf(4, 3, size);
    ASSERT_EQ(parts.size(), std::size_t{4});
    const QPointF corners[] = {outline.topLeft() + QPointF(1, 1), outline.topRight() + QPointF(-1, 1),
                               outline.bottomRight() + QPointF(-1, -1),
                               outline.bottomLeft() + QPointF(1, -1)};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].number, static_cast<int>(i) + 1);
        EXPECT_FALSE(parts[i].support);
        EXPECT_TRUE(parts[i].area.contains(corners[i])) << i;
        EXPECT_EQ(parts[i].highlighted, i == 2) << i;
    }
}

TEST(PlatformParts, SupportsStandAlongTheLongSidesClockwise)
{
    const QSizeF size(200, 150);
    const QRectF outline = PlatformOutline(size);
    // Six supports: three along the top from the left, three along the bottom from the right.
    const std::vector<PlatformPart> parts = PlatformPartsOf(6, 5, size);
    ASSERT_EQ(parts.size(), std::size_t{6});
    const QPointF centres[] = {
        outline.topLeft(),     {outline.center().x(), outline.top()},    outline.topRight(),
        outline.bottomRight(), {outline.center().x(), outline.bottom()}, outline.bottomLeft()};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].number, static_cast<int>(i) + 1);
        EXPECT_TRUE(parts[i].support);
        EXPECT_EQ(parts[i].area.center(), centres[i]) << i;
        EXPECT_EQ(parts[i].highlighted, i == 4) << i;
    }
    // Five: the odd one on top, none marked for position 0.
    const std::vector<PlatformPart> five = PlatformPartsOf(5, 0, size);
    ASSERT_EQ(five.size(), std::size_t{5});
    EXPECT_EQ(five[2].area.center(), outline.topRight());
    EXPECT_EQ(five[4].area.center(), outline.bottomLeft());
    for (const PlatformPart &part : five)
        EXPECT_FALSE(part.highlighted);
    EXPECT_TRUE(PlatformPartsOf(0, 0, size).empty());
}

// The part to load is painted in the highlight colour, and only that one.
TEST(PlatformDrawingPaint, FillsTheMarkedQuarterAlone)
{
    PlatformDrawing drawing;
    drawing.resize(200, 150);
    drawing.setPositions(4);
    drawing.setPosition(2);
    const QImage image = drawing.grab().toImage();
    const QColor highlight = drawing.palette().color(QPalette::Highlight);
    const std::vector<PlatformPart> parts = PlatformPartsOf(4, 2, QSizeF(drawing.size()));
    for (const PlatformPart &part : parts) {
        // Off the centre, clear of the number.
        const QPoint probe = (part.area.topLeft() + QPointF(8, 8)).toPoint() * image.devicePixelRatio();
        EXPECT_EQ(image.pixelColor(probe) == highlight, part.number == 2) << part.number;
    }
}

} // namespace
