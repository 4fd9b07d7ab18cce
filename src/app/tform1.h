#pragma once
// The main window. Data flows one way: control texts -> core function -> bytes -> session, and
// session (link -> reply decoder) -> result -> controls. The window is the glue: the conversation
// with the controller is the ControllerSession's, shared with the command line. Each handler is
// named after its control and event and runs inside Guarded(), which shows any error in the error
// box and lets the program go on; a link error additionally closes the link, so a dead port never
// raises a box per poll.

#include "app/input_rules.h"
#include "app/loaded_texts.h"
#include "app/status_clock.h"
#include "calibration/calibration_steps.h"
#include "link/controller_session.h"
#include "link/live_reading.h"
#include "protocol/bytes.h"
#include "settings/settings_location.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QWidget;

namespace Ui {
class TForm1;
}

namespace tarvik::app {

class StatusPanel;

// What the calibration handlers keep between clicks.
struct CalibrationValues {
    std::int32_t ZeroValue = 0;
    std::int32_t SwingValue = 0;
    bool zeroCaptured = false; // "Save zero" has set ZeroValue in this run
};

// The window's state as tests read it. PortOpen is the session's isOpen(), read when asked.
struct WindowState {
    std::uint8_t PortOpen = 0;
    std::int32_t ZeroValue = 0;
    std::int32_t SwingValue = 0;
};

// Where the window finds its executable's path (settings file, start-up entry) and the start-up
// list; tests point both at their own folders.
struct WindowEnvironment {
    QString executablePath;
    std::string startupLocation;
    // The wall clock the status clock shows, in milliseconds since the epoch; none: the system's.
    std::function<qint64()> wallClock = {};
    // Where the settings are read and saved; none: as the executable's place decides (see
    // settings_location.h).
    std::optional<settings::SettingsLocation> settingsLocation = {};
    static WindowEnvironment ForThisProcess();
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char *kStartupValueName = "Quillon";
    // The log box keeps this many lines and lets the oldest go, so a peer flooding the line with
    // text cannot grow the window without bound. A day of polling at the bench fits.
    static constexpr int kLogLines = 5000;

    TForm1(link::SerialLink &link, WindowEnvironment environment, QWidget *parent = nullptr);
    explicit TForm1(link::SerialLink &link, QWidget *parent = nullptr);
    ~TForm1() override;

    WindowState state() const;
    const link::ControllerSession &session() const { return m_session; }
    const protocol::ReplyDecoder &decoder() const { return m_session.decoder(); }
    const link::CommandChannel &channel() const { return m_session.channel(); }
    // The panel's whole text; panel 0 may show it shortened (see StatusPanel).
    QString statusPanelText(int panel) const;
    QString settingsPath() const;
    int statusPanelWidth(int panel) const;

    void LogLine(const QString &text);
    void ToggleConnection(const QString &portName, const QString &speed, const QString &parity,
                          const QString &dataBits, const QString &stopBits);
    void SendCommand(const QByteArray &command);

private:
    void FormCreate();
    void LoadSettings();
    void SaveSettings();

    void Timer_timeTimer();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn6Click();
    void BitBtn5Click();
    void BitBtn8Click();
    void BitBtn16Click();
    void BitBtn15Click();
    void BitBtn7Click();
    void BitBtn27Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn11Click();
    void BitBtn13Click();
    void Check_manual_swingClick(bool checked);
    void CheckBox3Click(bool checked);
    void ApplyStartupEntry(bool checked);
    // Shows what the session decoded from one notification of received characters.
    void Comm1RxChar(const protocol::DecodeResult &result);
    // The session closed itself after a link failure: the window shows it closed and says why.
    void LinkFailed(const QString &message);
    void RefreshPortList();
    // Status panel 1 and the colour of Edit_weight: what the shown reading is worth now.
    void ShowLiveReading();
    void NoReplyTimeout();
    calibration::ReadingStatus ShownReadingStatus() const;
    bool ZeroShownIsCaptured() const;

    void OpenLink(const QString &portName, const QString &speed, const QString &parity,
                  const QString &dataBits, const QString &stopBits);
    void CloseLink();
    void ShowClosed();
    void SetLockedControlsEnabled(bool enabled);
    void DeviceCommand(std::string_view command);
    void SetStatusPanel(int panel, const QString &text);

    template <class Handler>
    void Guarded(Handler &&handler);
    void ShowError(const std::exception &error);

    void SendFrame(const protocol::Bytes &frame);

    std::unique_ptr<Ui::TForm1> ui;
    DigitFilter m_digitFilter;
    ArrowsOnly m_arrowsOnly;
    std::array<StatusPanel *, 4> m_panels{};
    QLineEdit *Edit_timeout = nullptr;
    QLineEdit *Edit_amplify = nullptr;
    QLineEdit *Edit_dec_point = nullptr;
    QLineEdit *Edit_time = nullptr;

    const WindowEnvironment m_environment;
    const settings::SettingsLocation m_settingsLocation;
    link::ControllerSession m_session;
    QTimer Timer_time;
    // Fires when the controller has been quiet for kNoReplyAfter since the last reading.
    QTimer m_noReplyTimer;
    ClockFormat m_clockFormat;
    LoadedTexts m_loadedTexts;
    qint64 m_clockSecond = -1;

    CalibrationValues m_calibration;
};

} // namespace tarvik::app
