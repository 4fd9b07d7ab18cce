#include "link/port_watcher.h"

#include <algorithm>
#include <utility>

namespace tarvik::link {

namespace {

QString systemTriggerFolder()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("/dev");
#else
    return {};
#endif
}

} // namespace

PortWatcher::PortWatcher(QObject *parent)
    : PortWatcher(&DetectedPorts, systemTriggerFolder().isEmpty() ? kPollInterval : kBackstopInterval,
                  systemTriggerFolder(), parent)
{
}

PortWatcher::PortWatcher(PortLister lister, std::chrono::milliseconds interval, const QString &triggerFolder,
                         QObject *parent)
    : QObject(parent), m_lister(std::move(lister)), m_triggerFolder(triggerFolder)
{
    m_poll.setInterval(interval);
    connect(&m_poll, &QTimer::timeout, this, &PortWatcher::refresh);
    // A plug makes several nodes in a row; one listing after the last of them is enough.
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettle);
    connect(&m_settle, &QTimer::timeout, this, &PortWatcher::refresh);
    connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

void PortWatcher::start()
{
    if (m_poll.isActive())
        return;
    // Without the folder (it may not exist or not be watchable) the poll still sees every change.
    if (!m_triggerFolder.isEmpty())
        m_folderWatch.addPath(m_triggerFolder);
    m_poll.start();
    refresh();
}

void PortWatcher::stop()
{
    m_poll.stop();
    m_settle.stop();
    if (!m_folderWatch.directories().isEmpty())
        m_folderWatch.removePaths(m_folderWatch.directories());
}

bool PortWatcher::isActive() const
{
    return m_poll.isActive();
}

void PortWatcher::refresh()
{
    std::vector<PortDescription> ports = m_lister();
    std::sort(ports.begin(), ports.end(), ListedBefore);
    if (m_listed && ports == m_ports)
        return;
    m_ports = std::move(ports);
    m_listed = true;
    emit portsChanged(m_ports);
}

} // namespace tarvik::link
