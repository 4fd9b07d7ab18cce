#pragma once
// Watches the serial ports the system reports and says when the set changes (an adapter plugged,
// pulled or swapped). On Linux a change in /dev lists at once, after a short settle so that udev
// has described the new device, and a slow poll only backs that up: a listing walks every tty
// through libudev, thousands of opens, which once a second cost a shown window most of its CPU.
// Elsewhere it polls. The listing comes from a function, so a test can change the set at will.

#include "link/port_list.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace tarvik::link {

using PortLister = std::function<std::vector<PortDescription>()>;

class PortWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{1000};
    // The poll where a change in the device folder lists at once.
    static constexpr std::chrono::milliseconds kBackstopInterval{30000};
    static constexpr std::chrono::milliseconds kSettle{250};

    // DetectedPorts() on Linux on a change in /dev and every kBackstopInterval; elsewhere every
    // kPollInterval.
    explicit PortWatcher(QObject *parent = nullptr);
    // `lister` every `interval`, and kSettle after a change in `triggerFolder` when one is named.
    PortWatcher(PortLister lister, std::chrono::milliseconds interval, const QString &triggerFolder = {},
                QObject *parent = nullptr);

    // Lists at once, then on every poll and trigger. The first listing ever is always announced,
    // an empty one too; after a stop, only a listing that differs from the last.
    void start();
    void stop();
    bool isActive() const;

    // The last listing, in list order (ListedBefore); empty before the first.
    const std::vector<PortDescription> &ports() const { return m_ports; }

public slots:
    // Lists now, and emits portsChanged when the set is not the last one.
    void refresh();

signals:
    void portsChanged(const std::vector<tarvik::link::PortDescription> &ports);

private:
    PortLister m_lister;
    QString m_triggerFolder;
    QTimer m_poll;
    QTimer m_settle;
    QFileSystemWatcher m_folderWatch;
    std::vector<PortDescription> m_ports;
    bool m_listed = false;
};

} // namespace tarvik::link
