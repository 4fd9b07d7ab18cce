/*
 * Sits between a session and the real link: calls go down to the inner link, and its signals come
 * back up as this object's own. On the way it keeps the byte count and the time of the last poll,
 * which a conversation reads through LineTraffic. It does not act on a trace that fails, but only
 * passes the cause on through traceFailure().
 */
#include "session/recording_link.h"

#include "session/trace_text.h"

namespace tarvik::session {

using link::CommandKind;
using link::LinkError;
using link::PortProbe;

RecordingLink::RecordingLink(SerialLink &inner, const Clock &clock, TraceSink *trace, QObject *parent)
    : SerialLink(parent), m_inner(inner), m_clock(clock), m_trace(trace)
{
    connect(&m_inner, &SerialLink::rxChar, this, &SerialLink::rxChar);
    // Failures take a detour through innerFailed so that they reach the trace, while rxChar is
    // passed on directly.
    connect(&m_inner, &SerialLink::failed, this, &RecordingLink::innerFailed);
}

void RecordingLink::note(const QString &text)
{
    if (m_trace)
        m_trace->note(text);
}

std::optional<QString> RecordingLink::traceFailure() const
{
    return m_trace ? m_trace->failure() : std::nullopt;
}

PortProbe RecordingLink::probe(const QString &portName)
{
    const PortProbe result = m_inner.probe(portName);
    if (!result.free) {
        note(QStringLiteral("probe %1 refused%2")
                 .arg(portName, result.cause.isEmpty() ? QString() : QStringLiteral(": ") + result.cause));
    }
    return result;
}

void RecordingLink::open(const QString &portName, const settings::LineSettings &settings)
{
    try {
        m_inner.open(portName, settings);
    } catch (const LinkError &error) {
        note(QStringLiteral("open %1 failed (%2): %3")
                 .arg(portName, LineSettingsText(settings), QString::fromStdString(error.what())));
        throw;
    }
    note(QStringLiteral("open %1: %2").arg(portName, LineSettingsText(settings)));
}

void RecordingLink::close()
{
    // Asked before the close, while the link can still say it was open. Closing a closed link
    // leaves no line.
    if (m_inner.isOpen())
        note(QStringLiteral("close"));
    m_inner.close();
}

bool RecordingLink::isOpen() const
{
    return m_inner.isOpen();
}

void RecordingLink::write(const QByteArray &command, CommandKind kind)
{
    m_inner.write(command, kind);
    // Reached only when the inner write did not throw, so a failed poll neither moves the stamp
    // nor shows as sent.
    if (kind == CommandKind::Poll)
        m_lastPoll = m_clock.now();
    if (m_trace)
        m_trace->bytes("send", command);
}

QByteArray RecordingLink::read(qint64 maxBytes)
{
    const QByteArray bytes = m_inner.read(maxBytes);
    m_bytesReceived += bytes.size();
    if (m_trace && !bytes.isEmpty())
        m_trace->bytes("recv", bytes);
    return bytes;
}

qint64 RecordingLink::bytesAvailable() const
{
    return m_inner.bytesAvailable();
}

void RecordingLink::discardInput()
{
    m_inner.discardInput();
}

void RecordingLink::discardOutput()
{
    m_inner.discardOutput();
}

void RecordingLink::innerFailed(const QString &message)
{
    // Noted before the signal: a directly connected slot runs inside the emit and may close the
    // link, and the trace then shows the failure ahead of the close.
    note(QStringLiteral("link failed: ") + message);
    emit failed(message);
}

} // namespace tarvik::session
