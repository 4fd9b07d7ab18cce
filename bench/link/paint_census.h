#pragma once
// Counts the paint events every widget of the application receives, by object name (class name
// when unnamed), to show which parts of the window are repainted while it polls.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::bench {

class PaintCensus : public QObject {
public:
    explicit PaintCensus(QApplication &application) { application.installEventFilter(this); }

    // Widgets painted at least once, the most painted first.
    std::vector<std::pair<std::string, int>> counts() const
    {
        std::vector<std::pair<std::string, int>> sorted(m_counts.begin(), m_counts.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        return sorted;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QString name = watched->objectName();
            ++m_counts[(name.isEmpty() ? QString::fromLatin1(watched->metaObject()->className()) : name)
                           .toStdString()];
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::map<std::string, int> m_counts;
};

} // namespace tarvik::bench
