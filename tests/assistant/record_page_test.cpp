// The Record page: the last run's report previewed as the PDF draws it, with the files the run
// wrote; a copy saved; the record folder changed and opened; a record opened from its file, and a
// damaged or edited one refused.

#include "assistant/record_page.h"
#include "assistant/report_preview.h"
#include "assistant/restore_page.h"
#include "page_bench.h"
#include "records/backup_file.h"
#include "report/report_image.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QUrl>

using namespace tarvik;
using assistant::RecordPage;
using test::PageBench;

namespace {

// A file that cannot be opened reads as empty here, so the checks compare with content that is
// never empty.
QByteArray Content(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure too. The file is closed on return, so a page can open it right
// after.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every value is fixed, so two calls give equal records with equal JSON. A test that changes one
// field of a second record knows that this field is the whole difference.
records::CalibrationRecord SampleRecord()
{
    records::CalibrationRecord record;
    record.command = QStringLiteral("restore");
    record.tool = QStringLiteral("tarvik-assistant 1.4.0");
    record.started = QDateTime(QDate(2026, 12, 17), QTime(10, 1, 2), Qt::UTC);
    record.finished = record.started.addSecs(3);
    record.port = QStringLiteral("/dev/ttyUSB0");
    record.scaleId = QStringLiteral("SN 4711");
    record.asFound = protocol::ScaleParameters{3000, 1, 8000, 15000};
    record.asLeft = protocol::ScaleParameters{6000, 2, 7000, 12000};
    record.zero = 7000;
    record.swing = 12000;
    record.outcomes = {
        {QStringLiteral("restore"), QStringLiteral("from backup.json"), true},
        {QStringLiteral("read-back"), QStringLiteral("the controller holds what was written"), true}};
    record.verdict = QStringLiteral("pass");
    return record;
}

// The page is given a size and shown, so that its preview has a laid-out view to scale the image
// to. Declare it after the bench: it is then destroyed first, while the workbench it was built on
// still exists.
struct ShownPage {
    explicit ShownPage(assistant::Workbench &workbench) : page(workbench)
    {
        page.resize(1000, 520);
        page.show();
    }
    QString message() { return test::Text(page, QStringLiteral("Record message")); }
    // The result tells about the dialog, not about what the page then does with the path. The
    // tests wait for that effect separately.
    bool choose(const QString &button, const QString &path)
    {
        test::Click(page, button);
        return test::ChooseInDialog(page, path);
    }
    RecordPage page;
};

// Where QDesktopServices was asked to go.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt calls the slot by its name, so "open" must match the slot below and the class needs
    // Q_OBJECT. While the catcher lives, file URLs come here and no file manager is started.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is set for the whole process, so it is taken back before later tests can run
    // into an object that is gone.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

TEST(RecordPage, PreviewsTheLastRunsReportAsThePdfDrawsItWithTheFilesItWrote)
{
    PageBench bench;
    bench.connect();
    ShownPage shown(bench.workbench);
    // Before any run there is nothing to preview and nothing to copy, which gives the later checks
    // a known start.
    EXPECT_TRUE(shown.page.preview().image().isNull());
    EXPECT_FALSE(test::Button(shown.page, QStringLiteral("Save a copy"))->isEnabled());

    // A real run ends: a restore of another calibration.
    const QString backupFile = bench.path(QStringLiteral("backup.json"));
    records::Backup backup;
    backup.time = QDateTime::currentDateTimeUtc();
    backup.parameters = {6000, 2, 7000, 12000};
    ASSERT_TRUE(WriteFile(backupFile, records::BackupJson(backup)));
    // The restore runs on another page. What joins it to the record page is the shared workbench,
    // so the preview has to follow from the workbench's last record.
    assistant::RestorePage restore(bench.workbench);
    restore.show();
    test::Click(restore, QStringLiteral("Choose a backup"));
    ASSERT_TRUE(test::ChooseInDialog(restore, backupFile));
    test::Click(restore, QStringLiteral("Start"));
    // The run goes on after the click, so the event loop must keep turning until the workbench
    // holds a record.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bench.workbench.lastRecord().has_value(); }, test::kRunDeadlineMs));

    const records::CalibrationRecord &record = *bench.workbench.lastRecord();
    ASSERT_TRUE(shown.page.shownRecord());
    // Records are compared through their JSON, the form in which they are saved, here and in the
    // tests below.
    EXPECT_EQ(records::RecordJson(*shown.page.shownRecord()), records::RecordJson(record));
    const QImage &image = shown.page.preview().image();
    ASSERT_FALSE(image.isNull());
    // The preview must equal a fresh rendering pixel for pixel, so both have to use the page's own
    // resolution.
    EXPECT_EQ(image, report::RenderReportImage(record, RecordPage::kPreviewResolution));
    // On screen it is as wide as the view, and as tall as the page in that proportion.
    const QPixmap pixmap = shown.page.preview().page().pixmap();
    // The size is taken in device-independent pixels. On a screen with a scale of 2 the pixmap
    // itself is twice as wide as the view, and comparing raw pixels would fail.
    const QSize onScreen = pixmap.deviceIndependentSize().toSize();
    EXPECT_EQ(onScreen.width(), shown.page.preview().viewport()->width());
    // The height follows from the width by the image's proportion; two pixels of difference are
    // allowed for rounding.
    EXPECT_NEAR(onScreen.height(), onScreen.width() * image.height() / double(image.width()), 2);

    const QString json = bench.workbench.lastRecordPath();
    ASSERT_FALSE(json.isEmpty()) << bench.workbench.lastRecordError().toStdString();
    EXPECT_EQ(QFileInfo(json).absolutePath(), QFileInfo(bench.workbench.recordFolder()).absoluteFilePath());
    // Cutting four characters leaves the dot, so "x.json" becomes "x." and then "x.pdf". The
    // report is expected beside the record under the same base name.
    const QString pdf = json.chopped(4) + QStringLiteral("pdf");
    EXPECT_EQ(Content(json), records::RecordJson(record));
    EXPECT_TRUE(Content(pdf).startsWith("%PDF"));
    const QString files = test::Text(shown.page, QStringLiteral("Record files"));
    EXPECT_TRUE(files.contains(json)) << files.toStdString();
    EXPECT_TRUE(files.contains(pdf)) << files.toStdString();
}

TEST(RecordPage, SavesACopyOfTheRecordAndItsReportIntoTheChosenFolder)
{
    PageBench bench;
    ShownPage shown(bench.workbench);
    const records::CalibrationRecord record = SampleRecord();
    // The record is set directly, with no path and an error, as after a run whose record could not
    // be saved. The page must show the error and still be able to save a copy.
    bench.workbench.setLastRecord(record, QString(), QStringLiteral("the disk is full"));
    EXPECT_TRUE(
        test::Text(shown.page, QStringLiteral("Record files")).contains(QStringLiteral("the disk is full")));

    const QString copies = bench.path(QStringLiteral("copies"));
    ASSERT_TRUE(QDir().mkpath(copies));
    ASSERT_TRUE(shown.choose(QStringLiteral("Save a copy"), copies));
    const QString json = QDir(copies).filePath(records::RecordBaseName(record) + QStringLiteral(".json"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(json); }, 5000))
        << shown.message().toStdString();
    EXPECT_EQ(Content(json), records::RecordJson(record));
    // The report gets no wait of its own, so it must be in place by the time the JSON file
    // appears.
    EXPECT_TRUE(Content(json.chopped(4) + QStringLiteral("pdf")).startsWith("%PDF"));
    EXPECT_TRUE(shown.message().contains(json)) << shown.message().toStdString();

    // A second copy takes the next free names and leaves the first as it was.
    ASSERT_TRUE(shown.choose(QStringLiteral("Save a copy"), copies));
    // The number goes before the extension: where base.json is taken, the next copy is
    // base-2.json.
    const QString second = QDir(copies).filePath(records::RecordBaseName(record) + QStringLiteral("-2.json"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(second); }, 5000))
        << shown.message().toStdString();
    EXPECT_EQ(Content(json), records::RecordJson(record));
}

TEST(RecordPage, OpensARecordSavedBeforeAndPreviewsIt)
{
    PageBench bench;
    ShownPage shown(bench.workbench);
    records::CalibrationRecord saved = SampleRecord();
    // A refused run's record, with its message, must open just like one that passed.
    saved.verdict = QStringLiteral("refused");
    saved.message = QStringLiteral("divisions above 60000");
    const QString file = bench.path(QStringLiteral("old.json"));
    ASSERT_TRUE(WriteFile(file, records::RecordJson(saved)));

    ASSERT_TRUE(shown.choose(QStringLiteral("Open a record"), file));
    // No run came before, so the page shows no record until the file is opened, and the first
    // value to appear must come from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.page.shownRecord().has_value(); }, 5000))
        << shown.message().toStdString();
    EXPECT_EQ(records::RecordJson(*shown.page.shownRecord()), records::RecordJson(saved));
    EXPECT_EQ(shown.page.preview().image(), report::RenderReportImage(saved, RecordPage::kPreviewResolution));
    EXPECT_TRUE(test::Text(shown.page, QStringLiteral("Record shown")).contains(file));
    EXPECT_FALSE(bench.workbench.lastRecord()) << "an opened record is no run's";
}

struct DamageCase {
    const char *name;
    // The function gets its own copy of the JSON and may change it in place before handing it
    // back.
    std::function<QByteArray(QByteArray)> damage;
    const char *said; // in the refusal
    // GoogleTest finds this function through the argument's type and prints the case's name in its
    // output, where it would otherwise print the raw bytes of the struct.
    friend void PrintTo(const DamageCase &c, std::ostream *out) { *out << c.name; }
};

class RecordPageRefuses : public testing::TestWithParam<DamageCase> {};

TEST_P(RecordPageRefuses, ADamagedOrEditedRecordAndKeepsTheOneShown)
{
    PageBench bench;
    ShownPage shown(bench.workbench);
    const records::CalibrationRecord last = SampleRecord();
    // A good record is shown first, so that a refusal has something to keep.
    bench.workbench.setLastRecord(last, QString());
    const QImage before = shown.page.preview().image();
    ASSERT_FALSE(before.isNull());

    records::CalibrationRecord other = SampleRecord();
    // The verdict differs from the shown record's. If the damaged file were opened after all, both
    // the JSON and the image below would change.
    other.verdict = QStringLiteral("fail");
    const QString file = bench.path(QStringLiteral("edited.json"));
    ASSERT_TRUE(WriteFile(file, GetParam().damage(records::RecordJson(other))));
    ASSERT_TRUE(shown.choose(QStringLiteral("Open a record"), file));
    // A refusal leaves the record and the preview as they are, so the message is the one sign that
    // the attempt is over. Checking earlier would pass before the file had been judged.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown.message().contains(QStringLiteral("was not opened")); }, 5000))
        << shown.message().toStdString();
    EXPECT_TRUE(shown.message().contains(QLatin1String(GetParam().said))) << shown.message().toStdString();
    EXPECT_EQ(records::RecordJson(*shown.page.shownRecord()), records::RecordJson(last));
    EXPECT_EQ(shown.page.preview().image(), before);
}

// The replacements look for the exact text that RecordJson writes, down to the space after the
// colon. If that layout changes, they find nothing and the file stays undamaged, so these cases
// must change with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordPageRefuses,
    testing::Values(DamageCase{"VerdictEdited",
                               [](QByteArray json) {
                                   return json.replace("\"verdict\": \"fail\"", "\"verdict\": \"pass\"");
                               },
                               "digest does not"},
                    DamageCase{"DigestRemoved",
                               [](QByteArray json) {
                                   const qsizetype at = json.indexOf("\"digest\"");
                                   const qsizetype end = json.indexOf('\n', at);
                                   // The cut runs from the key to the end of its line, newline
                                   // included, hence the + 1: with the key at 10 and the newline
                                   // at 90, 81 bytes go.
                                   return json.remove(at, end - at + 1);
                               },
                               "no digest"},
                    DamageCase{"NameGivenTwice",
                               [](QByteArray json) {
                                   // The text becomes "verdict": "pass", "verdict": "fail". A
                                   // reader that silently kept one of the two could show a verdict
                                   // other than the one that was signed off by the digest, so the
                                   // repeated name itself must be refused.
                                   return json.replace("\"verdict\":", "\"verdict\": \"pass\", \"verdict\":");
                               },
                               "given twice"},
                    DamageCase{"CutShort", [](QByteArray json) { return json.left(json.size() / 2); },
                               "record"}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

TEST(RecordPage, ChangedFolderTakesTheNextRunsRecordAndOpensInTheFileManager)
{
    PageBench bench;
    bench.connect();
    ShownPage shown(bench.workbench);
    const QString folder = bench.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shown.choose(QStringLiteral("Change folder"), folder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.workbench.recordFolder() == folder; }, 5000))
        << shown.message().toStdString();
    EXPECT_TRUE(test::Text(shown.page, QStringLiteral("Record folder")).contains(folder));

    // The catcher must exist before the click, or the request would go to the desktop's own file
    // manager.
    UrlCatcher catcher;
    test::Click(shown.page, QStringLiteral("Open folder"));
    // Comparing the whole list also checks that the folder was asked for exactly once.
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

    // The next run's record goes there.
    const QString backupFile = bench.path(QStringLiteral("backup.json"));
    records::Backup backup;
    backup.parameters = {3000, 1, 8000, 15000};
    ASSERT_TRUE(WriteFile(backupFile, records::BackupJson(backup)));
    assistant::RestorePage restore(bench.workbench);
    restore.show();
    test::Click(restore, QStringLiteral("Choose a backup"));
    ASSERT_TRUE(test::ChooseInDialog(restore, backupFile));
    test::Click(restore, QStringLiteral("Start"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bench.workbench.lastRecord().has_value(); }, test::kRunDeadlineMs));
    // absolutePath() gives the folder that holds the record, while absoluteFilePath() gives the
    // chosen folder itself, so both sides name the same folder.
    EXPECT_EQ(QFileInfo(bench.workbench.lastRecordPath()).absolutePath(),
              QFileInfo(folder).absoluteFilePath());
}

#include "record_page_test.moc"
