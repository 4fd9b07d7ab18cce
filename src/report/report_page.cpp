#include "report/report_page.h"

#include "report/report_table.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace tarvik::report {

using records::CalibrationRecord;

namespace {

// Points: the page is laid out at 72 dots per inch, on A4 (595 x 842).
constexpr double kPageWidth = 595;
constexpr double kPageHeight = 842;
constexpr double kMargin = 40;
constexpr double kWidth = kPageWidth - 2 * kMargin;
constexpr double kFooterHeight = 34;
constexpr double kLargestType = 9;
constexpr double kSmallestType = 6;

// 2, 0.5, -1.33: at most two decimals, no trailing zeros, as a reader writes them.
QString Number(double value)
{
    QString text = QLocale::c().toString(value, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString TimeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                          : QStringLiteral("-");
}

QString OrDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QColor VerdictColour(const QString &verdict)
{
    if (verdict == QStringLiteral("pass"))
        return {0, 120, 40};
    if (verdict == QStringLiteral("fail"))
        return {180, 0, 0};
    return {160, 90, 0};
}

QString PassText(bool pass)
{
    return pass ? QStringLiteral("pass") : QStringLiteral("FAIL");
}

ReportTable ParametersTable(const CalibrationRecord &record)
{
    ReportTable table{QStringLiteral("Controller parameters"),
                      {{QString(), 1.1},
                       {QStringLiteral("divisions n"), 1.1, true},
                       {QStringLiteral("scale division (g)"), 1.5, true},
                       {QStringLiteral("ADC zero"), 1, true},
                       {QStringLiteral("swing"), 1, true},
                       {QString(), 0.2},
                       {QString(), 2.4}},
                      {},
                      {},
                      {},
                      false};
    const auto row = [&table](const QString &name, const std::optional<protocol::ScaleParameters> &p) {
        if (!p) {
            table.rows.push_back({name, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                  QStringLiteral("-"), QString(), QStringLiteral("not read back")});
            return;
        }
        table.rows.push_back({name, QString::number(p->divisions), QString::number(p->scaleDivision),
                              QString::number(p->adcZero), QString::number(p->swing)});
    };
    row(QStringLiteral("As found"), record.asFound);
    row(QStringLiteral("As left"), record.asLeft);
    if (record.zero || record.swing) {
        table.rows.push_back({QStringLiteral("Captured"), QString(), QString(),
                              record.zero ? QString::number(*record.zero) : QStringLiteral("-"),
                              record.swing ? QString::number(*record.swing) : QStringLiteral("-"), QString(),
                              QStringLiteral("zero and swing of this run")});
    }
    return table;
}

ReportTable ReadingsTable(const CalibrationRecord &record)
{
    ReportTable table{QStringLiteral("Readings"),
                      {{QStringLiteral("time (UTC)"), 1.3},
                       {QStringLiteral("step"), 3},
                       {QStringLiteral("kind"), 1},
                       {QStringLiteral("value"), 1, true}},
                      {},
                      {},
                      {},
                      false};
    for (const records::RecordedReading &reading : record.readings) {
        table.rows.push_back({reading.time.toUTC().toString(QStringLiteral("HH:mm:ss.zzz")), reading.step,
                              reading.weight ? QStringLiteral("weight (g)") : QStringLiteral("ADC counts"),
                              QString::number(reading.value)});
    }
    return table;
}

ReportTable VerificationTable(const CalibrationRecord &record)
{
    QString heading = QStringLiteral("Verification");
    if (!record.accuracyClass.isEmpty())
        heading += QStringLiteral(", class %1").arg(record.accuracyClass);
    if (!record.stage.isEmpty())
        heading += QStringLiteral(", %1 verification").arg(record.stage);
    ReportTable table{heading,
                      {{QStringLiteral("test"), 2},
                       {QStringLiteral("at"), 0.6, true},
                       {QStringLiteral("load (g)"), 1.2, true},
                       {QStringLiteral("indication (g)"), 1.4, true},
                       {QStringLiteral("error (g)"), 1.1, true},
                       {QStringLiteral("error (e)"), 1.1, true},
                       {QStringLiteral("limit (e)"), 1.1, true},
                       {QStringLiteral("result"), 0.9, true}},
                      {},
                      {},
                      {},
                      false};
    for (const records::VerificationRow &row : record.table) {
        table.rows.push_back({row.test, row.position ? QString::number(*row.position) : QString(),
                              QString::number(row.load), QString::number(row.indication), Number(row.error),
                              Number(row.errorE), QStringLiteral("±") + Number(row.limitE),
                              PassText(row.pass)});
        table.failed.push_back(!row.pass);
    }
    return table;
}

ReportTable OutcomesTable(const CalibrationRecord &record)
{
    ReportTable table{
        QStringLiteral("Outcomes"),
        {{QStringLiteral("test"), 1.6}, {QStringLiteral("result"), 0.7}, {QStringLiteral("detail"), 7}},
        {},
        {},
        {},
        true};
    for (const records::TestOutcome &outcome : record.outcomes) {
        table.rows.push_back({outcome.test, PassText(outcome.pass), outcome.detail});
        table.failed.push_back(!outcome.pass);
    }
    return table;
}

// Keeps the first and the last rows of a table, `keep` in all, and says how many are left out.
void KeepEnds(ReportTable &table, std::size_t keep)
{
    const std::size_t total = table.rows.size();
    if (keep >= total)
        return;
    keep = std::max<std::size_t>(keep, 2);
    std::vector<QStringList> rows(table.rows.begin(), table.rows.begin() + static_cast<long>(keep - 1));
    rows.push_back(table.rows.back());
    table.rows = rows;
    table.note =
        QStringLiteral("%1 readings before the last one are not shown; the JSON record holds them all.")
            .arg(total - keep);
}

// Keeps every failing row and the first passing ones, `keep` in all (failing ones even beyond it).
void KeepFailures(ReportTable &table, std::size_t keep)
{
    const std::size_t total = table.rows.size();
    if (keep >= total)
        return;
    std::size_t failing =
        static_cast<std::size_t>(std::count(table.failed.begin(), table.failed.end(), true));
    std::size_t passingRoom = keep > failing ? keep - failing : 0;
    std::vector<QStringList> rows;
    std::vector<bool> failed;
    for (std::size_t r = 0; r < total; ++r) {
        const bool bad = r < table.failed.size() && table.failed[r];
        if (!bad && passingRoom == 0)
            continue;
        if (!bad)
            --passingRoom;
        rows.push_back(table.rows[r]);
        failed.push_back(bad);
    }
    table.note =
        QStringLiteral("%1 passing rows are not shown; every failing row is; the JSON record holds them all.")
            .arg(total - rows.size());
    table.rows = rows;
    table.failed = failed;
}

double TablesHeight(QPaintDevice *device, const std::vector<ReportTable *> &tables, double pointSize)
{
    double total = 0;
    for (const ReportTable *table : tables)
        total += table->rows.empty() ? 0 : table->height(device, kWidth, pointSize);
    return total;
}

// The type size the tables fit at, after leaving rows out when even the smallest is too large.
double FitTables(QPaintDevice *device, ReportTable &readings, ReportTable &verification,
                 ReportTable &outcomes, double room)
{
    const std::vector<ReportTable *> all{&readings, &verification, &outcomes};
    for (double size = kLargestType; size >= kSmallestType; size -= 0.5) {
        if (TablesHeight(device, all, size) <= room)
            return size;
    }
    const double line = kSmallestType * 1.3;
    const auto over = [&] { return TablesHeight(device, all, kSmallestType) - room; };
    // Rows to lose, counted in lines; one line goes to each note.
    const auto rowsToLose = [&] { return static_cast<std::size_t>(over() / line) + 2; };
    if (over() > 0 && readings.rows.size() > 2) {
        const std::size_t lose = rowsToLose();
        KeepEnds(readings, readings.rows.size() > lose + 2 ? readings.rows.size() - lose : 2);
    }
    if (over() > 0 && !verification.rows.empty()) {
        const std::size_t lose = rowsToLose();
        KeepFailures(verification, verification.rows.size() > lose ? verification.rows.size() - lose : 0);
    }
    return kSmallestType;
}

// Label and value pairs in two columns, `rows` lines high.
double DrawIdentity(QPainter &painter, double y, const std::vector<std::pair<QString, QString>> &fields)
{
    const double line = 10 * 1.35;
    const std::size_t half = (fields.size() + 1) / 2;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const double x = kMargin + (i < half ? 0 : kWidth / 2);
        const double top = y + static_cast<double>(i < half ? i : i - half) * line;
        painter.setFont(ReportFont(8.5, true));
        painter.drawText(QRectF(x, top, 80, line), Qt::AlignLeft | Qt::AlignVCenter, fields[i].first);
        painter.setFont(ReportFont(8.5));
        const QFontMetricsF metrics(painter.font(), painter.device());
        painter.drawText(QRectF(x + 80, top, kWidth / 2 - 84, line), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(fields[i].second, Qt::ElideMiddle, kWidth / 2 - 84));
    }
    return y + static_cast<double>(half) * line + 8;
}

} // namespace

QSizeF ReportPageSize()
{
    return {kPageWidth, kPageHeight};
}

QString ReportTitle(const QString &command)
{
    if (command == QStringLiteral("calibrate"))
        return QStringLiteral("Calibration record");
    if (command == QStringLiteral("verify"))
        return QStringLiteral("Verification record");
    if (command == QStringLiteral("restore"))
        return QStringLiteral("Record of a restore");
    return QStringLiteral("Record of %1").arg(command);
}

bool PaintReportPage(QPainter &painter, const CalibrationRecord &record)
{
    const QPaintDevice *device = painter.device();
    if (device == nullptr || device->logicalDpiX() != kPageResolution ||
        device->logicalDpiY() != kPageResolution)
        return false;
    // The page starts from a black pen, whatever the painter held.
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    double y = kMargin;
    painter.setFont(ReportFont(16, true));
    painter.drawText(QRectF(kMargin, y, kWidth * 0.6, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     ReportTitle(record.command));
    painter.setFont(ReportFont(9));
    painter.drawText(QRectF(kMargin, y + 24, kWidth * 0.6, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Weighing-scale controller, %1").arg(OrDash(record.scaleId)));
    // The verdict, in the largest type of the page.
    painter.setPen(VerdictColour(record.verdict));
    painter.setFont(ReportFont(30, true));
    painter.drawText(QRectF(kMargin + kWidth * 0.45, y - 4, kWidth * 0.55, 44),
                     Qt::AlignRight | Qt::AlignVCenter, record.verdict.toUpper());
    painter.setPen(Qt::black);
    y += 46;
    if (!record.message.isEmpty()) {
        painter.setFont(ReportFont(8.5));
        const QRectF box(kMargin, y, kWidth, 60);
        const QRectF used = painter.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft, record.message);
        painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft, record.message);
        y += used.height() + 6;
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(QPointF(kMargin, y), QPointF(kMargin + kWidth, y));
    y += 6;

    std::vector<std::pair<QString, QString>> identity{
        {QStringLiteral("Scale"), OrDash(record.scaleId)},
        {QStringLiteral("Test weights"), OrDash(record.weightsId)},
        {QStringLiteral("Technician"), OrDash(record.technician)},
        {QStringLiteral("Command"), record.command},
        {QStringLiteral("Started"), TimeText(record.started)},
        {QStringLiteral("Finished"), TimeText(record.finished)},
        {QStringLiteral("Port"), OrDash(record.port)},
        {QStringLiteral("Tool"), OrDash(record.tool)},
    };
    if (!record.accuracyClass.isEmpty() || !record.stage.isEmpty()) {
        identity.emplace_back(QStringLiteral("Class"), OrDash(record.accuracyClass));
        identity.emplace_back(QStringLiteral("Stage"), OrDash(record.stage));
    }
    y = DrawIdentity(painter, y, identity);

    const ReportTable parameters = ParametersTable(record);
    y = parameters.draw(painter, kMargin, y, kWidth, 8.5);

    ReportTable readings = ReadingsTable(record);
    ReportTable verification = VerificationTable(record);
    ReportTable outcomes = OutcomesTable(record);
    const double size = FitTables(painter.device(), readings, verification, outcomes,
                                  kPageHeight - kMargin - kFooterHeight - y);
    for (const ReportTable *table : {&verification, &outcomes, &readings}) {
        if (!table->rows.empty())
            y = table->draw(painter, kMargin, y, kWidth, size);
    }

    const double footer = kPageHeight - kMargin - kFooterHeight;
    painter.setPen(QPen(Qt::gray, 0.5));
    painter.drawLine(QPointF(kMargin, footer), QPointF(kMargin + kWidth, footer));
    painter.setPen(Qt::darkGray);
    painter.setFont(ReportFont(6.5));
    painter.drawText(
        QRectF(kMargin, footer + 3, kWidth, kFooterHeight - 3), Qt::TextWordWrap | Qt::AlignLeft,
        QStringLiteral("Digest of the JSON record: %1\nThe digest shows whether the record was "
                       "changed after it was written; it is not a signature. Check it and render "
                       "this page again with: tarvik-cli record FILE.json")
            .arg(records::RecordDigest(record)));
    return true;
}

} // namespace tarvik::report
