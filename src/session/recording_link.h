#pragma once
// A SerialLink that passes everything to another one, counts the bytes received, stamps the last
// poll by the conversation's clock, and writes each open, close, failure, command sent and read
// into the trace when there is one, so the trace shows the line as the controller saw it, polls
// included. The count lets a wait that found no reply say whether bytes came at all.

#include "link/serial_link.h"
#include "session/clock.h"
#include "session/line_traffic.h"
#include "session/trace_sink.h"

#include <optional>

namespace tarvik::session {

class RecordingLink : public link::SerialLink, public LineTraffic {
    Q_OBJECT
public:
    // `clock` is the conversation's. `trace` may be null: nothing is written, the bytes are still
    // counted. Both must outlive the link.
    RecordingLink(link::SerialLink &inner, const Clock &clock, TraceSink *trace = nullptr,
                  QObject *parent = nullptr);

    link::PortProbe probe(const QString &portName) override;
    void open(const QString &portName, const settings::LineSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray &command, link::CommandKind kind) override;
    QByteArray read(qint64 maxBytes) override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void discardOutput() override;

    qint64 bytesReceived() const override { return m_bytesReceived; }
    std::optional<TimePoint> lastPollWritten() const override { return m_lastPoll; }
    void note(const QString &text) override;
    // The trace's own failure (TraceSink::failure()).
    std::optional<QString> traceFailure() const override;

private:
    void innerFailed(const QString &message);

    link::SerialLink &m_inner;
    const Clock &m_clock;
    TraceSink *m_trace;
    qint64 m_bytesReceived = 0;
    std::optional<TimePoint> m_lastPoll;
};

} // namespace tarvik::session
