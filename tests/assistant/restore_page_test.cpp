// The Restore page against tarvik-sim through the real Connection: a backup's values written and
// read back into the controller's memory, a backup that cannot be used refused before anything is
// sent, a run cancelled while it waits for the controller, and a pulled adapter pausing the run.

#include "assistant/restore_page.h"
#include "page_bench.h"
#include "records/backup_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace tarvik;
using assistant::RestorePage;
using test::PageBench;

namespace {

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray BackupOf(const protocol::ScaleParameters &parameters)
{
    records::Backup backup;
    backup.time = QDateTime(QDate(2026, 12, 16), QTime(21, 3, 7), Qt::UTC);
    backup.port = QStringLiteral("/dev/ttyUSB0");
    backup.tool = QStringLiteral("tarvik-cli 1.4.0");
    backup.parameters = parameters;
    return records::BackupJson(backup);
}

struct ShownPage {
    ShownPage(PageBench &bench) : bench(bench), page(bench.workbench)
    {
        page.resize(1000, 520);
        page.show();
    }
    bool choose(const QByteArray &content)
    {
        const QString file = bench.path(QStringLiteral("backup.json"));
        if (!WriteFile(file, content))
            return false;
        test::Click(page, QStringLiteral("Choose a backup"));
        return test::ChooseInDialog(page, file) &&
               QTest::qWaitFor([&] { return test::Text(page, QStringLiteral("Backup file")) == file; }, 5000);
    }
    bool startAndFinish()
    {
        test::Click(page, QStringLiteral("Start"));
        return page.busy() && QTest::qWaitFor([&] { return !page.busy(); }, test::kRunDeadlineMs);
    }
    QString text(const char *name) { return test::Text(page, QLatin1String(name)); }
    QString progress()
    {
        return test::Named<QPlainTextEdit>(page, QStringLiteral("Progress"))->toPlainText();
    }
    PageBench &bench;
    RestorePage page;
};

struct WriteCase {
    const char *name;
    protocol::ScaleParameters backup;
    std::optional<std::pair<int, int>> given; // decimal point and ADC shift, given on the page
    const char *planned;                      // what the page says it will write
    friend void PrintTo(const WriteCase &c, std::ostream *out) { *out << c.name; }
};

class RestoreWrites : public testing::TestWithParam<WriteCase> {};

} // namespace

TEST_P(RestoreWrites, TheBackupsValuesAndReadsThemBack)
{
    const WriteCase &c = GetParam();
    PageBench bench;
    bench.connect();
    ShownPage shown(bench);
    ASSERT_TRUE(shown.choose(BackupOf(c.backup)));
    if (c.given) {
        test::Named<QCheckBox>(shown.page, QStringLiteral("Decimal point and ADC shift given"))
            ->setChecked(true);
        test::Named<QSpinBox>(shown.page, QStringLiteral("Decimal point"))->setValue(c.given->first);
        test::Named<QSpinBox>(shown.page, QStringLiteral("ADC shift"))->setValue(c.given->second);
    }
    EXPECT_EQ(shown.text("To be written"), QLatin1String(c.planned));
    EXPECT_TRUE(test::UserCommands(bench.simulator).empty()) << "nothing is sent before the start";

    ASSERT_TRUE(shown.startAndFinish());
    const sim::StoredParameters stored = bench.simulator.state()->controller.stored();
    EXPECT_EQ(stored.divisions, c.backup.divisions);
    EXPECT_EQ(stored.scaleDivision, c.backup.scaleDivision);
    EXPECT_EQ(stored.adcZero, c.backup.adcZero);
    EXPECT_EQ(stored.swing, c.backup.swing);
    EXPECT_EQ(stored.decimalPoint, c.given ? c.given->first : 0);
    EXPECT_EQ(stored.adcShift, c.given ? c.given->second : 1);
    EXPECT_EQ(test::UserCommands(bench.simulator),
              (std::vector<sim::ControllerCommand>{
                  sim::ControllerCommand::ReadParameters, sim::ControllerCommand::ParametersFrame,
                  sim::ControllerCommand::CalibrationFrame, sim::ControllerCommand::ReadParameters}));

    const QString outcome = shown.text("Outcome");
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("Restored."))) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(QStringLiteral("Before: 3000 divisions of 1 g, zero 8000, swing 15000.")))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(QStringLiteral("The controller holds the backup's values")))
        << outcome.toStdString();
    EXPECT_TRUE(shown.progress().contains(QStringLiteral("Verified: the controller holds what was written.")))
        << shown.progress().toStdString();
    const QString json = bench.workbench.lastRecordPath();
    ASSERT_FALSE(json.isEmpty()) << bench.workbench.lastRecordError().toStdString();
    EXPECT_TRUE(QFileInfo(json).isFile());
    EXPECT_EQ(shown.text("Restore record"), QStringLiteral("Record: %1").arg(json));
    EXPECT_EQ(bench.workbench.lastRecord()->command, QStringLiteral("restore"));
    EXPECT_EQ(bench.workbench.lastRecord()->verdict, QStringLiteral("pass"));
    EXPECT_TRUE(bench.workbench.controllerWritten());
    EXPECT_FALSE(bench.workbench.running());
    EXPECT_FALSE(shown.page.writing());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreWrites,
    testing::Values(
        WriteCase{"StartingValues",
                  {6000, 2, 7000, 12000},
                  std::nullopt,
                  "To be written: 6000 divisions of 2 g, decimal point 0 and ADC shift 1 (from the "
                  "usual values: a backup cannot hold them); then the calibration, zero "
                  "7000 and swing 12000."},
        WriteCase{"GivenOnThePage",
                  {600, 5, 65535, 1},
                  std::pair{2, 3},
                  "To be written: 600 divisions of 5 g, decimal point 2 and ADC shift 3 (from the "
                  "options: a backup cannot hold them); then the calibration, zero 65535 and swing 1."}),
    [](const testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });

namespace {

struct RefusedCase {
    const char *name;
    QByteArray backup;
    const char *where; // the label that says why
    const char *said;
    const char *accuracyClass = nullptr;
    friend void PrintTo(const RefusedCase &c, std::ostream *out) { *out << c.name; }
};

class RestoreRefuses : public testing::TestWithParam<RefusedCase> {};

} // namespace

TEST_P(RestoreRefuses, ABackupThatCannotBeUsedBeforeAnythingIsSent)
{
    const RefusedCase &c = GetParam();
    PageBench bench;
    bench.connect();
    ShownPage shown(bench);
    if (c.accuracyClass)
        test::Named<QComboBox>(shown.page, QStringLiteral("Accuracy class"))
            ->setCurrentText(QLatin1String(c.accuracyClass));
    ASSERT_TRUE(shown.choose(c.backup));
    EXPECT_TRUE(shown.text(c.where).contains(QLatin1String(c.said))) << shown.text(c.where).toStdString();
    QAbstractButton *start = test::Button(shown.page, QStringLiteral("Start"));
    EXPECT_FALSE(start->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_FALSE(shown.page.busy());
    // Polls have gone on meanwhile, and nothing else.
    const std::size_t before = bench.simulator.history().commands.size();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bench.simulator.history().commands.size() > before + 1; }, 5000));
    EXPECT_TRUE(test::UserCommands(bench.simulator).empty());
    EXPECT_EQ(bench.simulator.state()->controller.stored(), sim::StoredParameters{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreRefuses,
    testing::Values(
        RefusedCase{"NotJson", "{\"format\": ", "Backup", "not JSON"},
        RefusedCase{"AnotherFormat", BackupOf({3000, 1, 8000, 15000}).replace("backup 1", "backup 2"),
                    "Backup", "\"format\" is not"},
        RefusedCase{"SwingMissing", BackupOf({3000, 1, 8000, 15000}).replace("\"swing\"", "\"swung\""),
                    "Backup", "\"swing\" is missing"},
        RefusedCase{"DivisionsBeyondTheirField", BackupOf({3000, 1, 8000, 15000}).replace("3000", "70000"),
                    "Backup", "\"divisions\" must be a whole number from 0 to 65535"},
        RefusedCase{"ShiftOutOfRange",
                    BackupOf({3000, 1, 8000, 15000}).replace("\"swing\"", "\"adcShift\": 9, \"swing\""),
                    "Backup", "\"adcShift\" must be a whole number from 1 to 8"},
        RefusedCase{"DivisionsTheCheckRefuses", BackupOf({60001, 1, 8000, 15000}), "To be written",
                    "Refused:"},
        RefusedCase{"SwingOfZero", BackupOf({3000, 1, 8000, 0}), "To be written", "Refused:"},
        RefusedCase{"OutsideTheClass", BackupOf({12000, 1, 8000, 15000}), "To be written",
                    "class III allows 100 to 10000 divisions", "III"}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

TEST(RestorePage, CancelledWhileWaitingForTheControllerWritesNothing)
{
    PageBench bench;
    bench.connect();
    ShownPage shown(bench);
    ASSERT_TRUE(shown.choose(BackupOf({6000, 2, 7000, 12000})));
    bench.simulator.state()->fault.kind = sim::FaultKind::Silent;

    test::Click(shown.page, QStringLiteral("Start"));
    ASSERT_TRUE(shown.page.busy());
    EXPECT_TRUE(bench.workbench.running());
    EXPECT_FALSE(test::Button(shown.page, QStringLiteral("Choose a backup"))->isEnabled());
    // The run asks what the controller holds, and waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::UserCommands(bench.simulator).empty(); }, 5000));
    test::Click(shown.page, QStringLiteral("Cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.page.busy(); }, 5000));

    const QString outcome = shown.text("Outcome");
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("Cancelled"))) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(QStringLiteral("Nothing was written"))) << outcome.toStdString();
    EXPECT_EQ(test::UserCommands(bench.simulator),
              std::vector<sim::ControllerCommand>{sim::ControllerCommand::ReadParameters});
    EXPECT_EQ(bench.simulator.state()->controller.stored(), sim::StoredParameters{});
    EXPECT_FALSE(bench.workbench.controllerWritten());
    EXPECT_FALSE(bench.workbench.running());
    EXPECT_TRUE(test::Button(shown.page, QStringLiteral("Start"))->isEnabled());
}

TEST(RestorePage, APulledAdapterPausesTheRunUntilItIsBack)
{
    const QString link =
        QDir::temp().filePath(QStringLiteral("tarvik-restore-%1").arg(QCoreApplication::applicationPid()));
    sim::SimulatorOptions options = test::Quiet();
    options.linkPath = link.toStdString();
    PageBench bench(options);
    bench.connect(link);
    ShownPage shown(bench);
    ASSERT_TRUE(shown.choose(BackupOf({6000, 2, 7000, 12000})));
    bench.simulator.state()->fault.kind = sim::FaultKind::Silent;

    test::Click(shown.page, QStringLiteral("Start"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::UserCommands(bench.simulator).empty(); }, 5000));
    bench.simulator.hangUp();
    QLabel *banner = test::Named<QLabel>(shown.page, QStringLiteral("Paused"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 5000));
    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("Paused: the line was lost")))
        << banner->text().toStdString();
    EXPECT_TRUE(shown.page.busy());

    bench.simulator.state()->fault.kind = sim::FaultKind::None;
    bench.simulator.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.page.busy(); }, test::kRunDeadlineMs));
    EXPECT_FALSE(banner->isVisible());
    EXPECT_TRUE(shown.text("Outcome").startsWith(QStringLiteral("Restored.")))
        << shown.text("Outcome").toStdString();
    EXPECT_EQ(bench.simulator.state()->controller.stored().swing, 12000);
}
