#pragma once
// The clock of status panel 3: "  " + time in the system's long format + ",   " + date in its
// short format. Its text changes once a second, so the window's timer sleeps until just past the
// next second boundary instead of waking every 20 ms to find nothing changed.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace tarvik::app {

// How far past a second boundary the clock wakes, so that the wall clock read then is surely in
// the new second.
inline constexpr int kClockMarginMs = 2;

// Milliseconds from msSinceEpoch until kClockMarginMs past the next whole second: between
// kClockMarginMs + 1 and 1000 + kClockMarginMs. A tick that lands kClockMarginMs or more into its
// second waits at most 1000 ms for the next, so a change of the system clock shows within a second.
int NextClockTickDelayMs(qint64 msSinceEpoch);

class ClockFormat {
public:
    explicit ClockFormat(const QLocale &locale = QLocale::system());

    // The panel's text for that second, in local time.
    QString Text(qint64 secondSinceEpoch) const;

private:
    QLocale m_locale;
    QString m_timeFormat;
    QString m_dateFormat;
    // The date changes once a day: its text is formatted then, not at every second.
    mutable QDate m_date;
    mutable QString m_dateText;
};

} // namespace tarvik::app
