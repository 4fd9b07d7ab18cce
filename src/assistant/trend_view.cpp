#include "assistant/trend_view.h"

#include "assistant/accessible_name.h"

#include "link/live_reading.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvik::assistant {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

namespace {

// Room above and below the values, of their range, so the line never runs along the frame.
constexpr double kValueMargin = 0.08;
// About this many value ticks and at most this many time ticks, so the labels never crowd.
constexpr double kValueIntervals = 4;
constexpr std::int64_t kMostTimeIntervals = 5;

std::vector<std::int64_t> ValueTicks(double low, double high)
{
    const double raw = (high - low) / kValueIntervals;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (const double nice : {1.0, 2.0, 5.0}) {
        if (nice * magnitude >= raw) {
            step = nice * magnitude;
            break;
        }
    }
    // The readings are whole counts: a tick between two of them would label a value none can have.
    const auto whole = std::max<std::int64_t>(1, std::llround(step));
    std::vector<std::int64_t> ticks;
    for (auto value = static_cast<std::int64_t>(std::ceil(low / static_cast<double>(whole))) * whole;
         static_cast<double>(value) <= high; value += whole)
        ticks.push_back(value);
    return ticks;
}

std::vector<seconds> TimeTicks(milliseconds span)
{
    constexpr std::array<std::int64_t, 11> steps{5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    const std::int64_t total = std::chrono::duration_cast<seconds>(span).count();
    std::int64_t step = 0;
    for (const std::int64_t candidate : steps) {
        if (total / candidate <= kMostTimeIntervals) {
            step = candidate;
            break;
        }
    }
    if (step == 0) // more than five hours: whole hours
        step = (total / kMostTimeIntervals + 3599) / 3600 * 3600;
    std::vector<seconds> ticks;
    for (std::int64_t before = total / step * step; before >= 0; before -= step)
        ticks.emplace_back(before);
    return ticks;
}

} // namespace

TrendFrame TrendFrameOf(const std::deque<link::Reading> &readings, steady_clock::time_point now,
                        milliseconds span, const link::StabilityRule &rule)
{
    TrendFrame frame;
    frame.span = span;
    frame.timeTicks = TimeTicks(span);
    if (readings.empty())
        return frame;
    const protocol::ReadingKind kind = readings.back().kind;

    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    std::optional<steady_clock::time_point> previous;
    std::optional<link::Spread> spread;
    std::int64_t bandLowest = 0;
    std::int64_t bandHighest = 0;
    for (const link::Reading &reading : readings) {
        if (reading.kind != kind || reading.at < now - span)
            continue;
        if (!previous || reading.at - *previous >= link::kNoReplyAfter)
            frame.lines.emplace_back();
        previous = reading.at;
        const milliseconds before =
            std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(now - reading.at));
        frame.lines.back().push_back({before, reading.value});
        if (frame.lines.size() == 1 && frame.lines.back().size() == 1)
            lowest = highest = reading.value;
        lowest = std::min(lowest, reading.value);
        highest = std::max(highest, reading.value);
        // The same readings the session's spread holds for this window, so the band agrees with
        // the steadiness the page shows beside it.
        if (reading.at >= now - rule.window) {
            if (!spread) {
                spread = link::Spread{};
                bandLowest = bandHighest = reading.value;
            }
            bandLowest = std::min(bandLowest, reading.value);
            bandHighest = std::max(bandHighest, reading.value);
            ++spread->count;
        }
    }
    if (frame.lines.empty())
        return frame;
    frame.kind = kind;

    double low = static_cast<double>(lowest);
    double high = static_cast<double>(highest);
    if (spread) {
        spread->range = bandHighest - bandLowest;
        TrendBand band;
        band.middle = (static_cast<double>(bandLowest) + static_cast<double>(bandHighest)) / 2;
        band.low = band.middle - static_cast<double>(rule.maxSpread) / 2;
        band.high = band.middle + static_cast<double>(rule.maxSpread) / 2;
        band.spread = spread->range;
        band.count = spread->count;
        // The session's own judgement of such a window (AssessLiveReading): readings of one kind
        // are all it holds, so the whole window counts as settled time.
        band.steadiness = link::Judge(rule, spread, rule.window);
        frame.band = band;
        low = std::min(low, band.low);
        high = std::max(high, band.high);
    }
    if (high - low < kMinimumValueRange) {
        const double middle = (low + high) / 2;
        low = middle - kMinimumValueRange / 2;
        high = middle + kMinimumValueRange / 2;
    }
    const double margin = (high - low) * kValueMargin;
    frame.low = low - margin;
    frame.high = high + margin;
    frame.valueTicks = ValueTicks(frame.low, frame.high);
    return frame;
}

QString TimeTickText(seconds before)
{
    const std::int64_t count = before.count();
    if (count == 0)
        return QObject::tr("now");
    if (count % 3600 == 0)
        return QObject::tr("\u2212%1 h").arg(count / 3600);
    if (count % 60 == 0)
        return QObject::tr("\u2212%1 min").arg(count / 60);
    return QObject::tr("\u2212%1 s").arg(count);
}

QColor TrendLineColour()
{
    return QColor(0x1f, 0x5f, 0xbf);
}

QColor TrendBandColour(link::Steadiness steadiness)
{
    switch (steadiness) {
    case link::Steadiness::Stable: return QColor(46, 160, 67, 80);
    case link::Steadiness::Moving: return QColor(230, 145, 0, 90);
    case link::Steadiness::Settling: break;
    }
    return QColor(128, 128, 128, 60);
}

TrendView::TrendView(session::Clock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    SetAccessibleName(this, tr("Trend"));
    updateDescription();
}

TrendView::~TrendView() = default;

void TrendView::addReading(const link::Reading &reading)
{
    if (!m_readings.empty() && m_readings.back().kind != reading.kind)
        m_readings.clear();
    m_readings.push_back(reading);
    const steady_clock::time_point now = m_clock.now();
    dropOld(now);
    update();
    m_lastRepaint = now;
    if (!m_scroll && isVisible())
        armScroll(now + kScrollPeriod);
}

void TrendView::clear()
{
    m_readings.clear();
    m_scroll.reset();
    update();
}

void TrendView::setSpan(milliseconds span)
{
    m_span = std::max(span, milliseconds(seconds(10)));
    dropOld(m_clock.now());
    updateDescription();
    update();
}

void TrendView::setRule(const link::StabilityRule &rule)
{
    m_rule = rule;
    update();
}

TrendFrame TrendView::frame() const
{
    return TrendFrameOf(m_readings, m_clock.now(), m_span, m_rule);
}

QSize TrendView::sizeHint() const
{
    // In lines of the window's font, so the trend keeps its proportions at any scaling: about half
    // the width of a 1366 x 768 screen at 125 %, and a third of its height.
    const int line = fontMetrics().height();
    return {40 * line, 14 * line};
}

QSize TrendView::minimumSizeHint() const
{
    const int line = fontMetrics().height();
    return {20 * line, 8 * line};
}

void TrendView::dropOld(steady_clock::time_point now)
{
    while (!m_readings.empty() && m_readings.front().at < now - m_span)
        m_readings.pop_front();
}

void TrendView::armScroll(steady_clock::time_point at)
{
    m_scroll = m_clock.wakeAt(at, [this] { scroll(); });
}

// While readings come, each has repainted the view already: the alarm only moves on to a second
// after the last one. Once they stop, the view moves on by itself until nothing is left to show.
void TrendView::scroll()
{
    if (!isVisible()) {
        m_scroll.reset(); // shown again, it starts from there
        return;
    }
    const steady_clock::time_point now = m_clock.now();
    if (now - m_lastRepaint < kScrollPeriod) {
        armScroll(m_lastRepaint + kScrollPeriod);
        return;
    }
    dropOld(now);
    update();
    m_lastRepaint = now;
    if (!m_readings.empty())
        armScroll(now + kScrollPeriod);
    else
        m_scroll.reset();
}

void TrendView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hidden, it did not move on.
    const steady_clock::time_point now = m_clock.now();
    dropOld(now);
    m_lastRepaint = now;
    if (!m_scroll && !m_readings.empty())
        armScroll(now + kScrollPeriod);
}

void TrendView::updateDescription()
{
    const seconds span = std::chrono::duration_cast<seconds>(m_span);
    const std::int64_t count = span.count() % 60 == 0 ? span.count() / 60 : span.count();
    const QString last = span.count() % 60 == 0 ? (count == 1 ? tr("minute") : tr("%1 minutes").arg(count))
                                                : (count == 1 ? tr("second") : tr("%1 seconds").arg(count));
    SetAccessibleDescription(this, 
        tr("The readings of the last %1 over time, with the band the readings stay within while stable")
            .arg(last));
}

namespace {

// The points of a line as drawn, at most four a pixel column: the first, the lowest and highest in
// their order, and the last, so the line looks as it would with every point.
template <typename X, typename Y> QPolygonF ColumnExtremes(const std::vector<TrendPoint> &line, X xOf, Y yOf)
{
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(std::min<std::size_t>(line.size(), 4096)));
    std::size_t begin = 0;
    while (begin < line.size()) {
        const double column = std::floor(xOf(line[begin].before));
        std::size_t end = begin + 1;
        std::size_t low = begin;
        std::size_t high = begin;
        while (end < line.size() && std::floor(xOf(line[end].before)) == column) {
            if (line[end].value < line[low].value)
                low = end;
            if (line[end].value > line[high].value)
                high = end;
            ++end;
        }
        std::size_t kept[] = {begin, std::min(low, high), std::max(low, high), end - 1};
        std::size_t previous = line.size();
        for (const std::size_t index : kept) {
            if (index == previous)
                continue;
            points.append(QPointF(xOf(line[index].before), yOf(static_cast<double>(line[index].value))));
            previous = index;
        }
        begin = end;
    }
    return points;
}

// `top` at `alpha` (of 255) laid over an opaque `bottom`.
QColor Over(const QColor &top, int alpha, const QColor &bottom)
{
    const auto mix = [alpha](int up, int down) { return (up * alpha + down * (255 - alpha) + 127) / 255; };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

} // namespace

void TrendView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const TrendFrame frame = this->frame();
    const int pad = std::max(4, metrics.height() / 2);
    if (!frame.kind) {
        // The plot's place, empty, so the page does not jump when the first reading comes.
        const QRectF plot(pad, metrics.height() + pad / 2, width() - 2 * pad,
                          height() - 2 * metrics.height() - pad);
        painter.fillRect(plot, palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(plot.adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(plot, Qt::AlignCenter, tr("No readings yet"));
        return;
    }

    int labelWidth = 0;
    for (const std::int64_t value : frame.valueTicks)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::number(value)));
    const QRectF plot(labelWidth + pad, metrics.height() + pad / 2, width() - labelWidth - 2 * pad,
                      height() - 2 * metrics.height() - pad);
    if (plot.width() < 10 || plot.height() < 10)
        return;
    const double span = static_cast<double>(frame.span.count());
    const auto xOf = [&](milliseconds before) {
        return plot.right() - static_cast<double>(before.count()) / span * plot.width();
    };
    const auto yOf = [&](double value) {
        return plot.bottom() - (value - frame.low) / (frame.high - frame.low) * plot.height();
    };

    const QColor text = palette().color(QPalette::WindowText);
    const QColor base = palette().color(QPalette::Base);
    // The grid is a faint Mid, drawn opaque in that colour already laid over the plot's: Qt blends
    // a translucent line a pixel at a time and hands each few hundred pixels to its thread pool,
    // which took two thirds of a paint in wake-ups alone.
    const QColor grid = Over(palette().color(QPalette::Mid), 90, base);
    painter.fillRect(plot, base);

    // The kind above the plot: the same number means something else in ADC and in weight mode.
    painter.setPen(text);
    painter.drawText(QPointF(plot.left(), metrics.ascent()),
                     *frame.kind == protocol::ReadingKind::Adc ? tr("ADC") : tr("Weight"));

    for (const std::int64_t value : frame.valueTicks) {
        const double y = yOf(static_cast<double>(value));
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(text);
        const QString label = QString::number(value);
        painter.drawText(QRectF(0, y - metrics.height(), labelWidth + pad / 2.0, 2.0 * metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    for (const seconds before : frame.timeTicks) {
        const double x = xOf(before);
        painter.setPen(grid);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(text);
        const QString label = TimeTickText(before);
        const double labelX = std::clamp(x - metrics.horizontalAdvance(label) / 2.0, 0.0,
                                         width() - metrics.horizontalAdvance(label) - 1.0);
        painter.drawText(QPointF(labelX, plot.bottom() + pad / 2.0 + metrics.ascent()), label);
    }

    painter.save();
    painter.setClipRect(plot);
    if (frame.band) {
        const double top = yOf(frame.band->high);
        const double bottom = yOf(frame.band->low);
        // A rule that allows no spread at all still shows where the band lies.
        const double height = std::max(2.0, bottom - top);
        painter.fillRect(QRectF(plot.left(), (top + bottom - height) / 2, plot.width(), height),
                         TrendBandColour(frame.band->steadiness));
    }
    // A cosmetic pen one device pixel wide, not smoothed, and within a pixel column only the lowest
    // and highest reading. Any wider pen, a 1-pixel one too once the screen is scaled (125 %), is
    // stroked into a path and filled: with five minutes of noisy readings that is 0.2 to 0.8 s a
    // paint, three times a second, against 0.3 to 0.6 ms for this one. Smoothed, this pen never
    // gives a steady reading's row the line's full colour.
    QPen pen(TrendLineColour(), 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (const std::vector<TrendPoint> &line : frame.lines) {
        QPolygonF points = ColumnExtremes(line, xOf, yOf);
        if (points.size() == 1)
            painter.drawEllipse(points.front(), 1.5, 1.5);
        else
            painter.drawPolyline(points);
    }
    painter.restore();

    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(plot.adjusted(-0.5, -0.5, 0.5, 0.5));
}

} // namespace tarvik::assistant
