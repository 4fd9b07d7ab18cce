// The one-page report: the numbers of the JSON record on the page as a reader's tools extract
// them (pdftotext), the fonts embedded, and long records fitted to one page.

#include "records/calibration_record.h"
#include "report/report_pdf.h"
#include "report_samples.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::records;

namespace {

// What a reader's tools get from the page: its text, and its page count.
struct PageText {
    QString text;
    int pages = 0;
};

PageText Render(const CalibrationRecord &record, const QTemporaryDir &dir)
{
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const RenderedReport rendered = report::RenderReportPdf(record);
    EXPECT_EQ(rendered.error, QString());
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly) || file.write(rendered.pdf) != rendered.pdf.size()) {
        ADD_FAILURE() << "cannot write " << pdf.toStdString();
        return {};
    }
    file.close();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext (poppler-utils, scripts/setup) failed: "
                      << pdftotext.errorString().toStdString();
        return {};
    }
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    return {text, static_cast<int>(text.count(QLatin1Char('\f')))};
}

// A number of the JSON as the page writes it: at most two decimals.
QString Shown(const QJsonValue &value)
{
    QString text = QString::number(value.toDouble(), 'f', 2);
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text;
}

// Every number and name of the JSON record, as its members name them, found on the page.
void ExpectOnPage(const QJsonObject &json, const QString &page)
{
    QStringList expected;
    for (const char *key :
         {"scale_id", "weights_id", "technician", "port", "tool", "digest", "class", "stage"})
        expected.append(json.value(QLatin1String(key)).toString());
    expected.append(json.value("verdict").toString().toUpper());
    for (const char *parameters : {"as_found", "as_left"}) {
        for (const QJsonValue value : json.value(QLatin1String(parameters)).toObject())
            expected.append(Shown(value));
    }
    expected.append(Shown(json.value("zero")));
    expected.append(Shown(json.value("swing")));
    for (const QJsonValue reading : json.value("readings").toArray()) {
        expected.append(reading.toObject().value("step").toString());
        expected.append(Shown(reading.toObject().value("value")));
        expected.append(reading.toObject().value("time").toString().mid(11, 12)); // 10:02:00.007
    }
    for (const QJsonValue row : json.value("table").toArray()) {
        for (const char *key : {"load_g", "indication_g", "error_g", "error_e", "limit_e"})
            expected.append(Shown(row.toObject().value(QLatin1String(key))));
    }
    for (const QJsonValue outcome : json.value("outcomes").toArray())
        expected.append(outcome.toObject().value("detail").toString());
    for (const QString &item : expected)
        EXPECT_TRUE(page.contains(item)) << "not on the page: " << item.toStdString();
}

TEST(ReportPdf, ThePageHoldsTheNumbersOfTheJson)
{
    QTemporaryDir dir;
    const CalibrationRecord record = Sample(12, 6);
    const PageText page = Render(record, dir);
    EXPECT_EQ(page.pages, 1);
    ExpectOnPage(QJsonDocument::fromJson(RecordJson(record)).object(), page.text);
    EXPECT_TRUE(page.text.contains(QStringLiteral("it is not a signature")));
    EXPECT_FALSE(page.text.contains(QStringLiteral("not shown")));
}

TEST(ReportPdf, ItsFontsTravelInside)
{
    QTemporaryDir dir;
    Render(Sample(3, 2), dir);
    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {dir.filePath(QStringLiteral("report.pdf"))});
    ASSERT_TRUE(pdffonts.waitForFinished(30000));
    const QStringList lines =
        QString::fromUtf8(pdffonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 2) << "no fonts listed";
    for (const QString &line : lines.mid(2)) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("DejaVuSans"))) << line.toStdString();
        EXPECT_EQ(line.simplified().split(QLatin1Char(' ')).value(4), QStringLiteral("yes"))
            << "not embedded: " << line.toStdString();
    }
}

// A record longer than the page at the largest type: first smaller type, then rows left out, but
// never a failing row, and always one page.
TEST(ReportPdf, LongRecordsFitOnePage)
{
    struct Case {
        int rows;
        int readings;
        bool allShown;
    };
    const Case cases[] = {{30, 12, true}, {120, 10, false}, {20, 150, false}, {400, 400, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.readings << " readings");
        QTemporaryDir dir;
        const CalibrationRecord record = Sample(c.rows, c.readings);
        const PageText page = Render(record, dir);
        EXPECT_EQ(page.pages, 1);
        if (c.allShown) {
            ExpectOnPage(QJsonDocument::fromJson(RecordJson(record)).object(), page.text);
            continue;
        }
        EXPECT_TRUE(page.text.contains(QStringLiteral("the JSON record holds them all")));
        EXPECT_TRUE(page.text.contains(record.verdict.toUpper()));
        for (const VerificationRow &row : record.table) {
            if (!row.pass) {
                EXPECT_TRUE(page.text.contains(QString::number(row.indication)))
                    << "failing row " << row.load;
            }
        }
        EXPECT_TRUE(page.text.contains(record.readings.front().step));
        EXPECT_TRUE(page.text.contains(record.readings.back().step));
        EXPECT_TRUE(page.text.contains(RecordDigest(record)));
    }
}

// The page is rendered whole in memory; where it goes is the command line's (its tests write it).
TEST(ReportPdf, IsRenderedInMemoryAsACompletePdf)
{
    const RenderedReport rendered = report::RenderReportPdf(Sample(1, 1));
    EXPECT_EQ(rendered.error, QString());
    EXPECT_TRUE(rendered.pdf.startsWith("%PDF-"));
    EXPECT_TRUE(rendered.pdf.trimmed().endsWith("%%EOF"));
}

} // namespace
