#pragma once
// The assistant's one link with the controller: the platform's serial link, the session every page
// shares (its live reading, its poll), and a fresh conversation for each run, since a cancelled
// conversation stays cancelled. When the line fails (an adapter pulled) the adapter is remembered,
// and opened again with the same line settings once it is back: the same serial number under
// whatever name it gets now, or the same port name for an adapter that has none.

#include "link/controller_session.h"
#include "link/port_list.h"
#include "link/serial_link.h"
#include "session/clock.h"
#include "session/conversation.h"
#include "session/recording_link.h"
#include "settings/line_settings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvik::assistant {

class Connection : public QObject {
    Q_OBJECT
public:
    // How long a command's answer is waited for, as the command line waits by default.
    static constexpr std::chrono::milliseconds kReplyTimeout{3000};

    explicit Connection(link::SerialLink &serial, QObject *parent = nullptr);
    ~Connection() override;

    link::ControllerSession &session() { return m_session; }
    const link::ControllerSession &session() const { return m_session; }
    session::Clock &clock() { return m_clock; }
    session::LineTraffic &traffic() { return m_line; }

    // Opens the port with the settings; the reason when it cannot, worded for the technician.
    std::optional<QString> open(const QString &portName, const settings::LineSettings &line);
    // The session was opened at these settings by someone else (the line search): they are the
    // ones to open again after a failure.
    void openedAt(const QString &portName, const settings::LineSettings &line);
    // Closes the port: it is not opened again after a failure.
    void close();
    bool isOpen() const { return m_session.isOpen(); }
    // The port of the last open, and whether it is waited for after a failure.
    QString portName() const { return m_portName; }
    settings::LineSettings lineSettings() const { return m_line_settings; }
    bool waitingForPort() const { return m_waiting; }

    // A run ended while the port was away, with the controller perhaps still in ADC mode: weight
    // mode is sent as soon as the port is back.
    void oweWeightMode() { m_weightModeOwed = true; }

    // A conversation for one run (a search, a procedure, a read), pausing while the port is away.
    std::unique_ptr<session::Conversation> conversation();

signals:
    void stateChanged(bool open);
    void readingReceived(const tarvik::link::Reading &reading);
    // The line failed; the port is watched for its return.
    void lost(const QString &message);
    // The port came back and was opened again.
    void restored();
    // A port other than the last one was opened: what was found on the last scale is not this one's.
    void scaleChanged();

private:
    void failed(const QString &message);
    void lookForPort();
    void sendOwedWeightMode();
    // The name the lost adapter has now, when it is back.
    std::optional<QString> returnedPort() const;

    session::SteadyClock m_clock;
    session::RecordingLink m_line;
    link::ControllerSession m_session;
    QString m_portName;
    std::optional<link::PortDescription> m_adapter; // what the system said of the port at the open
    mutable int m_looksSinceListing = 0;
    settings::LineSettings m_line_settings;
    bool m_waiting = false;
    bool m_weightModeOwed = false;
    QTimer m_portLook;
};

} // namespace tarvik::assistant
