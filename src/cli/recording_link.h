#pragma once
// A SerialLink that passes everything to another one and writes each command sent and each read
// into a TrafficRecord, so --log shows the line as the controller saw it, polls included.

#include "link/serial_link.h"
#include "traffic_record.h"

namespace tarvik::cli {

class RecordingLink : public SerialLink {
    Q_OBJECT
public:
    RecordingLink(SerialLink &inner, TrafficRecord &record, QObject *parent = nullptr);

    PortProbe probe(const QString &portName) override;
    void open(const QString &portName, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray &command, CommandKind kind) override;
    QByteArray read(qint64 maxBytes) override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void discardOutput() override;

private:
    void innerFailed(const QString &message);

    SerialLink &m_inner;
    TrafficRecord &m_record;
};

} // namespace tarvik::cli
