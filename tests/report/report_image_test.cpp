// The preview image is the PDF's page: poppler's rasterization of the PDF and the image agree pixel
// by pixel, to anti-aliasing, for records of every length (so both were fitted alike), while the
// page of a record one row longer does not; and the page painter keeps to its painter and its
// resolution.

#include "records/calibration_record.h"
#include "report/report_image.h"
#include "report/report_page.h"
#include "report/report_pdf.h"
#include "report_samples.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

using namespace tarvik;
using namespace tarvik::records;

namespace {

// A preview's resolution, fine enough for both rasterizers to draw 6-point type legibly.
constexpr double kResolution = 150;

// The record's PDF as pdftoppm rasterizes it at that resolution; a null image when it cannot.
QImage Rasterized(const CalibrationRecord &record, double dotsPerInch)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const RenderedReport rendered = report::RenderReportPdf(record);
    EXPECT_EQ(rendered.error, QString());
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly) || file.write(rendered.pdf) != rendered.pdf.size()) {
        ADD_FAILURE() << "cannot write " << pdf.toStdString();
        return {};
    }
    file.close();
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-png"),
                    QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    if (!pdftoppm.waitForFinished(30000) || pdftoppm.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm (poppler-utils, scripts/setup) failed: "
                      << pdftoppm.errorString().toStdString()
                      << pdftoppm.readAllStandardError().toStdString();
        return {};
    }
    return QImage(dir.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
}

// The ink of each pixel and colour channel, 0 (white) to 1 (full), averaged with its neighbours:
// the two rasterizers' anti-aliasing differs there.
struct Ink {
    int width = 0;
    int height = 0;
    std::vector<float> values; // three channels a pixel, row by row

    explicit Ink(const QImage &image) : width(image.width()), height(image.height())
    {
        std::vector<float> raw(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
        for (int y = 0; y < height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                float *at = &raw[index(x, y)];
                at[0] = static_cast<float>(255 - qRed(line[x])) / 255;
                at[1] = static_cast<float>(255 - qGreen(line[x])) / 255;
                at[2] = static_cast<float>(255 - qBlue(line[x])) / 255;
            }
        }
        // A box of 3 x 3 pixels, one direction after the other.
        std::vector<float> across(raw.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    across[index(x, y) + k] = (raw[index(std::max(x - 1, 0), y) + k] + raw[index(x, y) + k] +
                                               raw[index(std::min(x + 1, width - 1), y) + k]) /
                                              3;
        values.resize(raw.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    values[index(x, y) + k] =
                        (across[index(x, std::max(y - 1, 0)) + k] + across[index(x, y) + k] +
                         across[index(x, std::min(y + 1, height - 1)) + k]) /
                        3;
    }

    std::size_t index(int x, int y) const
    {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
               3;
    }

    // How far this pixel's channel is from the nearest match among the other's pixels around it.
    float distance(const Ink &other, int x, int y, int channel) const
    {
        const float own = values[index(x, y) + channel];
        float nearest = 1;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                nearest =
                    std::min(nearest, std::abs(own - other.values[other.index(x + dx, y + dy) + channel]));
        return nearest;
    }
};

// Of the pixels either image inks, the share where the two differ: where a pixel of one finds no
// pixel of the other, at its place or one beside it, within `kApart`. One pixel of leeway, since
// the two rasterizers may place a baseline up to a pixel apart; 1 when their sizes differ.
double DifferingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    constexpr float kInked = 0.1F; // less is paper
    constexpr float kApart = 0.3F; // one page rasterized by both stays within 0.17
    const Ink first(a);
    const Ink second(b);
    std::size_t inked = 0;
    std::size_t differing = 0;
    for (int y = 1; y + 1 < first.height; ++y) {
        for (int x = 1; x + 1 < first.width; ++x) {
            float most = 0;
            float apart = 0;
            for (int k = 0; k < 3; ++k) {
                most = std::max(
                    {most, first.values[first.index(x, y) + k], second.values[second.index(x, y) + k]});
                apart = std::max({apart, first.distance(second, x, y, k), second.distance(first, x, y, k)});
            }
            if (most > kInked) {
                ++inked;
                differing += apart > kApart ? 1 : 0;
            }
        }
    }
    return inked == 0 ? 0 : static_cast<double>(differing) / static_cast<double>(inked);
}

// Where the pages are drawn alike, under this share of their inked pixels differs (none on this
// machine); with one table row left out 0.3 per cent differs, with lines moved by a point or by a
// line ten per cent and more.
constexpr double kAlike = 0.0005;
constexpr double kMoved = 0.02;

CalibrationRecord WithMessage()
{
    CalibrationRecord record = Sample(5, 3);
    record.verdict = QStringLiteral("interrupted");
    record.message = QStringLiteral("The controller stopped answering after the third load; the scale was "
                                    "left in weight mode with the parameters as found, and the run ended "
                                    "there. Nothing was written to the controller.");
    record.outcomes.push_back({QStringLiteral("eccentricity"),
                               QStringLiteral("not tested: the run ended before the loads were placed off "
                                              "centre, at the four corners of the load receptor, as the "
                                              "class asks for this maximum capacity"),
                               false});
    return record;
}

// Each record at full type, fitted by smaller type, and fitted by leaving rows out.
TEST(ReportImage, IsThePdfsPageAsPopplerRasterizesIt)
{
    struct Case {
        const char *name;
        CalibrationRecord record;
    };
    const Case cases[] = {{"short", Sample(12, 6)},
                          {"a wrapped message and detail", WithMessage()},
                          {"smaller type", Sample(30, 12)},
                          {"verification rows left out", Sample(120, 10)},
                          {"readings left out", Sample(20, 150)},
                          {"both left out", Sample(400, 400)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = report::RenderReportImage(c.record, kResolution);
        const QImage pdf = Rasterized(c.record, kResolution);
        ASSERT_FALSE(pdf.isNull());
        EXPECT_EQ(image.size(), pdf.size());
        EXPECT_LT(DifferingShare(image, pdf), kAlike);
    }
}

// The measure above sees a page drawn otherwise: one verification row more moves every table
// below it down by a line.
TEST(ReportImage, ThePageOfAnotherRecordDoesNotPass)
{
    const QImage image = report::RenderReportImage(Sample(12, 6), kResolution);
    const QImage longer = Rasterized(Sample(13, 6), kResolution);
    ASSERT_FALSE(longer.isNull());
    EXPECT_GT(DifferingShare(image, longer), kMoved);
}

TEST(ReportImage, HasTheResolutionAskedForWithinItsRange)
{
    struct Case {
        double dotsPerInch;
        QSize size; // none: no image
    };
    const Case cases[] = {{72, {595, 842}},
                          {10, {83, 117}},
                          {96, {794, 1123}},
                          {9.9, {}},
                          {600.5, {}},
                          {0, {}},
                          {-72, {}},
                          {std::numeric_limits<double>::quiet_NaN(), {}},
                          {std::numeric_limits<double>::infinity(), {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dotsPerInch << " dots per inch");
        const QImage image = report::RenderReportImage(Sample(3, 2), c.dotsPerInch);
        ASSERT_EQ(image.isNull(), c.size.isEmpty());
        if (image.isNull())
            continue;
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)) << "the paper is white";
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, c.dotsPerInch, 0.05);
        EXPECT_NEAR(image.dotsPerMeterY() * 0.0254, c.dotsPerInch, 0.05);
    }
}

// Painted by a caller on its own image, moved by its painter and starting from its red pen and
// blue brush: the same pixels as the preview's, where the painter put the page.
TEST(ReportImage, ThePagePainterFollowsThePaintersTransformNotItsPen)
{
    const CalibrationRecord record = Sample(12, 6);
    const QImage preview = report::RenderReportImage(record, report::kPageResolution);
    const QPoint offset(20, 30);
    QImage canvas(preview.size() + QSize(40, 60), QImage::Format_RGB32);
    canvas.setDotsPerMeterX(preview.dotsPerMeterX());
    canvas.setDotsPerMeterY(preview.dotsPerMeterY());
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::red);
    painter.setBrush(Qt::blue);
    painter.translate(offset);
    ASSERT_TRUE(report::PaintReportPage(painter, record));
    painter.end();
    EXPECT_TRUE(canvas.copy(QRect(offset, preview.size())) == preview);
}

// At another resolution the type would be measured for other dots than the page's: refused, and
// nothing is painted.
TEST(ReportImage, ThePagePainterRefusesADeviceAtAnotherResolution)
{
    QImage screen(794, 1123, QImage::Format_RGB32);
    screen.setDotsPerMeterX(3780); // 96 dots per inch
    screen.setDotsPerMeterY(3780);
    screen.fill(Qt::white);
    const QImage blank = screen.copy();
    QPainter painter(&screen);
    EXPECT_FALSE(report::PaintReportPage(painter, Sample(3, 2)));
    painter.end();
    EXPECT_EQ(screen, blank);
}

} // namespace
