#pragma once
// A SerialLink that passes everything to another one, counts the bytes received, and writes each
// command sent and each read into the TrafficRecord when there is one, so --log shows the line as
// the controller saw it, polls included. The count lets a wait that found no reply say whether
// bytes came at all.

#include "link/serial_link.h"
#include "session/line_traffic.h"
#include "cli/traffic_record.h"

#include <chrono>
#include <optional>

namespace tarvik::cli {

class RecordingLink : public link::SerialLink, public session::LineTraffic {
    Q_OBJECT
public:
    // `record` may be null: nothing is written, the bytes are still counted.
    RecordingLink(link::SerialLink &inner, TrafficRecord *record, QObject *parent = nullptr);

    link::PortProbe probe(const QString &portName) override;
    void open(const QString &portName, const settings::LineSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray &command, link::CommandKind kind) override;
    QByteArray read(qint64 maxBytes) override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void discardOutput() override;

    // Every byte read since the start, whatever became of it.
    qint64 bytesReceived() const override { return m_bytesReceived; }
    // When the last poll was handed to the line, by the steady clock the command line runs on;
    // empty before the first.
    std::optional<session::TimePoint> lastPollWritten() const override { return m_lastPoll; }
    // A line of the record, when there is one.
    void note(const QString &text) override;
    // Why the record could not be written, once a line of it failed (TrafficRecord::failure()).
    std::optional<QString> traceFailure() const override;

private:
    void innerFailed(const QString &message);

    link::SerialLink &m_inner;
    TrafficRecord *m_record;
    qint64 m_bytesReceived = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastPoll;
};

} // namespace tarvik::cli
