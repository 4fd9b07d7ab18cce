#pragma once
// The conversation with the controller, shared by the window and the command line. The session
// owns the decoder, the send discipline and the poll over a SerialLink it is given: it probes a port
// and opens it with typed line settings, every received-characters notification is paused for,
// read, decoded and answered with its discards (a binary frame cut across notifications waits for
// its rest as long as the line's speed needs, by the session's clock), and what the controller
// said comes out as typed signals. It keeps the last readings, so that what is shown can say which
// kind a reading was, when it came and how much the readings of the last moments spread.

#include "link/command_channel.h"
#include "link/serial_link.h"
#include "protocol/reply_decoder.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace tarvik::link {

struct Reading {
    protocol::ReadingKind kind = protocol::ReadingKind::Adc;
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

    // The time source of the readings and of a cut frame's wait for its rest; tests give their
    // own so that no test sleeps.
    void setClock(Clock clock);
    std::chrono::steady_clock::time_point now() const { return m_clock(); }

    // Takes the port name as typed (deviceName() from now on) and probes it: false when it is
    // missing or held, nothing opened (see probeFailureCause()). The port is probed before its
    // line-setting texts are read, so a held port is reported as such whatever they say.
    bool probe(const QString &portName);
    // Opens the probed port with the settings (ParseLineSettings of the texts over lineSettings(),
    // the previous open's), keeps them as lineSettings() even when the link refuses (throws
    // LinkError), and starts polling.
    void open(const QString &portName, const settings::LineSettings &settings);
    // Stops polling, pauses 30 ms and closes the link; a cut frame is no longer waited for. Does
    // nothing when closed.
    void close();
    // The one record of whether the link is open: true from a successful open until a close begins.
    bool isOpen() const { return m_open; }

    QString deviceName() const { return m_deviceName; }
    const settings::LineSettings &lineSettings() const { return m_lineSettings; }
    // Why the last probe refused the port, worded for the log; empty when it passed and when
    // another program holds the port ("already in use" says that much).
    QString probeFailureCause() const { return m_probeFailureCause; }

    // The send discipline: stops the poll, discards input and output (so a cut frame is no longer
    // waited for), writes the command and starts the poll again. Throws LinkError; the caller then
    // closes the session and reports.
    void send(const QByteArray &command);
    // A poll now, the rhythm kept from it (CommandChannel::pollNow); the window never needs one.
    void pollNow() { m_channel.pollNow(); }
    // The poll held while a command's answer is awaited, and resumed (the command line's requests).
    void holdPolling() { m_channel.stopPolling(); }
    void resumePolling()
    {
        if (m_open)
            m_channel.startPolling();
    }

    std::optional<Reading> lastReading() const;
    // The spread of the readings of the last `window` (by the session's clock) that are of the same
    // kind as the last reading; nullopt when there are none.
    std::optional<Spread> spread(std::chrono::milliseconds window = kDefaultSpreadWindow) const;

    const protocol::ReplyDecoder &decoder() const { return m_decoder; }
    const CommandChannel &channel() const { return m_channel; }

signals:
    // Everything one read decoded to, for a receiver that shows it all in the decoder's order.
    void replyDecoded(const tarvik::protocol::DecodeResult &result);
    // A reading, with the kind of reply that carried it.
    void measurementReceived(const tarvik::protocol::Measurement &measurement);
    void countReceived(std::int32_t count);
    void parametersReceived(const tarvik::protocol::ScaleParameters &parameters);
    // A line that is none of the above, as received (CR and LF included).
    void textLineReceived(const QByteArray &line);
    void crcOk();
    // The link failed while open; the session is closed already. Once per failure.
    void failed(const QString &message);
    void stateChanged(bool open);

private:
    void receive(qint64 count);
    void linkFailed(const QString &message);
    void record(const protocol::DecodeResult &result);
    void announce(const protocol::DecodeResult &result);
    void stopAndClose();

    SerialLink &m_link;
    CommandChannel m_channel;
    protocol::ReplyDecoder m_decoder;
    Clock m_clock;
    bool m_open = false;
    QString m_deviceName;
    QString m_probeFailureCause;
    settings::LineSettings m_lineSettings;
    std::deque<Reading> m_readings;
};

} // namespace tarvik::link
