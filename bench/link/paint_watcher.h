#pragma once
// Notes the steady_clock time at which a widget receives each paint event, that is when it starts
// drawing itself into the window's backing store (a line edit takes well under a millisecond).

#include <QEvent>
#include <QObject>

#include <chrono>
#include <vector>

namespace tarvik::bench {

class PaintWatcher : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    explicit PaintWatcher(QObject *watched) : QObject(watched) { watched->installEventFilter(this); }

    const std::vector<Clock::time_point> &paintTimes() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_paints.push_back(Clock::now());
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<Clock::time_point> m_paints;
};

} // namespace tarvik::bench
