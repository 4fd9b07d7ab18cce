#include "app/tform1.h"

#include "app/cached_panel_style.h"
#include "app/error_box.h"
#include "app/settings_controls.h"
#include "app/status_panel.h"
#include "app/window_font.h"
#include "calibration/calibration_steps.h"
#include "link/port_names.h"
#include "protocol/commands.h"
#include "protocol/reply_text.h"
#include "settings/ini_file.h"
#include "settings/line_settings.h"
#include "settings/settings_values.h"
#include "settings/startup_entry.h"
#include "tarvik_version.h"
#include "ui_tform1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleFactory>

namespace tarvik::app {

using calibration::Calculate;
using calibration::CalculateOutcome;
using calibration::ReadingStatus;
using calibration::RefuseReading;
using calibration::SaveCalibration;
using calibration::SaveCalibrationOutcome;
using calibration::SaveInScale;
using calibration::SaveInScaleOutcome;
using calibration::SaveZero;
using calibration::SaveZeroOutcome;
using link::AssessLiveReading;
using link::availablePortChoices;
using link::ControllerSession;
using link::kNoReplyAfter;
using link::LinkError;
using link::LiveReading;
using link::LiveReadingText;
using link::Reading;
using protocol::Bytes;
using protocol::CounterLogLine;
using protocol::DecodeResult;
using protocol::FormatMeasurement;
using protocol::ParameterLogLines;
using protocol::ReadingKind;
using settings::IniFile;
using settings::LocateSettings;
using settings::ParseLineSettings;
using settings::SaveSettingsFile;
using settings::SettingsKey;
using settings::SettingsLoad;
using settings::StartupEntry;
using settings::StoredSettings;

namespace {

constexpr int kFormPanelWidth = 50;
constexpr std::array<int, 3> kPanelWidths{100, 240, 240};

QByteArray ToBytes(std::string_view command)
{
    return QByteArray(command.data(), static_cast<qsizetype>(command.size()));
}

QString FromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string Text(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

// An edit given the text it shows already is left alone: nothing is laid out or repainted, and a
// selection the technician made stays.
void ShowText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// The read-only edit of an up-down: only the arrows change it.
QLineEdit *BindUpDownEdit(QSpinBox *upDown, const char *editName)
{
    auto *edit = upDown->findChild<QLineEdit *>();
    edit->setObjectName(QString::fromLatin1(editName));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

WindowEnvironment WindowEnvironment::ForThisProcess()
{
    // The path as the system writes it ("C:\Tools\tarvik-setting.exe" on Windows, where Qt says
    // "C:/Tools/..."): the Run value holds it, and the settings file is named from it.
    return {QDir::toNativeSeparators(QCoreApplication::applicationFilePath()), StartupEntry::kDefaultLocation};
}

TForm1::TForm1(link::SerialLink &link, QWidget *parent)
    : TForm1(link, WindowEnvironment::ForThisProcess(), parent)
{
}

TForm1::TForm1(link::SerialLink &link, WindowEnvironment environment, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), m_environment(std::move(environment)),
      m_settingsLocation(m_environment.settingsLocation.value_or(
          LocateSettings(m_environment.executablePath.toStdString()))),
      m_session(link)
{
    // The form's captions are in the family the program carries (window_font.h), so they take the
    // same room on every system. The form was drawn for 11-pixel Arial; DejaVu Sans runs about a
    // tenth wider, and a tenth smaller it has Arial's widths and x-height again.
    setFont(WindowFont(10));
    ui->setupUi(this);
    ui->Memo_current->setMaximumBlockCount(kLogLines);
    setWindowTitle(QStringLiteral("   Tarvik setting, v.%1").arg(QLatin1String(kVersion)));

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ui->StatusBar1->setFixedHeight(19);
    setFixedSize(735, 628);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    ui->Edit_weight->setFont(UnshapedFont(WindowFont(58, true)));
    // Repainted whole at every new reading: its panel is copied rather than drawn each time. The
    // style belongs to the edit, so it lives as long as the edit does.
    auto *weightStyle = new CachedPanelStyle(QStyleFactory::create(style()->name()));
    weightStyle->setParent(ui->Edit_weight);
    ui->Edit_weight->setStyle(weightStyle);
    ui->CheckBox3->setFont(WindowFont(14));
    ui->BitBtn27->setFont(WindowFont(12, true));
    ui->Label10->setFont(WindowFont(12, true));

    Edit_timeout = BindUpDownEdit(ui->UD_timeout, "Edit_timeout");
    Edit_amplify = BindUpDownEdit(ui->UD_amplify, "Edit_amplify");
    Edit_dec_point = BindUpDownEdit(ui->UD_dec_point, "Edit_dec_point");
    Edit_time = BindUpDownEdit(ui->UD_time, "Edit_time");

    const std::pair<QLineEdit *, int> typingLimits[] = {
        {ui->Edit_divisions, 5}, {ui->Edit_scale_div, 4}, {ui->Edit_cal0, 5},       {ui->Edit_swing, 6},
        {ui->Edit_manual_swing, 5}, {ui->Edit_first_row, 30}, {ui->Edit_second_row, 30},
    };
    for (const auto &[edit, limit] : typingLimits)
        new TypingLimit(edit, limit); // owned by the edit
    for (QLineEdit *edit :
         {ui->Edit_divisions, ui->Edit_scale_div, ui->Edit_cal0, ui->Edit_swing, ui->Edit_manual_swing})
        edit->installEventFilter(&m_digitFilter);
    for (QSpinBox *upDown : {ui->UD_timeout, ui->UD_amplify, ui->UD_dec_point, ui->UD_time})
        upDown->installEventFilter(&m_arrowsOnly);
    for (QComboBox *combo :
         {static_cast<QComboBox *>(ui->Combo_com_name), ui->Combo_com_speed, ui->Combo_com_parity, ui->Combo_com_bits,
          ui->Combo_com_stop})
        KeepTypedText(combo);

    // A size smaller: the clock of an English locale ("  10:58:58 PM,   12/28/2026") fits the room
    // the three fixed panels leave it, at every scaling.
    ui->StatusBar1->setFont(WindowFont(9));
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        m_panels[i] = new StatusPanel(ui->StatusBar1);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (i + 1 < m_panels.size())
            m_panels[i]->setFixedWidth(kFormPanelWidth);
        ui->StatusBar1->addWidget(m_panels[i], i + 1 == m_panels.size() ? 1 : 0);
    }
    // The clock's digits change every second.
    m_panels.back()->setFont(UnshapedFont(ui->StatusBar1->font()));

    // One shot at a time, each aimed just past the next second (Timer_timeTimer); the first at once.
    Timer_time.setParent(this);
    Timer_time.setObjectName(QStringLiteral("Timer_time"));
    Timer_time.setSingleShot(true);
    Timer_time.setTimerType(Qt::PreciseTimer);
    connect(&Timer_time, &QTimer::timeout, this, &TForm1::Timer_timeTimer);
    Timer_time.start(0);

    connect(ui->BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &TForm1::BitBtn8Click);
    connect(ui->BitBtn16, &QPushButton::clicked, this, &TForm1::BitBtn16Click);
    connect(ui->BitBtn15, &QPushButton::clicked, this, &TForm1::BitBtn15Click);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &TForm1::BitBtn7Click);
    connect(ui->BitBtn27, &QPushButton::clicked, this, &TForm1::BitBtn27Click);
    connect(ui->BitBtn9, &QPushButton::clicked, this, &TForm1::BitBtn9Click);
    connect(ui->BitBtn10, &QPushButton::clicked, this, &TForm1::BitBtn10Click);
    connect(ui->BitBtn11, &QPushButton::clicked, this, &TForm1::BitBtn11Click);
    connect(ui->BitBtn13, &QPushButton::clicked, this, &TForm1::BitBtn13Click);
    connect(ui->Check_manual_swing, &QCheckBox::toggled, this, &TForm1::Check_manual_swingClick);
    connect(ui->CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);
    connect(ui->Combo_com_name, &PortComboBox::aboutToShowPopup, this, &TForm1::RefreshPortList);
    connect(&m_session, &ControllerSession::replyDecoded, this, &TForm1::Comm1RxChar);
    connect(&m_session, &ControllerSession::failed, this, &TForm1::LinkFailed);
    m_noReplyTimer.setSingleShot(true);
    m_noReplyTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_noReplyTimer, &QTimer::timeout, this, &TForm1::NoReplyTimeout);
    // A fresh link says nothing in panel 1 until the first reading, or until a second has passed
    // without one; the last reading stays grey until a new one comes.
    connect(&m_session, &ControllerSession::stateChanged, this, [this](bool open) {
        if (open) {
            m_noReplyTimer.start(kNoReplyAfter);
            SetStatusPanel(1, {});
        } else {
            m_noReplyTimer.stop();
            ShowLiveReading();
        }
    });

    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default; // the session stops polling and closes the link

WindowState TForm1::state() const
{
    return {static_cast<std::uint8_t>(m_session.isOpen() ? 1 : 0), m_calibration.ZeroValue,
            m_calibration.SwingValue};
}

template <class Handler>
void TForm1::Guarded(Handler &&handler)
{
    try {
        handler();
    } catch (const LinkError &error) {
        if (m_session.isOpen())
            CloseLink();
        ShowError(error);
    } catch (const std::exception &error) {
        ShowError(error);
    }
}

void TForm1::ShowError(const std::exception &error)
{
    ShowErrorBox(this, FromStd(error.what()));
}

void TForm1::FormCreate()
{
    LoadSettings();
    for (std::size_t i = 0; i < kPanelWidths.size(); ++i)
        m_panels[i]->setFixedWidth(kPanelWidths[i]);
    SetStatusPanel(0, QStringLiteral("COM is closed"));
    ui->Memo_current->clear();
}

QString TForm1::settingsPath() const
{
    return QString::fromStdString(m_settingsLocation.file);
}

// Every key is read even when one fails: the failure is shown and that control keeps the form's
// value, so a later "Apply" never writes empty values over the stored ones.
void TForm1::LoadSettings()
{
    QDir::setCurrent(QFileInfo(m_environment.executablePath).absolutePath());
    const StoredSettings stored = LoadStoredSettings(m_settingsLocation);
    for (const std::string &error : stored.errors)
        ShowErrorBox(this, FromStd(error));
    const IniFile &file = stored.file;

    // A box turning checked is set at its place in the load, and the start-up box's handler runs
    // there, before the next key is read.
    const auto flagSet = [this](const SettingsKey &key) {
        QCheckBox *box = CheckBoxOf(*this, key.field);
        const QSignalBlocker blocker(box);
        box->setChecked(true);
        if (box == ui->CheckBox3)
            ApplyStartupEntry(true);
    };
    const SettingsLoad load = ReadSettings(file, flagSet);
    ShowSettings(*this, load.settings, m_loadedTexts);
    for (const std::string &error : load.errors)
        ShowErrorBox(this, FromStd(error));
}

void TForm1::SaveSettings()
{
    SaveSettingsFile(m_settingsLocation.file, CollectSettings(*this, m_loadedTexts), m_settingsLocation.defaults);
}

void TForm1::CheckBox3Click(bool checked)
{
    Guarded([&] { ApplyStartupEntry(checked); });
}

void TForm1::ApplyStartupEntry(bool checked)
{
    const StartupEntry entry(m_environment.startupLocation);
    if (checked)
        entry.Set(kStartupValueName, m_environment.executablePath.toStdString());
    else
        entry.Remove(kStartupValueName);
}

QString TForm1::statusPanelText(int panel) const
{
    return m_panels.at(static_cast<std::size_t>(panel))->panelText();
}

int TForm1::statusPanelWidth(int panel) const
{
    return m_panels.at(static_cast<std::size_t>(panel))->width();
}

void TForm1::SetStatusPanel(int panel, const QString &text)
{
    // Panel 0 reads "<name> is open" or "<name> is closed": a long device path is shortened, the
    // state word never is.
    const qsizetype stateWord = text.lastIndexOf(QLatin1String(" is "));
    const qsizetype keptEnding = panel == 0 && stateWord >= 0 ? text.size() - stateWord : 0;
    m_panels.at(static_cast<std::size_t>(panel))->setPanelText(text, keptEnding);
}

void TForm1::LogLine(const QString &text)
{
    // A received line keeps its own line ends; the log shows each as a line break.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ui->Memo_current->appendPlainText(shown);
}

// The text changes once a second, so the timer sleeps until just past the next second boundary
// rather than waking 50 times a second. The wall clock is read afresh at every tick, so a change of
// the system clock shows at the next tick, within a second; a tick that comes early (the same
// second still) only aims again. Only a new second is converted to local time and shown.
void TForm1::Timer_timeTimer()
{
    const qint64 now =
        m_environment.wallClock ? m_environment.wallClock() : QDateTime::currentMSecsSinceEpoch();
    Timer_time.start(NextClockTickDelayMs(now));
    const qint64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
    if (second == m_clockSecond)
        return;
    m_clockSecond = second;
    SetStatusPanel(3, m_clockFormat.Text(second));
}

void TForm1::BitBtn3Click()
{
    Guarded([this] {
        ToggleConnection(ui->Combo_com_name->currentText(), ui->Combo_com_speed->currentText(),
                         ui->Combo_com_parity->currentText(), ui->Combo_com_bits->currentText(),
                         ui->Combo_com_stop->currentText());
    });
}

void TForm1::ToggleConnection(const QString &portName, const QString &speed, const QString &parity,
                              const QString &dataBits, const QString &stopBits)
{
    if (m_session.isOpen())
        CloseLink();
    else
        OpenLink(portName, speed, parity, dataBits, stopBits);
}

void TForm1::OpenLink(const QString &portName, const QString &speed, const QString &parity,
                      const QString &dataBits, const QString &stopBits)
{
    if (!m_session.probe(portName)) {
        // The box's wording stays; the log says what really stands in the way, when it is known.
        if (const QString cause = m_session.probeFailureCause(); !cause.isEmpty())
            LogLine(cause);
        ShowMessageBox(this, QStringLiteral("This serial port is already in use!"));
        SetStatusPanel(0, m_session.deviceName() + QStringLiteral(" is closed"));
        return;
    }
    // The texts are read once the port is known to be free; those the tables do not know keep what
    // the previous open of this run set.
    m_session.open(portName, ParseLineSettings({speed.toStdString(), parity.toStdString(),
                                                dataBits.toStdString(), stopBits.toStdString()},
                                               m_session.lineSettings()));
    SetStatusPanel(0, m_session.deviceName() + QStringLiteral(" is open"));
    SetLockedControlsEnabled(false);
}

void TForm1::CloseLink()
{
    m_session.close();
    ShowClosed();
}

void TForm1::ShowClosed()
{
    SetStatusPanel(0, m_session.deviceName() + QStringLiteral(" is closed"));
    SetLockedControlsEnabled(true);
}

void TForm1::SetLockedControlsEnabled(bool enabled)
{
    QWidget *const locked[] = {ui->Combo_com_name, ui->Combo_com_speed, ui->Combo_com_parity,
                               ui->Combo_com_bits,  ui->Combo_com_stop,  Edit_timeout,
                               ui->rts_control};
    for (QWidget *control : locked)
        control->setEnabled(enabled);
}

void TForm1::LinkFailed(const QString &message)
{
    ShowClosed();
    ShowErrorBox(this, message);
}

void TForm1::RefreshPortList()
{
    ui->Combo_com_name->setPortNames(availablePortChoices());
}

void TForm1::SendCommand(const QByteArray &command)
{
    m_session.send(command);
}

void TForm1::DeviceCommand(std::string_view command)
{
    Guarded([&] {
        if (!m_session.isOpen()) {
            LogLine(QStringLiteral("Serial port is not open..."));
            return;
        }
        SendCommand(ToBytes(command));
    });
}

void TForm1::BitBtn4Click()
{
    DeviceCommand(protocol::command::kWeightMode);
}

void TForm1::BitBtn6Click()
{
    DeviceCommand(protocol::command::kAdcMode);
}

void TForm1::BitBtn5Click()
{
    DeviceCommand(protocol::command::kZero);
}

void TForm1::BitBtn8Click()
{
    DeviceCommand(protocol::command::kReadCounter);
}

void TForm1::BitBtn16Click()
{
    DeviceCommand(protocol::command::kReadParameters);
}

void TForm1::BitBtn15Click()
{
    ui->Memo_current->clear();
}

void TForm1::BitBtn7Click()
{
    Guarded([this] {
        if (m_session.isOpen())
            BitBtn3Click();
        close();
    });
}

void TForm1::BitBtn27Click()
{
    Guarded([this] {
        SaveSettings();
        if (m_session.isOpen())
            BitBtn3Click();
        close();
    });
}

void TForm1::SendFrame(const Bytes &frame)
{
    SendCommand(QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size())));
}

void TForm1::BitBtn9Click()
{
    Guarded([this] {
        const SaveInScaleOutcome outcome =
            SaveInScale({Text(ui->Edit_divisions), Text(ui->Edit_scale_div), m_session.isOpen(),
                         ui->UD_dec_point->value(), ui->UD_amplify->value()});
        if (outcome.logLine)
            LogLine(FromStd(*outcome.logLine));
        if (outcome.frame)
            SendFrame(*outcome.frame);
    });
}

void TForm1::BitBtn10Click()
{
    Guarded([this] {
        if (const auto refusal = RefuseReading(ShownReadingStatus())) {
            LogLine(FromStd(*refusal));
            return;
        }
        ui->Edit_cal0->setText(ui->Edit_weight->text());
        const SaveZeroOutcome outcome = SaveZero(Text(ui->Edit_cal0));
        if (outcome.zeroValue) {
            m_calibration.ZeroValue = *outcome.zeroValue;
            m_calibration.zeroCaptured = true;
        }
        if (outcome.logLine)
            LogLine(FromStd(*outcome.logLine));
    });
}

void TForm1::BitBtn11Click()
{
    Guarded([this] {
        const CalculateOutcome outcome =
            Calculate({Text(ui->Edit_swing), Text(ui->Edit_divisions), Text(ui->Edit_scale_div),
                       Text(ui->Edit_weight), m_calibration.ZeroValue, ShownReadingStatus(), ZeroShownIsCaptured()});
        if (outcome.logLine)
            LogLine(FromStd(*outcome.logLine));
        if (outcome.swing) {
            m_calibration.SwingValue = outcome.swing->swingValue;
            ui->Label_swing->setText(FromStd(outcome.swing->label));
            ui->Label_swing->adjustSize(); // an auto-sized label: the whole text, from the same corner
        }
    });
}

void TForm1::BitBtn13Click()
{
    Guarded([this] {
        const SaveCalibrationOutcome outcome =
            SaveCalibration({m_session.isOpen(), ui->Check_manual_swing->isChecked(), Text(ui->Edit_manual_swing),
                             m_calibration.SwingValue, m_calibration.ZeroValue, ZeroShownIsCaptured()});
        if (outcome.swingValue)
            m_calibration.SwingValue = *outcome.swingValue;
        if (outcome.logLine)
            LogLine(FromStd(*outcome.logLine));
        if (outcome.frame)
            SendFrame(*outcome.frame);
    });
}

void TForm1::Check_manual_swingClick(bool checked)
{
    ui->Edit_manual_swing->setEnabled(checked);
}

void TForm1::Comm1RxChar(const DecodeResult &result)
{
    Guarded([&] {
        if (result.crcOk)
            SetStatusPanel(2, QStringLiteral("CRC Ok"));
        if (result.measurement) {
            ShowText(ui->Edit_weight, FromStd(FormatMeasurement(*result.measurement)));
            m_noReplyTimer.start(kNoReplyAfter);
            ShowLiveReading();
        }
        if (result.count)
            LogLine(FromStd(CounterLogLine(*result.count)));
        if (result.parameters) {
            for (const std::string &line : ParameterLogLines(*result.parameters))
                LogLine(FromStd(line));
        }
        if (result.textLine)
            LogLine(QString::fromLatin1(result.textLine->data(), static_cast<qsizetype>(result.textLine->size())));
    });
}

void TForm1::ShowLiveReading()
{
    const LiveReading live = AssessLiveReading(m_session);
    SetStatusPanel(1, LiveReadingText(live));
    // The text stays readable; only its colour says that nobody vouches for it any more.
    const QColor colour = live.current ? QColor(Qt::black) : QColor(Qt::gray);
    if (ui->Edit_weight->palette().color(QPalette::Text) == colour)
        return;
    QPalette palette = ui->Edit_weight->palette();
    palette.setColor(QPalette::Text, colour);
    ui->Edit_weight->setPalette(palette);
}

// A timer may fire a little before the reading is a full second old; it then waits out the rest,
// so "No reply" is never missed.
void TForm1::NoReplyTimeout()
{
    ShowLiveReading();
    const std::optional<Reading> last = m_session.lastReading();
    if (!m_session.isOpen() || !last || !AssessLiveReading(m_session).current)
        return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(last->at + kNoReplyAfter - m_session.now());
    m_noReplyTimer.start(std::max(left, std::chrono::milliseconds(1)));
}

ReadingStatus TForm1::ShownReadingStatus() const
{
    const LiveReading live = AssessLiveReading(m_session);
    return {live.kind == ReadingKind::Weight, !live.linkOpen || live.current};
}

bool TForm1::ZeroShownIsCaptured() const
{
    return tarvik::calibration::ZeroShownIsCaptured(Text(ui->Edit_cal0), m_calibration.zeroCaptured,
                                                    m_calibration.ZeroValue);
}

} // namespace tarvik::app
