#include "app/status_clock.h"

#include <QDateTime>
#include <QRegularExpression>

namespace tarvik::app {

namespace {

// The time-of-day part of the long format, without the time zone the locale may add.
QString LongTimeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return format.trimmed();
}

} // namespace

int NextClockTickDelayMs(qint64 msSinceEpoch)
{
    // Floor modulo, so that a time before 1970 counts from its own second's start too.
    const qint64 intoSecond = ((msSinceEpoch % 1000) + 1000) % 1000;
    return static_cast<int>(1000 - intoSecond) + kClockMarginMs;
}

ClockFormat::ClockFormat(const QLocale &locale)
    : m_locale(locale), m_timeFormat(LongTimeFormat(locale)),
      m_dateFormat(locale.dateFormat(QLocale::ShortFormat))
{
}

QString ClockFormat::Text(qint64 secondSinceEpoch) const
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(secondSinceEpoch);
    const QDate date = now.date();
    if (date != m_date) { // never equal to the first: m_date starts invalid
        m_date = date;
        m_dateText = m_locale.toString(date, m_dateFormat);
    }
    return QStringLiteral("  ") + m_locale.toString(now.time(), m_timeFormat) + QStringLiteral(",   ") + m_dateText;
}

} // namespace tarvik::app
