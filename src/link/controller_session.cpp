#include "link/controller_session.h"

#include "settings/line_settings.h"

#include <QThread>

#include <algorithm>
#include <span>
#include <utility>

namespace tarvik::link {

using protocol::DecodeResult;
using protocol::Discard;
using protocol::ReadingKind;
using protocol::ReadTiming;

namespace {

// At 333 ms a poll, an hour of readings; only a flood of replies reaches it.
constexpr std::size_t kMaxReadings = 12000;

} // namespace

ControllerSession::ControllerSession(SerialLink &link, QObject *parent)
    : QObject(parent), m_link(link), m_channel(link), m_clock([] { return std::chrono::steady_clock::now(); })
{
    connect(&m_link, &SerialLink::rxChar, this, &ControllerSession::receive);
    connect(&m_link, &SerialLink::failed, this, &ControllerSession::linkFailed);
    connect(&m_channel, &CommandChannel::pollFailed, this, &ControllerSession::linkFailed);
}

ControllerSession::~ControllerSession()
{
    m_channel.stopPolling();
    m_link.close();
}

void ControllerSession::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

bool ControllerSession::probe(const QString &portName)
{
    // The name is taken as typed, whatever happens next: a refused open still names the port.
    m_deviceName = portName;
    const PortProbe probe = m_link.probe(m_deviceName);
    m_probeFailureCause = probe.cause;
    return probe.free;
}

void ControllerSession::open(const QString &portName, const settings::LineSettings &settings)
{
    m_deviceName = portName;
    m_lineSettings = settings;
    m_link.open(m_deviceName, m_lineSettings);
    m_open = true;
    m_channel.startPolling();
    emit stateChanged(true);
}

void ControllerSession::close()
{
    if (!m_open)
        return;
    m_channel.stopPolling();
    m_open = false;
    m_decoder.DropPendingFrame();
    // The controller may still be answering the last poll; the pause lets that reply end first.
    QThread::msleep(kClosePauseMs);
    m_link.close();
    emit stateChanged(false);
}

void ControllerSession::send(const QByteArray &command)
{
    // The send discards pending input, where the rest of a cut frame may be waiting; what of it is
    // still on the line is skipped when it comes. The waiting bytes are taken rather than left to
    // the discard, so that they are counted exactly (the driver's too).
    if (!m_decoder.PendingFrame().empty())
        m_decoder.AbandonPendingFrame(static_cast<std::size_t>(m_link.read(kReceiveBufferSize).size()));
    m_channel.SendCommand(command);
}

void ControllerSession::linkFailed(const QString &message)
{
    if (!m_open)
        return;
    close();
    emit failed(message);
}

void ControllerSession::receive(qint64 /*count*/)
{
    // The pause lets the rest of a reply arrive; what is pending after it is read, so a reply that
    // came in two pieces is read whole.
    QThread::msleep(kRxPauseMs);
    if (!m_link.isOpen())
        return;
    try {
        const QByteArray read = m_link.read(kReceiveBufferSize);
        if (read.isEmpty())
            return;
        // A frame cut across reads waits for its rest by the line's speed, timed by the session's clock.
        const DecodeResult result = m_decoder.Feed(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(read.constData()),
                                          static_cast<std::size_t>(read.size())),
            ReadTiming{m_clock(), CharacterTime(m_lineSettings)});
        record(result);
        announce(result);
        switch (result.discard) {
        case Discard::InputAndOutput:
            m_link.discardInput();
            m_link.discardOutput();
            break;
        case Discard::Input: m_link.discardInput(); break;
        case Discard::Nothing: break;
        }
    } catch (const LinkError &error) {
        linkFailed(QString::fromStdString(error.what()));
    }
}

void ControllerSession::record(const DecodeResult &result)
{
    if (!result.measurement)
        return;
    const std::int64_t magnitude = result.measurement->value;
    const auto now = m_clock();
    m_readings.push_back(
        {result.measurement->kind, result.measurement->negative ? -magnitude : magnitude, now});
    while (!m_readings.empty() &&
           (m_readings.size() > kMaxReadings || m_readings.front().at < now - kReadingHistory))
        m_readings.pop_front();
}

// In the order the window has always shown a reply: the panel first, then the payload.
void ControllerSession::announce(const DecodeResult &result)
{
    emit replyDecoded(result);
    if (result.crcOk)
        emit crcOk();
    if (result.measurement)
        emit measurementReceived(*result.measurement);
    if (result.count)
        emit countReceived(*result.count);
    if (result.parameters)
        emit parametersReceived(*result.parameters);
    if (result.textLine)
        emit textLineReceived(
            QByteArray(result.textLine->data(), static_cast<qsizetype>(result.textLine->size())));
}

std::optional<Reading> ControllerSession::lastReading() const
{
    if (m_readings.empty())
        return std::nullopt;
    return m_readings.back();
}

std::optional<Spread> ControllerSession::spread(std::chrono::milliseconds window) const
{
    if (m_readings.empty())
        return std::nullopt;
    const ReadingKind kind = m_readings.back().kind;
    const auto from = m_clock() - window;
    std::optional<Spread> out;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    for (auto it = m_readings.rbegin(); it != m_readings.rend() && it->at >= from; ++it) {
        if (it->kind != kind)
            continue;
        if (!out) {
            out = Spread{};
            lowest = highest = it->value;
        }
        lowest = std::min(lowest, it->value);
        highest = std::max(highest, it->value);
        ++out->count;
    }
    if (out)
        out->range = highest - lowest;
    return out;
}

} // namespace tarvik::link
