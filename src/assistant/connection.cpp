#include "assistant/connection.h"

#include "link/port_names.h"

#include <QFileInfo>

namespace tarvik::assistant {

namespace {

// How often a lost port is looked for: quick enough that a technician who plugs the adapter back
// sees the run go on at once, rare enough to cost nothing.
constexpr int kPortLookMs = 500;

} // namespace

Connection::Connection(link::SerialLink &serial, QObject *parent)
    : QObject(parent), m_line(serial, m_clock), m_session(m_line)
{
    connect(&m_session, &link::ControllerSession::stateChanged, this, &Connection::stateChanged);
    connect(&m_session, &link::ControllerSession::failed, this, &Connection::failed);
    connect(&m_session, &link::ControllerSession::measurementReceived, this, [this] {
        if (const std::optional<link::Reading> last = m_session.lastReading())
            emit readingReceived(*last);
    });
    m_portLook.setInterval(kPortLookMs);
    connect(&m_portLook, &QTimer::timeout, this, &Connection::lookForPort);
}

Connection::~Connection()
{
    m_portLook.stop();
}

std::optional<QString> Connection::open(const QString &portName, const settings::LineSettings &line)
{
    m_waiting = false;
    m_portLook.stop();
    if (m_session.isOpen())
        m_session.close();
    if (portName.isEmpty())
        return tr("Choose a port first.");
    if (!m_session.probe(portName)) {
        const QString cause = m_session.probeFailureCause();
        return cause.isEmpty() ? tr("%1 is in use by another program, or is not there.").arg(portName)
                               : tr("%1 cannot be opened: %2").arg(portName, cause);
    }
    try {
        m_session.open(portName, line);
    } catch (const link::LinkError &error) {
        return tr("%1 cannot be opened with these line settings: %2")
            .arg(portName, QString::fromStdString(error.what()));
    }
    openedAt(portName, line);
    return std::nullopt;
}

void Connection::openedAt(const QString &portName, const settings::LineSettings &line)
{
    m_waiting = false;
    m_portLook.stop();
    m_portName = portName;
    m_line_settings = line;
    m_adapter.reset();
    const QString device = link::devicePathForPort(portName);
    for (const link::PortDescription &port : link::DetectedPorts()) {
        if (port.name == portName || port.device == device)
            m_adapter = port;
    }
}

void Connection::close()
{
    m_waiting = false;
    m_portLook.stop();
    m_session.close();
}

std::unique_ptr<session::Conversation> Connection::conversation()
{
    auto conversation = std::make_unique<session::Conversation>(m_session, m_line, m_clock, kReplyTimeout);
    conversation->setPauseOnLinkLoss(true);
    return conversation;
}

void Connection::failed(const QString &message)
{
    m_waiting = !m_portName.isEmpty();
    if (m_waiting)
        m_portLook.start();
    emit lost(message);
}

std::optional<QString> Connection::returnedPort() const
{
    if (m_adapter && !m_adapter->serialNumber.isEmpty()) {
        if (const std::optional<link::PortDescription> now = link::FindSameAdapter(link::DetectedPorts(), *m_adapter))
            return now->name;
        return std::nullopt;
    }
    // No serial number (a built-in port, a pseudo-terminal): the same name, once its device is there.
    if (link::kNativePortNaming == link::PortNaming::Posix && !QFileInfo::exists(link::devicePathForPort(m_portName)))
        return std::nullopt;
    return m_portName;
}

void Connection::lookForPort()
{
    if (!m_waiting)
        return;
    const std::optional<QString> port = returnedPort();
    if (!port || !m_session.probe(*port))
        return;
    try {
        m_session.open(*port, m_line_settings);
    } catch (const link::LinkError &) {
        return; // not ready yet: the next look tries again
    }
    m_portName = *port;
    m_waiting = false;
    m_portLook.stop();
    emit restored();
}

} // namespace tarvik::assistant
