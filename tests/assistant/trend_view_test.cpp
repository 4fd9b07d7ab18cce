// The trend of the live reading: which readings it keeps and draws, the stability band worked out
// from the same readings the session judges, the scales, and a few pixels of what is drawn, on a
// clock the test moves.

#include "assistant/trend_view.h"

#include "case_name.h"
#include "manual_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using tarvik::ManualClock;
using tarvik::assistant::TimeTickText;
using tarvik::assistant::TrendBand;
using tarvik::assistant::TrendBandColour;
using tarvik::assistant::TrendFrame;
using tarvik::assistant::TrendFrameOf;
using tarvik::assistant::TrendLineColour;
using tarvik::assistant::TrendView;
using tarvik::link::Reading;
using tarvik::link::StabilityRule;
using tarvik::link::Steadiness;
using tarvik::protocol::ReadingKind;

namespace {

const steady_clock::time_point kStart{1h};
constexpr milliseconds kPoll{333};

Reading At(milliseconds at, std::int64_t value, ReadingKind kind = ReadingKind::Adc)
{
    return {kind, value, kStart + at};
}

// One reading a poll from `from`, with these values in turn.
std::deque<Reading> Polls(milliseconds from, const std::vector<std::int64_t> &values,
                          ReadingKind kind = ReadingKind::Adc)
{
    std::deque<Reading> readings;
    for (std::size_t i = 0; i < values.size(); ++i)
        readings.push_back(At(from + static_cast<int>(i) * kPoll, values[i], kind));
    return readings;
}

std::deque<Reading> operator+(std::deque<Reading> a, const std::deque<Reading> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TrendBand Band(double middle, std::int64_t spread, std::size_t count, Steadiness steadiness,
               double maxSpread = 5)
{
    return {middle, middle - maxSpread / 2, middle + maxSpread / 2, spread, count, steadiness};
}

std::string Text(const std::optional<TrendBand> &band)
{
    if (!band)
        return "no band";
    return "middle " + std::to_string(band->middle) + ", " + std::to_string(band->low) + ".." +
           std::to_string(band->high) + ", spread " + std::to_string(band->spread) + " of " +
           std::to_string(band->count) + ", " + tarvik::link::SteadinessName(band->steadiness);
}

// The readings of a window of 2 s from 997 ms are those from the fourth (999 ms) on.
struct BandCase {
    const char *name;
    std::deque<Reading> readings;
    milliseconds now;
    std::optional<TrendBand> band;
};

class TrendBandOf : public testing::TestWithParam<BandCase> {};

TEST_P(TrendBandOf, TheReadingsOfTheRulesWindow)
{
    const BandCase &c = GetParam();
    const TrendFrame frame = TrendFrameOf(c.readings, kStart + c.now, 5min, StabilityRule{});
    EXPECT_EQ(frame.band, c.band) << Text(frame.band);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrendBandOf,
    testing::Values(
        BandCase{"steady", Polls(0ms, {1000, 1002, 1001, 1003, 1000, 1002, 1001, 1003, 1000, 1002}), 2997ms,
                 Band(1001.5, 3, 7, Steadiness::Stable)},
        BandCase{"readings_before_the_window_left_out",
                 Polls(0ms, {5000, -5000, 4000, 1003, 1000, 1002, 1001, 1003, 1000, 1002}), 2997ms,
                 Band(1001.5, 3, 7, Steadiness::Stable)},
        BandCase{"moving", Polls(0ms, {1000, 1010, 1000, 1010, 1000, 1010, 1000, 1010, 1000, 1010}), 2997ms,
                 Band(1005, 10, 7, Steadiness::Moving)},
        BandCase{"spread_at_the_limit_is_stable", Polls(0ms, {0, 0, 0, 0, 5, 0, 5, 0}), 2331ms,
                 Band(2.5, 5, 7, Steadiness::Stable)},
        BandCase{"negative", Polls(0ms, {-3, -1, -2, -4, -1, -3}), 1665ms,
                 Band(-2.5, 3, 6, Steadiness::Stable)},
        BandCase{"too_few_to_tell", Polls(2000ms, {7, 8, 9}), 2666ms, Band(8, 2, 3, Steadiness::Settling)},
        // The session counts a reading exactly a window old; so does the band.
        BandCase{"a_reading_a_window_old_counts",
                 {At(0ms, 0), At(1000ms, 10), At(1500ms, 10), At(2000ms, 10)},
                 2000ms,
                 Band(5, 10, 4, Steadiness::Moving)},
        BandCase{"readings_stopped", Polls(0ms, {1000, 1000, 1000, 1000}), 4000ms, std::nullopt},
        BandCase{"another_kind_before_the_last_left_out",
                 Polls(1000ms, {50000, 50000, 50000}, ReadingKind::Weight) + Polls(1999ms, {10, 11, 12, 10}),
                 2998ms, Band(11, 2, 4, Steadiness::Stable)},
        BandCase{"no_readings", {}, 0ms, std::nullopt}),
    [](const auto &info) { return tarvik::test::CaseName(info.param.name, info.index); });

TEST(TrendBandOf, HasTheRulesHeightAndJudgement)
{
    StabilityRule rule;
    rule.maxSpread = 20;
    rule.minReadings = 2;
    rule.window = 1000ms;
    const TrendFrame frame = TrendFrameOf(Polls(0ms, {100, 90, 110, 104}), kStart + 999ms, 5min, rule);
    EXPECT_EQ(frame.band, Band(100, 20, 4, Steadiness::Stable, 20)) << Text(frame.band);
    rule.maxSpread = 19;
    EXPECT_EQ(TrendFrameOf(Polls(0ms, {100, 90, 110, 104}), kStart + 999ms, 5min, rule).band,
              Band(100, 20, 4, Steadiness::Moving, 19));
}

TEST(TrendFrameOf, KeepsTheSpanAndBreaksTheLineWhereTheReadingsStopped)
{
    // Exactly five minutes old is still shown; a gap of kNoReplyAfter is one the window called
    // "No reply", a shorter one is a lost reply or two.
    const std::deque<Reading> readings{At(-6min, 1),         At(-5min, 2),          At(-1min, 3),
                                       At(-1min + 999ms, 4), At(-1min + 1999ms, 5), At(-1min + 2332ms, 6)};
    const TrendFrame frame = TrendFrameOf(readings, kStart, 5min, StabilityRule{});
    ASSERT_EQ(frame.kind, ReadingKind::Adc);
    using P = tarvik::assistant::TrendPoint;
    const std::vector<std::vector<P>> lines{
        {{300000ms, 2}}, {{60000ms, 3}, {59001ms, 4}}, {{58001ms, 5}, {57668ms, 6}}};
    EXPECT_EQ(frame.lines, lines);
    EXPECT_FALSE(frame.band);
}

TEST(TrendFrameOf, NothingWithinTheSpanIsNothingToShow)
{
    const TrendFrame frame =
        TrendFrameOf(Polls(0ms, {1, 2, 3}), kStart + 5min + 667ms, 5min, StabilityRule{});
    EXPECT_FALSE(frame.kind);
    EXPECT_TRUE(frame.lines.empty());
}

struct RangeCase {
    const char *name;
    std::vector<std::int64_t> values;
};

class TrendValueRange : public testing::TestWithParam<RangeCase> {};

// Every value and the band fit with room to spare, the range never collapses, and the ticks are
// whole values within it at one step.
TEST_P(TrendValueRange, HoldsEveryValueAndTheBand)
{
    const RangeCase &c = GetParam();
    const std::deque<Reading> readings = Polls(0ms, c.values);
    const TrendFrame frame = TrendFrameOf(readings, readings.back().at, 5min, StabilityRule{});
    ASSERT_TRUE(frame.band);
    EXPECT_GE(frame.high - frame.low, tarvik::assistant::kMinimumValueRange);
    for (const Reading &reading : readings) {
        EXPECT_LT(frame.low, static_cast<double>(reading.value));
        EXPECT_GT(frame.high, static_cast<double>(reading.value));
    }
    EXPECT_LT(frame.low, frame.band->low);
    EXPECT_GT(frame.high, frame.band->high);
    ASSERT_GE(frame.valueTicks.size(), 2u);
    EXPECT_LE(frame.valueTicks.size(), 8u);
    const std::int64_t step = frame.valueTicks[1] - frame.valueTicks[0];
    EXPECT_GE(step, 1);
    for (std::size_t i = 0; i < frame.valueTicks.size(); ++i) {
        EXPECT_GE(static_cast<double>(frame.valueTicks[i]), frame.low);
        EXPECT_LE(static_cast<double>(frame.valueTicks[i]), frame.high);
        if (i > 0) {
            EXPECT_EQ(frame.valueTicks[i] - frame.valueTicks[i - 1], step);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrendValueRange,
                         testing::Values(RangeCase{"one_value", {0}},
                                         RangeCase{"constant", {18000, 18000, 18000}},
                                         RangeCase{"negative", {-50, -20, -35, -41}},
                                         RangeCase{"large_and_close", {8388607, 8388605, 8388606}},
                                         RangeCase{"wide", {0, 10000, -2500, 7000}},
                                         RangeCase{"band_wider_than_the_values", {3, 4, 3, 4}}),
                         [](const auto &info) {
                             return tarvik::test::CaseName(info.param.name, info.index);
                         });

TEST(TrendFrameOf, TimeTicksAtRoundStepsBackToNow)
{
    using S = std::vector<std::chrono::seconds>;
    EXPECT_EQ(TrendFrameOf({}, kStart, 5min, {}).timeTicks, (S{300s, 240s, 180s, 120s, 60s, 0s}));
    EXPECT_EQ(TrendFrameOf({}, kStart, 1min, {}).timeTicks, (S{60s, 45s, 30s, 15s, 0s}));
    EXPECT_EQ(TrendFrameOf({}, kStart, 10min, {}).timeTicks, (S{600s, 480s, 360s, 240s, 120s, 0s}));
    EXPECT_EQ(TrendFrameOf({}, kStart, 90s, {}).timeTicks, (S{90s, 60s, 30s, 0s}));
    EXPECT_EQ(TrendFrameOf({}, kStart, 12h, {}).timeTicks, (S{43200s, 32400s, 21600s, 10800s, 0s}));
}

TEST(TimeTickText, SaysHowLongAgo)
{
    EXPECT_EQ(TimeTickText(0s), QStringLiteral("now"));
    EXPECT_EQ(TimeTickText(30s), QStringLiteral("\u221230 s"));
    EXPECT_EQ(TimeTickText(90s), QStringLiteral("\u221290 s"));
    EXPECT_EQ(TimeTickText(120s), QStringLiteral("\u22122 min"));
    EXPECT_EQ(TimeTickText(7200s), QStringLiteral("\u22122 h"));
}

TEST(TrendView, DropsReadingsOlderThanTheSpan)
{
    ManualClock clock;
    TrendView view(clock);
    view.setSpan(1min);
    for (int i = 0; i < 400; ++i) { // over two minutes
        view.addReading({ReadingKind::Weight, i, clock.now()});
        clock.advance(kPoll);
    }
    ASSERT_FALSE(view.readings().empty());
    EXPECT_GE(view.readings().front().at, clock.now() - kPoll - 1min);
    EXPECT_LE(view.readings().size(), 1min / kPoll + 1);
    EXPECT_EQ(view.readings().back().value, 399);
}

TEST(TrendView, AnotherKindStartsAfresh)
{
    ManualClock clock;
    TrendView view(clock);
    for (const std::int64_t value : {18000, 18002, 18001}) {
        view.addReading({ReadingKind::Adc, value, clock.now()});
        clock.advance(kPoll);
    }
    view.addReading({ReadingKind::Weight, 3, clock.now()});
    ASSERT_EQ(view.readings().size(), 1u);
    EXPECT_EQ(view.readings().front().kind, ReadingKind::Weight);
    const TrendFrame frame = view.frame();
    EXPECT_EQ(frame.kind, ReadingKind::Weight);
    ASSERT_TRUE(frame.band);
    EXPECT_EQ(frame.band->count, 1u);
    EXPECT_EQ(frame.band->steadiness, Steadiness::Settling);
}

TEST(TrendView, NamesItselfForAssistiveTools)
{
    ManualClock clock;
    TrendView view(clock);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Trend"));
    EXPECT_TRUE(view.accessibleDescription().contains(QStringLiteral("5 minutes")))
        << view.accessibleDescription().toStdString();
    view.setSpan(90s);
    EXPECT_TRUE(view.accessibleDescription().contains(QStringLiteral("90 seconds")))
        << view.accessibleDescription().toStdString();
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// While readings come, each paints once and nothing else does; once they stop, the view moves on
// once a second, and ends its alarm when the last reading has left the span.
TEST(TrendView, PaintsOnReadingsAndMovesOnOnceASecondOnlyWhenTheyStop)
{
    ManualClock clock;
    TrendView view(clock);
    view.setSpan(1min);
    view.resize(400, 200);
    view.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    view.installEventFilter(&counter);

    for (int i = 0; i < 30; ++i) {
        view.addReading({ReadingKind::Adc, 1000 + i % 3, clock.now()});
        QCoreApplication::processEvents();
        for (int step = 0; step < 3; ++step) {
            clock.advance(kPoll / 3);
            QCoreApplication::processEvents();
        }
        EXPECT_LE(clock.pending(), 1u);
    }
    EXPECT_EQ(counter.paints, 30);

    counter.paints = 0;
    for (int step = 0; step < 100; ++step) { // ten seconds without a reading
        clock.advance(100ms);
        QCoreApplication::processEvents();
    }
    EXPECT_GE(counter.paints, 9);
    EXPECT_LE(counter.paints, 11);
    EXPECT_EQ(clock.pending(), 1u);

    clock.advance(1min);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.readings().empty());
    EXPECT_EQ(clock.pending(), 0u);
}

// A hidden view needs no moving on: its alarm ends, and starts again once it is shown.
TEST(TrendView, HiddenItRestsShownItMovesOnAgain)
{
    ManualClock clock;
    TrendView view(clock);
    view.show();
    view.addReading({ReadingKind::Adc, 1000, clock.now()});
    EXPECT_EQ(clock.pending(), 1u);
    view.hide();
    clock.advance(3s);
    EXPECT_EQ(clock.pending(), 0u);
    view.show();
    EXPECT_EQ(clock.pending(), 1u);
}

// --- what is drawn ---

QColor Blend(const QColor &over, const QColor &base)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(static_cast<float>(over.redF() * a + base.redF() * (1 - a)),
                            static_cast<float>(over.greenF() * a + base.greenF() * (1 - a)),
                            static_cast<float>(over.blueF() * a + base.blueF() * (1 - a)));
}

bool Near(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The rows of column x that show the colour.
std::vector<int> RowsOf(const QImage &image, int x, const QColor &colour, int tolerance = 3)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (Near(image.pixel(x, y), colour, tolerance))
            rows.push_back(y);
    return rows;
}

// The columns from..to that show the colour somewhere.
int ColumnsWith(const QImage &image, int from, int to, const QColor &colour, int tolerance)
{
    int columns = 0;
    for (int x = from; x < to; ++x)
        columns += RowsOf(image, x, colour, tolerance).empty() ? 0 : 1;
    return columns;
}

// A minute of readings up to now, with these values in turn.
void Feed(TrendView &view, ManualClock &clock, const std::vector<std::int64_t> &values)
{
    for (int i = 0; i < 180; ++i) {
        if (i > 0)
            clock.advance(kPoll);
        view.addReading({ReadingKind::Adc, values[static_cast<std::size_t>(i) % values.size()], clock.now()});
    }
}

class TrendDrawing : public testing::Test {
protected:
    TrendDrawing() : view(clock) { view.resize(600, 240); }
    QImage Drawn() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QColor Tint(Steadiness steadiness)
    {
        return Blend(TrendBandColour(steadiness), view.palette().color(QPalette::Base));
    }

    ManualClock clock;
    TrendView view;
};

// The last minute of five sits at the right edge; the left half holds only the band,
// across the plot, and the line runs through its middle.
TEST_F(TrendDrawing, AStableReadingRunsThroughTheMiddleOfAGreenBand)
{
    Feed(view, clock, {1001});
    const QImage image = Drawn();
    const int left = image.width() / 3;
    const std::vector<int> band = RowsOf(image, left, Tint(Steadiness::Stable));
    ASSERT_GE(band.size(), 10u);
    EXPECT_TRUE(RowsOf(image, left, Tint(Steadiness::Moving)).empty());
    EXPECT_EQ(ColumnsWith(image, 0, image.width() * 3 / 5, TrendLineColour(), 8), 0);

    const int right = image.width() * 19 / 20;
    const std::vector<int> line = RowsOf(image, right, TrendLineColour(), 8);
    ASSERT_FALSE(line.empty()) << "no line at x " << right;
    const double lineMiddle = (line.front() + line.back()) / 2.0;
    const double bandMiddle = (band.front() + band.back()) / 2.0;
    EXPECT_NEAR(lineMiddle, bandMiddle, 2.0);
}

TEST_F(TrendDrawing, AMovingReadingHasAnAmberBand)
{
    Feed(view, clock, {1000, 1040});
    const QImage image = Drawn();
    const int left = image.width() / 3;
    EXPECT_GE(RowsOf(image, left, Tint(Steadiness::Moving)).size(), 3u);
    EXPECT_TRUE(RowsOf(image, left, Tint(Steadiness::Stable)).empty());
    EXPECT_GT(ColumnsWith(image, image.width() * 9 / 10, image.width(), TrendLineColour(), 8), 0);
}

// Readings that stopped leave their line, but no band: none of them is current.
TEST_F(TrendDrawing, StoppedReadingsKeepTheirLineWithoutABand)
{
    Feed(view, clock, {1001});
    clock.advance(30s);
    const QImage image = Drawn();
    for (const Steadiness steadiness : {Steadiness::Stable, Steadiness::Moving, Steadiness::Settling})
        EXPECT_TRUE(RowsOf(image, image.width() / 3, Tint(steadiness)).empty());
    EXPECT_GT(ColumnsWith(image, image.width() * 3 / 4, image.width() * 19 / 20, TrendLineColour(), 8), 0);
}

TEST_F(TrendDrawing, NoReadingsNoLine)
{
    const QImage image = Drawn();
    EXPECT_EQ(ColumnsWith(image, 0, image.width(), TrendLineColour(), 8), 0);
}

} // namespace
