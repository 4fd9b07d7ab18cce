// The As found page against tarvik-sim through the real Connection: what the controller holds,
// read exactly, and its backup written as tarvik-cli writes it, never through a planted link.

#include "assistant/as_found_page.h"
#include "page_bench.h"
#include "records/backup_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace tarvik;
using assistant::AsFoundPage;
using test::PageBench;

namespace {

sim::SimulatorOptions Storing(const sim::StoredParameters &stored, std::uint32_t counter)
{
    sim::SimulatorOptions options = test::Quiet();
    options.controller.stored = stored;
    options.controller.counter = counter;
    return options;
}

QByteArray Content(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct ShownPage {
    explicit ShownPage(assistant::Workbench &workbench) : page(workbench)
    {
        page.resize(1000, 520);
        page.show();
    }
    bool read()
    {
        test::Click(page, QStringLiteral("Read"));
        return QTest::qWaitFor([this] { return !page.busy(); }, test::kRunDeadlineMs);
    }
    bool saveBackup(const QString &file)
    {
        test::Click(page, QStringLiteral("Save a backup"));
        return test::ChooseInDialog(page, file);
    }
    QString message() { return test::Text(page, QStringLiteral("As found message")); }
    AsFoundPage page;
};

struct StoredCase {
    const char *name;
    sim::StoredParameters stored;
    std::uint32_t counter;
    friend void PrintTo(const StoredCase &c, std::ostream *out) { *out << c.name; }
};

class AsFoundReads : public testing::TestWithParam<StoredCase> {};

} // namespace

TEST_P(AsFoundReads, TheControllersStoredParametersAndCounterExactly)
{
    const StoredCase &c = GetParam();
    PageBench bench(Storing(c.stored, c.counter));
    bench.connect();
    ShownPage shown(bench.workbench);
    ASSERT_TRUE(shown.read());

    const std::optional<assistant::AsFound> &found = bench.workbench.asFound();
    ASSERT_TRUE(found) << shown.message().toStdString();
    EXPECT_EQ(found->parameters.divisions, c.stored.divisions);
    EXPECT_EQ(found->parameters.scaleDivision, c.stored.scaleDivision);
    EXPECT_EQ(found->parameters.adcZero, c.stored.adcZero);
    EXPECT_EQ(found->parameters.swing, c.stored.swing);
    EXPECT_EQ(found->counter, static_cast<std::int32_t>(c.counter));
    EXPECT_TRUE(found->backupPath.isEmpty());
    QWidget &page = shown.page;
    EXPECT_EQ(test::Text(page, QStringLiteral("Divisions")), QString::number(c.stored.divisions));
    EXPECT_EQ(test::Text(page, QStringLiteral("Scale division")),
              QStringLiteral("%1 g").arg(c.stored.scaleDivision));
    EXPECT_EQ(test::Text(page, QStringLiteral("ADC zero")), QString::number(c.stored.adcZero));
    EXPECT_EQ(test::Text(page, QStringLiteral("Swing")), QString::number(c.stored.swing));
    EXPECT_EQ(test::Text(page, QStringLiteral("Counter")), QString::number(c.counter));
    EXPECT_EQ(test::Text(page, QStringLiteral("Written so far")),
              QStringLiteral("Nothing has been written yet."));
    // A read asks and writes nothing.
    EXPECT_EQ(test::UserCommands(bench.simulator),
              (std::vector<sim::ControllerCommand>{sim::ControllerCommand::ReadParameters,
                                                   sim::ControllerCommand::ReadCounter}));
    EXPECT_FALSE(bench.workbench.running());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AsFoundReads,
    testing::Values(StoredCase{"Defaults", {}, 0},
                    // CR and LF inside the fixed fields are data, not the end of the reply.
                    StoredCase{"LineEndBytesInsideTheFields",
                               {0x0D0A, 0x0A0D, 0x0D0A, 0x0A0A},
                               13 * 4096 + 10 * 256 + 13},
                    StoredCase{"LargestValues", {60000, 20000, 65535, 65535}, 1048575}),
    [](const testing::TestParamInfo<StoredCase> &info) { return std::string(info.param.name); });

TEST(AsFoundBackup, HasTheBytesTarvikCliBackupWritesForTheSameController)
{
    PageBench bench(Storing({6000, 2, 7321, 14567}, 99));
    const QString cliFile = bench.path(QStringLiteral("cli.json"));
    {
        test::Cli cli(bench.simulator, {QStringLiteral("backup"), cliFile});
        ASSERT_EQ(cli.finish(), 0) << cli.error().toStdString();
    }
    bench.connect();
    ShownPage shown(bench.workbench);
    ASSERT_TRUE(shown.read());

    test::Click(shown.page, QStringLiteral("Save a backup"));
    QFileDialog *dialog = test::Shown<QFileDialog>(shown.page);
    ASSERT_TRUE(dialog);
    // Offered in the record folder, named as the records are.
    const QFileInfo offered(dialog->selectedFiles().value(0));
    EXPECT_EQ(offered.absolutePath(), QFileInfo(bench.workbench.recordFolder()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^backup_\\d{8}T\\d{6}Z\\.json$"))
                    .match(offered.fileName())
                    .hasMatch())
        << offered.fileName().toStdString();
    const QString ours = bench.path(QStringLiteral("assistant.json"));
    ASSERT_TRUE(test::ChooseInDialog(shown.page, ours));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.workbench.asFound()->backupPath == ours; }, 5000))
        << shown.message().toStdString();

    const QByteArray cliBytes = Content(cliFile);
    const QByteArray ourBytes = Content(ours);
    const records::Backup cliBackup = records::ParseBackup(cliBytes);
    const records::Backup ourBackup = records::ParseBackup(ourBytes);
    // The same bytes but for the time of the read and the program's name.
    ASSERT_EQ(records::BackupJson(cliBackup), cliBytes);
    records::Backup expected = cliBackup;
    expected.time = ourBackup.time;
    expected.tool = QStringLiteral("tarvik-assistant ") + cliBackup.tool.section(QLatin1Char(' '), 1);
    EXPECT_EQ(ourBytes, records::BackupJson(expected));
    EXPECT_EQ(ourBackup.parameters.divisions, 6000);
    EXPECT_EQ(ourBackup.parameters.swing, 14567);
    EXPECT_LE(std::abs(ourBackup.time.secsTo(QDateTime::currentDateTimeUtc())), 60);
}

struct LinkCase {
    const char *name;
    bool targetExists;
    friend void PrintTo(const LinkCase &c, std::ostream *out) { *out << c.name; }
};

class AsFoundBackupOverLink : public testing::TestWithParam<LinkCase> {};

TEST_P(AsFoundBackupOverLink, ReplacesThePlantedLinkAndLeavesWhatItPointsTo)
{
    PageBench bench(Storing({3000, 1, 8000, 15000}, 5));
    bench.connect();
    ShownPage shown(bench.workbench);
    ASSERT_TRUE(shown.read());
    const QString target = bench.path(QStringLiteral("someone-elses.json"));
    if (GetParam().targetExists) {
        ASSERT_TRUE(WriteFile(target, "not yours\n"));
    }
    const QString chosen = bench.path(QStringLiteral("backup.json"));
    ASSERT_TRUE(QFile::link(target, chosen));

    ASSERT_TRUE(shown.saveBackup(chosen));
    // Something stands there: the page asks before it replaces it.
    ASSERT_TRUE(test::Answer(shown.page, QMessageBox::Yes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.workbench.asFound()->backupPath == chosen; }, 5000))
        << shown.message().toStdString();

    const QFileInfo written(chosen);
    EXPECT_FALSE(written.isSymLink());
    EXPECT_TRUE(written.isFile());
    EXPECT_EQ(records::ParseBackup(Content(chosen)).parameters.adcZero, 8000);
    if (GetParam().targetExists) {
        EXPECT_EQ(Content(target), QByteArray("not yours\n"));
    } else {
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AsFoundBackupOverLink,
                         testing::Values(LinkCase{"ToAFile", true}, LinkCase{"Dangling", false}),
                         [](const testing::TestParamInfo<LinkCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(AsFoundBackup, AnsweredNoLeavesTheFileThereAsItWas)
{
    PageBench bench;
    bench.connect();
    ShownPage shown(bench.workbench);
    ASSERT_TRUE(shown.read());
    const QString chosen = bench.path(QStringLiteral("kept.json"));
    ASSERT_TRUE(WriteFile(chosen, "an older backup\n"));

    ASSERT_TRUE(shown.saveBackup(chosen));
    ASSERT_TRUE(test::Answer(shown.page, QMessageBox::No));
    QCoreApplication::processEvents();
    EXPECT_EQ(Content(chosen), QByteArray("an older backup\n"));
    EXPECT_TRUE(bench.workbench.asFound()->backupPath.isEmpty());
}

TEST(AsFoundBackup, RefusesANamedPipeWithoutOpeningIt)
{
    PageBench bench;
    bench.connect();
    ShownPage shown(bench.workbench);
    ASSERT_TRUE(shown.read());
    const QString pipe = bench.path(QStringLiteral("pipe.json"));
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);

    ASSERT_TRUE(shown.saveBackup(pipe));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.message().contains(QStringLiteral("named pipe")); }, 5000))
        << shown.message().toStdString();
    struct stat status {};
    ASSERT_EQ(lstat(pipe.toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_TRUE(bench.workbench.asFound()->backupPath.isEmpty());
}

TEST(AsFoundPage, ReadAfterARunWroteKeepsTheValuesFoundBefore)
{
    PageBench bench(Storing({3000, 1, 8000, 15000}, 1));
    bench.connect();
    ShownPage shown(bench.workbench);
    ASSERT_TRUE(shown.read());
    bench.simulator.state()->controller.setStored({600, 5, 9000, 12000});
    bench.workbench.noteControllerWritten();
    EXPECT_EQ(test::Text(shown.page, QStringLiteral("Written so far")),
              QStringLiteral("A run has written into the controller since the assistant started."));

    ASSERT_TRUE(shown.read());
    EXPECT_EQ(test::Text(shown.page, QStringLiteral("Divisions")), QStringLiteral("600"));
    EXPECT_TRUE(
        test::Text(shown.page, QStringLiteral("Values shown")).contains(QStringLiteral("after a run wrote")));
    ASSERT_TRUE(bench.workbench.asFound());
    EXPECT_EQ(bench.workbench.asFound()->parameters.divisions, 3000);
    EXPECT_EQ(bench.workbench.asFound()->parameters.swing, 15000);
}

TEST(AsFoundPage, ACancelledReadLeavesNoAsFound)
{
    PageBench bench;
    bench.connect();
    bench.simulator.state()->fault.kind = sim::FaultKind::Silent;
    ShownPage shown(bench.workbench);
    test::Click(shown.page, QStringLiteral("Read"));
    ASSERT_TRUE(shown.page.busy());
    EXPECT_TRUE(bench.workbench.running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::UserCommands(bench.simulator).empty(); }, 5000));
    test::Click(shown.page, QStringLiteral("Cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.page.busy(); }, 5000));
    EXPECT_FALSE(bench.workbench.asFound());
    EXPECT_FALSE(bench.workbench.running());
    EXPECT_TRUE(shown.message().contains(QStringLiteral("cancelled"))) << shown.message().toStdString();
    EXPECT_FALSE(test::Button(shown.page, QStringLiteral("Save a backup"))->isEnabled());
}

TEST(AsFoundPage, ReadsNothingBeforeTheControllerIsConnected)
{
    PageBench bench;
    ShownPage shown(bench.workbench);
    EXPECT_FALSE(test::Button(shown.page, QStringLiteral("Read"))->isEnabled());
    EXPECT_FALSE(test::Button(shown.page, QStringLiteral("Save a backup"))->isEnabled());
    bench.connect();
    EXPECT_TRUE(test::Button(shown.page, QStringLiteral("Read"))->isEnabled());
}
