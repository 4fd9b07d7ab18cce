#pragma once
// The conversation with the controller, shared by the window and the command line. The session
// owns the decoder, the send discipline and the poll over a SerialLink it is given: open maps the
// five line-setting texts, every received-characters notification is paused for, read, decoded and
// answered with its discards, and what the controller said comes out as typed signals. It keeps the
// last readings, so that what is shown can say which kind a reading was, when it came and how much
// the readings of the last moments spread.

#include "command_channel.h"
#include "protocol/reply_decoder.h"
#include "serial_link.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace tarvik {

// The five line-setting texts as the window's combo boxes hold them.
struct LineTexts {
    QString portName;
    QString speed;
    QString parity;
    QString dataBits;
    QString stopBits;
};

// ADC counts come in the binary "S1" frame (ADC mode), weights in a "W" line (weight mode).
enum class ReadingKind { Adc, Weight };

struct Reading {
    ReadingKind kind = ReadingKind::Adc;
    std::int64_t value = 0; // signed
    std::chrono::steady_clock::time_point at;
    bool operator==(const Reading &) const = default;
};

// Highest minus lowest of some readings, and how many readings that was.
struct Spread {
    std::int64_t range = 0;
    std::size_t count = 0;
    bool operator==(const Spread &) const = default;
};

class ControllerSession : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int kReceiveBufferSize = 100;
    static constexpr int kRxPauseMs = 30;
    static constexpr int kClosePauseMs = 30;
    // Readings older than this are forgotten; a spread is asked over a shorter window.
    static constexpr std::chrono::seconds kReadingHistory{60};
    static constexpr std::chrono::seconds kDefaultSpreadWindow{2};

    explicit ControllerSession(SerialLink &link, QObject *parent = nullptr);
    ~ControllerSession() override; // stops polling and closes the link

    // The time source of the readings; tests give their own so that no test sleeps.
    void setClock(Clock clock);
    std::chrono::steady_clock::time_point now() const { return m_clock(); }

    // Takes the port name as typed, probes it (false: missing or held, nothing opened; see
    // probeFailureCause()), converts the speed (throws ConvertError), maps parity, stop and data
    // bits by their exact texts (an unknown text keeps the previous setting; a run starts from
    // 1200/none/8/1), opens the link (throws LinkError) and starts polling.
    bool open(const LineTexts &texts);
    // Stops polling, pauses 30 ms and closes the link. Does nothing when closed.
    void close();
    // The one record of whether the link is open: true from a successful open until a close begins.
    bool isOpen() const { return m_open; }

    QString deviceName() const { return m_deviceName; }
    const LineSettings &lineSettings() const { return m_lineSettings; }
    // Why the last probe refused the port, worded for the log; empty when it passed and when
    // another program holds the port ("already in use" says that much).
    QString probeFailureCause() const { return m_probeFailureCause; }

    // The send discipline: stops the poll, discards input and output, writes the command and starts
    // the poll again. Throws LinkError; the caller then closes the session and reports.
    void send(const QByteArray &command);

    std::optional<Reading> lastReading() const;
    // The spread of the readings of the last `window` (by the session's clock) that are of the same
    // kind as the last reading; nullopt when there are none.
    std::optional<Spread> spread(std::chrono::milliseconds window = kDefaultSpreadWindow) const;

    const ReplyDecoder &decoder() const { return m_decoder; }
    const CommandChannel &channel() const { return m_channel; }

signals:
    // Everything one read decoded to, for a receiver that shows it all in the decoder's order.
    void replyDecoded(const tarvik::DecodeResult &result);
    void measurementReceived(const tarvik::Measurement &measurement, tarvik::ReadingKind kind);
    void countReceived(std::int32_t count);
    void parametersReceived(const tarvik::ScaleParameters &parameters);
    // A line that is none of the above, as received (CR and LF included).
    void textLineReceived(const QByteArray &line);
    void crcOk();
    // The link failed while open; the session is closed already. Once per failure.
    void failed(const QString &message);
    void stateChanged(bool open);

private:
    void receive(qint64 count);
    void linkFailed(const QString &message);
    void record(const DecodeResult &result, ReadingKind kind);
    void announce(const DecodeResult &result, ReadingKind kind);
    void stopAndClose();

    SerialLink &m_link;
    CommandChannel m_channel;
    ReplyDecoder m_decoder;
    Clock m_clock;
    bool m_open = false;
    QString m_deviceName;
    QString m_probeFailureCause;
    LineSettings m_lineSettings;
    std::deque<Reading> m_readings;
};

} // namespace tarvik
