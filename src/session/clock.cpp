#include "session/clock.h"

#include <QTimer>

#include <utility>

namespace tarvik::session {

namespace {

// A timer may fire a little early by the steady clock; it is then set again for the rest. The
// alarm is often dropped from inside its own wake (the wait it ends takes it down), so the timer,
// still emitting then, is deleted from the event loop instead of under its own feet.
class TimerAlarm : public Alarm {
public:
    TimerAlarm(TimePoint at, std::function<void()> wake) : m_at(at), m_wake(std::move(wake)), m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { fire(); });
        arm();
    }
    ~TimerAlarm() override
    {
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    void arm()
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_at - std::chrono::steady_clock::now());
        m_timer->start(std::max<std::chrono::milliseconds>(left, std::chrono::milliseconds(0)));
    }
    void fire()
    {
        if (std::chrono::steady_clock::now() < m_at) {
            arm();
            return;
        }
        m_wake();
    }

    TimePoint m_at;
    std::function<void()> m_wake;
    QTimer *m_timer;
};

} // namespace

std::unique_ptr<Alarm> SteadyClock::wakeAt(TimePoint at, std::function<void()> wake)
{
    return std::make_unique<TimerAlarm>(at, std::move(wake));
}

} // namespace tarvik::session
