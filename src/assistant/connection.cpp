#include "assistant/connection.h"

#include "link/port_names.h"
#include "protocol/commands.h"

#include <QFileInfo>

#include <utility>

namespace tarvik::assistant {

namespace {

// How often a lost port is looked for: quick enough that a technician who plugs the adapter back
// sees the run go on at once, rare enough to cost nothing.
constexpr int kPortLookMs = 500;
// An adapter back under another name is looked for by listing every fourth look.
constexpr int kLooksPerListing = 4;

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
    const std::optional<link::PortDescription> before = m_adapter;
    const bool samePort = portName == m_portName;
    if (samePort)
        sendOwedWeightMode();
    else
        m_weightModeOwed = false;
    m_portName = portName;
    m_line_settings = line;
    m_adapter.reset();
    const QString device = link::devicePathForPort(portName);
    for (const link::PortDescription &port : link::DetectedPorts()) {
        if (port.name == portName || port.device == device)
            m_adapter = port;
    }
    const bool sameAdapter = before && m_adapter ? link::SameAdapter(*before, *m_adapter) : samePort;
    if (!sameAdapter || !samePort)
        emit scaleChanged();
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

void Connection::sendOwedWeightMode()
{
    if (!std::exchange(m_weightModeOwed, false))
        return;
    try {
        m_session.send(QByteArray(protocol::command::kWeightMode.data(),
                                  static_cast<qsizetype>(protocol::command::kWeightMode.size())));
    } catch (const link::LinkError &) {
        // The line failed again at once: the failure says so, and the port is looked for again.
    }
}

void Connection::failed(const QString &message)
{
    // Only a port this connection opened is waited for; a search opens the session itself.
    m_waiting = !m_portName.isEmpty() && m_session.deviceName() == m_portName;
    if (m_waiting)
        m_portLook.start();
    emit lost(message);
}

std::optional<QString> Connection::returnedPort() const
{
    // The old device node first: listing the ports walks every tty, which costs far more.
    const bool nodeBack = QFileInfo::exists(link::devicePathForPort(m_portName));
    if (m_adapter && !m_adapter->serialNumber.isEmpty()) {
        if (!nodeBack && ++m_looksSinceListing < kLooksPerListing)
            return std::nullopt;
        m_looksSinceListing = 0;
        if (const std::optional<link::PortDescription> now = link::FindSameAdapter(link::DetectedPorts(), *m_adapter))
            return now->name;
        return std::nullopt;
    }
    // No serial number (a built-in port, a pseudo-terminal): the same name, once its device is there.
    if (link::kNativePortNaming == link::PortNaming::Posix && !nodeBack)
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
    sendOwedWeightMode();
    m_waiting = false;
    m_portLook.stop();
    emit restored();
}

} // namespace tarvik::assistant
