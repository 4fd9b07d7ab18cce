#pragma once
// The main window. Data flows one way: control texts -> core function -> bytes -> link, and
// link -> reply decoder -> result -> controls. Each handler is named after its control and event
// and runs inside Guarded(), which shows any error in the error box and lets the program go on;
// a link error additionally closes the link, so a dead port never raises a box per poll.

#include "link/command_channel.h"
#include "input_rules.h"
#include "loaded_texts.h"
#include "link/serial_link.h"
#include "protocol/bytes.h"
#include "protocol/reply_decoder.h"
#include "status_clock.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QWidget;

namespace Ui {
class TForm1;
}

namespace tarvik {

class StatusPanel;

// The window's own state that the handlers share.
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
    static WindowEnvironment ForThisProcess();
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kReceiveBufferSize = 100;
    static constexpr int kRxPauseMs = 30;
    static constexpr int kClosePauseMs = 30;

    static constexpr const char *kStartupValueName = "Quillon";

    TForm1(SerialLink &link, WindowEnvironment environment, QWidget *parent = nullptr);
    explicit TForm1(SerialLink &link, QWidget *parent = nullptr);
    ~TForm1() override;

    const WindowState &state() const { return m_state; }
    const ReplyDecoder &decoder() const { return m_decoder; }
    const CommandChannel &channel() const { return m_channel; }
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
    void Comm1RxChar(qint64 count);
    void LinkFailed(const QString &message);
    void RefreshPortList();

    void OpenLink(const QString &portName, const QString &speed, const QString &parity,
                  const QString &dataBits, const QString &stopBits);
    void CloseLink();
    void SetLockedControlsEnabled(bool enabled);
    void DeviceCommand(std::string_view command);
    void ShowReply(const DecodeResult &result);
    void SetStatusPanel(int panel, const QString &text);

    template <class Handler>
    void Guarded(Handler &&handler);
    void ShowError(const std::exception &error);

    void SendFrame(const Bytes &frame);

    std::unique_ptr<Ui::TForm1> ui;
    DigitFilter m_digitFilter;
    std::array<StatusPanel *, 4> m_panels{};
    QLineEdit *Edit_timeout = nullptr;
    QLineEdit *Edit_amplify = nullptr;
    QLineEdit *Edit_dec_point = nullptr;
    QLineEdit *Edit_time = nullptr;

    const WindowEnvironment m_environment;
    SerialLink &m_link;
    CommandChannel m_channel;
    QTimer Timer_time;
    ClockFormat m_clockFormat;
    LoadedTexts m_loadedTexts;
    qint64 m_clockSecond = -1;

    WindowState m_state;
    ReplyDecoder m_decoder;
    QString m_deviceName;
    LineSettings m_lineSettings;
};

} // namespace tarvik
