#pragma once
// The trend of the live reading: the readings of the last minutes as a line over time, now at the
// right edge, with the band a stable reading stays within drawn where the last readings lie. What
// is drawn is worked out by TrendFrameOf from the readings, the time and the rule alone, so the
// drawing holds no arithmetic of its own and the arithmetic is tested without pixels.
//
// Drawn with QPainter rather than Qt Charts: one polyline is not worth another Qt module in every
// executable. The view repaints on a new reading; once readings stop it moves on by itself at most
// once a second, so the gap shows and old readings leave, and it stops when nothing is left.

#include "link/controller_session.h"
#include "link/stability_rule.h"
#include "protocol/reply_decoder.h"
#include "session/clock.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::assistant {

// One reading as the trend places it: how long before now it came, and its value.
struct TrendPoint {
    std::chrono::milliseconds before{0};
    std::int64_t value = 0;
    bool operator==(const TrendPoint &) const = default;
};

// The readings of the rule's last window, as the session judges them: their midpoint, the band of
// the rule's maxSpread around it, and what Judge makes of them.
struct TrendBand {
    double middle = 0;
    double low = 0;          // middle - maxSpread / 2
    double high = 0;         // middle + maxSpread / 2
    std::int64_t spread = 0; // highest minus lowest of those readings
    std::size_t count = 0;
    link::Steadiness steadiness = link::Steadiness::Settling;
    bool operator==(const TrendBand &) const = default;
};

// Everything the view draws, in readings and time; the view only maps it onto its pixels.
struct TrendFrame {
    std::optional<protocol::ReadingKind> kind; // nullopt: no reading within the span
    std::chrono::milliseconds span{0};
    // Lines of readings in the order they came; a gap of kNoReplyAfter or more, when the window said
    // "No reply", starts a new line instead of bridging it.
    std::vector<std::vector<TrendPoint>> lines;
    std::optional<TrendBand> band; // nullopt: no reading within the rule's window
    // The values shown, bottom to top: every point and the band with a margin, never less than
    // kMinimumValueRange high.
    double low = 0;
    double high = 1;
    std::vector<std::int64_t> valueTicks;        // rounded values within low..high, ascending
    std::vector<std::chrono::seconds> timeTicks; // before now, from the oldest to 0 (now)
};

// Constant readings are shown over at least this many counts, so a flat line has room and height.
inline constexpr double kMinimumValueRange = 10;

// The frame of `readings` (oldest first, all of one kind; those older than `span` or of another
// kind than the last are left out) at `now`.
TrendFrame TrendFrameOf(const std::deque<link::Reading> &readings, std::chrono::steady_clock::time_point now,
                        std::chrono::milliseconds span, const link::StabilityRule &rule);

// "now", "−30 s", "−2 min": a time tick's label.
QString TimeTickText(std::chrono::seconds before);

// The line's colour, and the band's tint by what the readings in it are judged: green when stable,
// amber when moving, grey while there are too few to tell.
QColor TrendLineColour();
QColor TrendBandColour(link::Steadiness steadiness);

class TrendView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kDefaultSpan{5};
    // How often the view moves on by itself once readings stop.
    static constexpr std::chrono::seconds kScrollPeriod{1};

    // `clock` must tell the time the readings are stamped with (the session's); it also wakes the
    // view's scroll.
    explicit TrendView(session::Clock &clock, QWidget *parent = nullptr);
    ~TrendView() override;

    // A reading of another kind than those held (a switch between ADC and weight mode) starts
    // afresh: the two scales have nothing in common.
    void addReading(const link::Reading &reading);
    void clear();
    // How far back the trend reaches; at least 10 s.
    void setSpan(std::chrono::milliseconds span);
    std::chrono::milliseconds span() const { return m_span; }
    void setRule(const link::StabilityRule &rule);
    const link::StabilityRule &rule() const { return m_rule; }

    // The readings held: those of the span, of one kind.
    const std::deque<link::Reading> &readings() const { return m_readings; }
    // What a paint now would draw.
    TrendFrame frame() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void dropOld(std::chrono::steady_clock::time_point now);
    void armScroll(std::chrono::steady_clock::time_point at);
    void scroll();
    void updateDescription();

    session::Clock &m_clock;
    std::deque<link::Reading> m_readings;
    std::chrono::milliseconds m_span = kDefaultSpan;
    link::StabilityRule m_rule;
    std::chrono::steady_clock::time_point m_lastRepaint{};
    std::unique_ptr<session::Alarm> m_scroll;
};

} // namespace tarvik::assistant
