/*
 * Condenses the last reading and its spread into one snapshot, which is then put into words. The
 * session overload only gathers the inputs, the clock included, so the rules themselves work on
 * plain values.
 */
#include "link/live_reading.h"

namespace tarvik::link {

LiveReading AssessLiveReading(bool linkOpen, const std::optional<Reading> &last, const std::optional<Spread> &spread,
                              std::chrono::steady_clock::time_point now, const StabilityRule &rule)
{
    LiveReading live;
    live.linkOpen = linkOpen;
    if (!last)
        return live;
    live.kind = last->kind;
    // The limit is exclusive: a reading 999 ms old is current, one exactly 1000 ms old is not.
    live.current = linkOpen && now - last->at < kNoReplyAfter;
    // Readings of one kind within the window are all the spread holds, so the whole window counts
    // as settled time.
    live.steadiness = Judge(rule, spread, rule.window);
    // Adding 1 before the integer division rounds up: a range of 5 gives 3, a range of 4 gives 2.
    if (spread)
        live.halfSpread = (spread->range + 1) / 2;
    return live;
}

LiveReading AssessLiveReading(const ControllerSession &session, const StabilityRule &rule)
{
    return AssessLiveReading(session.isOpen(), session.lastReading(), session.spread(rule.window), session.now(),
                             rule);
}

QString LiveReadingText(const LiveReading &live)
{
    if (!live.linkOpen)
        return {};
    // Tested before steadiness, which is judged even for an outdated reading.
    if (!live.current || !live.kind)
        return QStringLiteral("No reply");
    QString text =
        *live.kind == protocol::ReadingKind::Adc ? QStringLiteral("ADC, ") : QStringLiteral("Weight, ");
    switch (live.steadiness) {
    case Steadiness::Stable: return text + QStringLiteral("Stable");
    case Steadiness::Moving: return text + QStringLiteral("Moving \u00B1%1").arg(live.halfSpread);
    case Steadiness::Settling: return text + QStringLiteral("Settling");
    }
    return text;
}

} // namespace tarvik::link
