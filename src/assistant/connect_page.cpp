/*
 * Lets a technician pick a port and line settings, opens them through the workbench's shared
 * Connection, and shows what the controller sends. Signals from the Connection drive the page: a
 * reading goes to the trend, to the log when one runs and to the large label, and a change of
 * state relabels the buttons and status. A search for the line settings runs as a task on its own
 * conversation and comes back through the event loop, where its result is handed to the
 * Connection. Whether m_search holds a task is what the page means by searching, so it is filled
 * before the page is redrawn and emptied before the next redraw.
 */
#include "assistant/connect_page.h"

#include "assistant/accessible_name.h"

#include "assistant/reading_log.h"
#include "assistant/trend_view.h"
#include "link/live_reading.h"
#include "link/port_names.h"
#include "session/conversation.h"
#include "session/line_search.h"
#include "session/trace_text.h"

#include <QDateTime>
#include <QDir>
#include "assistant/path_dialog.h"
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>

namespace tarvik::assistant {

namespace {

// Long enough for a poll and its longest reply at 300 baud, the slowest speed tried.
constexpr std::chrono::milliseconds kSearchPerTry{600};

QString ParityName(settings::Parity parity)
{
    // Looks the value up in the same table that fills the parity box, so messages use the words
    // the technician chose from. A value that is not in the table gives an empty string.
    for (const auto &[text, value] : settings::LineChoices().parities) {
        if (value == parity)
            return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    return {};
}

} // namespace

ConnectPage::ConnectPage(Workbench &workbench, QWidget *parent)
    : Page(tr("Connect"), QStringLiteral("connect"), parent), m_workbench(workbench), m_port(new QComboBox(this)),
      m_portDetails(new QLabel(this)), m_speed(new QComboBox(this)), m_parity(new QComboBox(this)),
      m_connect(new QPushButton(tr("&Connect"), this)), m_find(new QPushButton(tr("&Find the controller"), this)),
      m_message(new QLabel(this)), m_reading(new QLabel(this)), m_steadiness(new QLabel(this)),
      m_trend(new TrendView(workbench.connection().clock(), this)),
      m_log(new QCheckBox(tr("&Log readings to a CSV file"), this)), m_readingLog(std::make_unique<ReadingLog>())
{
    setInstruction(tr("Plug in the controller's adapter, choose its port and connect. When the line settings "
                      "are not known, \"Find the controller\" tries each one."));
    auto *form = new QFormLayout;
    // Editable: a port the system does not list (a pseudo-terminal, a link) can be typed.
    m_port->setEditable(true);
    // Pressing Enter on a typed name must not add it as an entry: entries carry the port's name as
    // data, and a typed one would have none.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    SetAccessibleName(m_port, tr("Port"));
    form->addRow(tr("&Port:"), m_port);
    SetAccessibleName(m_portDetails, tr("Port details"));
    m_portDetails->setWordWrap(true);
    form->addRow(QString(), m_portDetails);
    for (const std::int32_t speed : settings::LineChoices().speeds)
        m_speed->addItem(QString::number(speed), speed);
    SetAccessibleName(m_speed, tr("Speed"));
    // The box is not editable, so this selects the entry with that text; if the table had no such
    // speed, the first entry would stay selected.
    m_speed->setCurrentText(QStringLiteral("4800"));
    auto *line = new QHBoxLayout;
    line->addWidget(m_speed);
    // The parity is stored as an int, which chosenLine() casts back and showLine() searches for.
    // Both sides have to keep the same type.
    for (const auto &[text, value] : settings::LineChoices().parities)
        m_parity->addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), static_cast<int>(value));
    SetAccessibleName(m_parity, tr("Parity"));
    auto *parityLabel = new QLabel(tr("Pa&rity:"), this);
    parityLabel->setBuddy(m_parity);
    line->addWidget(parityLabel);
    line->addWidget(m_parity);
    line->addWidget(new QLabel(tr("8 data bits, 1 stop bit"), this));
    line->addStretch(1);
    // The row's field is a layout, not a widget, so the form cannot tie the label's shortcut key
    // to the speed box; the buddy is set by hand.
    auto *speedLabel = new QLabel(tr("&Speed:"), this);
    speedLabel->setBuddy(m_speed);
    form->addRow(speedLabel, line);
    content()->addLayout(form);

    auto *buttons = new QHBoxLayout;
    m_connect->setDefault(true);
    buttons->addWidget(m_connect);
    buttons->addWidget(m_find);
    buttons->addStretch(1);
    buttons->addWidget(m_log);
    content()->addLayout(buttons);
    m_message->setWordWrap(true);
    SetAccessibleName(m_message, tr("Connection message"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content()->addWidget(m_message);

    QFont big = m_reading->font();
    big.setPointSizeF(big.pointSizeF() * 3.2);
    big.setBold(true);
    // The font has to be set before the fixed size is worked out below, because fontMetrics()
    // measures with the label's current font.
    m_reading->setFont(big);
    m_reading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetAccessibleName(m_reading, tr("Reading"));
    // Both of a fixed size: a label free to change size has the whole window laid out again at
    // each new text, every page's wrapped instruction with it, three times a second.
    m_reading->setFixedSize(m_reading->fontMetrics().horizontalAdvance(QStringLiteral("-00000000")),
                            m_reading->fontMetrics().height());
    auto *live = new QHBoxLayout;
    live->addWidget(m_reading);
    QFont medium = m_steadiness->font();
    medium.setPointSizeF(medium.pointSizeF() * 1.5);
    m_steadiness->setFont(medium);
    SetAccessibleName(m_steadiness, tr("Steadiness"));
    m_steadiness->setFixedSize(m_steadiness->fontMetrics().horizontalAdvance(QStringLiteral("Weight, Moving \u00B10000000")),
                               m_steadiness->fontMetrics().height());
    live->addWidget(m_steadiness);
    live->addStretch(1);
    content()->addLayout(live);
    content()->addWidget(m_trend, 1);

    connect(m_connect, &QPushButton::clicked, this, &ConnectPage::connectOrDisconnect);
    connect(m_find, &QPushButton::clicked, this, &ConnectPage::findController);
    connect(m_log, &QCheckBox::toggled, this, &ConnectPage::toggleLog);
    // Looks the port up by its name, not by the text shown. A typed name that the system does not
    // list leaves the details empty.
    connect(m_port, &QComboBox::currentTextChanged, this, [this] {
        const QString name = chosenPort();
        QString details;
        for (const link::PortDescription &port : m_ports) {
            if (port.name == name)
                details = link::PortEntryText(port);
        }
        m_portDetails->setText(details);
    });
    connect(m_readingLog.get(), &ReadingLog::failed, this, [this](const QString &message) {
        m_message->setText(message);
        // Without the blocker, unticking the box would run toggleLog(false), and "The reading log
        // is closed." would replace the reason just shown.
        const QSignalBlocker quiet(m_log);
        m_log->setChecked(false);
    });
    Connection &connection = m_workbench.connection();
    connect(&connection, &Connection::stateChanged, this, &ConnectPage::showState);
    connect(&connection, &Connection::readingReceived, this, [this](const link::Reading &reading) {
        m_trend->addReading(reading);
        if (m_readingLog->isLogging())
            m_readingLog->add(reading, QDateTime::currentDateTimeUtc());
        showReading();
    });
    // The Connection decides whether it waits for the port before it sends this signal, so
    // showState() can already tell a pulled adapter from a closed port.
    connect(&connection, &Connection::lost, this, [this](const QString &message) {
        m_message->setText(tr("The line failed: %1. When the adapter comes back it is opened again.").arg(message));
        showState();
    });
    // The name is asked for again because the adapter may have come back under another one.
    // showState() is needed here too: the Connection stops waiting only after the session is open,
    // so a state change sent during the opening would still be shown as waiting.
    connect(&connection, &Connection::restored, this, [this] {
        m_message->setText(tr("%1 is back and open again.").arg(m_workbench.connection().portName()));
        showState();
    });
    connect(&m_watcher, &link::PortWatcher::portsChanged, this, &ConnectPage::showPorts);
    // The reading goes grey ("No reply") within a second of the last one, even with none coming.
    auto *tick = new QTimer(this);
    tick->setInterval(500);
    connect(tick, &QTimer::timeout, this, &ConnectPage::showReading);
    tick->start();
    showState();
}

ConnectPage::~ConnectPage()
{
    // Cancelled while both objects still exist. m_search is declared after m_searchConversation
    // and so is destroyed before it, which keeps the conversation alive for as long as the task
    // that uses it; keep the members in that order.
    if (m_searchConversation)
        m_searchConversation->cancel(session::FailureKind::Interrupted, QStringLiteral("the window closed"));
}

void ConnectPage::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    m_watcher.start();
}

void ConnectPage::hideEvent(QHideEvent *event)
{
    Page::hideEvent(event);
    m_watcher.stop();
}

bool ConnectPage::busy() const
{
    // Stays true after cancel() until searchEnded() has collected the result.
    return m_search.has_value();
}

void ConnectPage::cancel()
{
    // Only asks the search to stop. The task then ends with an Interrupted failure, and
    // searchEnded() does the clearing up as for any other end.
    if (m_searchConversation)
        m_searchConversation->cancel(session::FailureKind::Interrupted, tr("cancelled"));
}

bool ConnectPage::logging() const
{
    return m_readingLog->isLogging();
}

void ConnectPage::choosePort(const QString &name)
{
    m_port->setCurrentText(name);
}

QString ConnectPage::chosenPort() const
{
    // An entry shows what the system says of the port; its data is the name to open.
    const int index = m_port->findText(m_port->currentText());
    // Found by text and not by currentIndex(): in an editable box, setCurrentText() changes the
    // text without selecting an entry, so the index can point at another port.
    if (index >= 0 && !m_port->itemData(index).toString().isEmpty())
        return m_port->itemData(index).toString();
    // Text that matches no entry is taken as a typed name, so "/dev/pts/4 " gives "/dev/pts/4". A
    // blank field gives an empty string, which both connecting and searching turn down.
    return m_port->currentText().trimmed();
}

void ConnectPage::showPorts(const std::vector<link::PortDescription> &ports)
{
    // Kept across the refill, so a list that changes while someone is typing does not lose the
    // text.
    const QString chosen = m_port->currentText();
    m_ports = ports;
    // Clearing and refilling the box would send a text change for intermediate states; they are
    // held back and one is sent at the end.
    const QSignalBlocker quiet(m_port);
    m_port->clear();
    for (const link::PortDescription &port : ports)
        m_port->addItem(link::PortEntryText(port), port.name);
    // The first port is offered only when the field was empty. Otherwise the old text returns,
    // even if its port has just gone from the list.
    m_port->setCurrentText(chosen.isEmpty() && !ports.empty() ? m_port->itemText(0) : chosen);
    // Sent by hand, as the blocker is still in force for the box's other signals only while they
    // pass through it: the details must be looked up in the new m_ports even when the text is the
    // same as before.
    emit m_port->currentTextChanged(m_port->currentText());
}

settings::LineSettings ConnectPage::chosenLine() const
{
    // Only the speed and parity come from the page; the other fields keep the defaults of
    // LineSettings.
    settings::LineSettings line;
    line.baudRate = m_speed->currentData().toInt();
    line.parity = static_cast<settings::Parity>(m_parity->currentData().toInt());
    return line;
}

void ConnectPage::showLine(const settings::LineSettings &line)
{
    // A speed or parity that is not in its list gives index -1, which leaves that box with nothing
    // selected.
    m_speed->setCurrentIndex(m_speed->findData(line.baudRate));
    m_parity->setCurrentIndex(m_parity->findData(static_cast<int>(line.parity)));
}

void ConnectPage::connectOrDisconnect()
{
    // While the search tries each line setting, the button stops it.
    if (m_search) {
        cancel();
        return;
    }
    Connection &connection = m_workbench.connection();
    // Waiting for a pulled adapter counts as connected here, so the button can also end the wait.
    if (connection.isOpen() || connection.waitingForPort()) {
        // A run on another page uses this same session, and closing it would take the line away in
        // the middle of the run.
        if (m_workbench.running()) {
            m_message->setText(tr("A run is in progress: cancel it on its page first."));
            return;
        }
        connection.close();
        m_message->setText(tr("Disconnected."));
        // Asked for directly, because ending a mere wait changes the status even if the session
        // was already closed.
        showState();
        return;
    }
    // Otherwise the end of an old search, such as "Nothing found", would come back as the status
    // after the next disconnect.
    m_searchEnd.clear();
    const QString port = chosenPort();
    if (const std::optional<QString> error = connection.open(port, chosenLine())) {
        m_message->setText(*error);
        return;
    }
    // Cleared only once the port is open, so a failed attempt leaves the old trend in place.
    m_trend->clear();
    m_message->setText(tr("Connected to %1 at %2 baud, parity %3.")
                           .arg(port)
                           .arg(connection.lineSettings().baudRate)
                           .arg(ParityName(connection.lineSettings().parity)));
}

void ConnectPage::findController()
{
    // showState() does not look at runs on other pages, so the button can be enabled during one;
    // this check is what keeps a search from starting then.
    if (m_search || m_workbench.running())
        return;
    Connection &connection = m_workbench.connection();
    // Kept for searchEnded(), which must name the port that was searched whatever the field says
    // by then.
    m_searchPort = chosenPort();
    if (m_searchPort.isEmpty()) {
        m_message->setText(tr("Choose a port first."));
        return;
    }
    m_searchEnd.clear();
    m_searchConversation = connection.conversation();
    // conversation() turns pausing on. A search has to fail instead when the line goes: the
    // Connection waits only for a port it opened itself, so a pause here might never end.
    m_searchConversation->setPauseOnLinkLoss(false);
    // Marks the shared line as taken until searchEnded() releases it.
    m_workbench.setRunning(true);
    const auto trying = [this](const settings::LineSettings &line) {
        m_message->setText(tr("Trying %1 ...").arg(session::LineSettingsShortText(line)));
    };
    // The task works on *m_searchConversation, which therefore has to stay in place until the task
    // is gone.
    m_search.emplace(session::FindLineSettings(*m_searchConversation, m_searchPort, session::DefaultLineCandidates(),
                                               kSearchPerTry, trying));
    showState();
    emit busyChanged(true);
    // Queued, because searchEnded() destroys the task, which must not happen inside the task's own
    // callback. It also means busyChanged(true) has gone out before the end is handled, however
    // soon the search finishes.
    m_search->start([this] { QMetaObject::invokeMethod(this, &ConnectPage::searchEnded, Qt::QueuedConnection); });
}

void ConnectPage::searchEnded()
{
    std::optional<settings::LineSettings> found;
    QString failure;
    bool cancelled = false;
    // There are three ends: settings found, nothing found, or a Failure thrown by result(). A
    // cancelled search is a Failure too, told apart by its kind.
    try {
        found = m_search->result();
    } catch (const session::Failure &ended) {
        failure = ended.message();
        cancelled = ended.kind() == session::FailureKind::Interrupted;
    }
    // The task goes before the conversation it refers to, and the workbench is released only after
    // both.
    m_search.reset();
    m_searchConversation.reset();
    m_workbench.setRunning(false);
    if (found) {
        // The search opened the session without the Connection's open(), so the Connection is told
        // the port and settings here; it needs them to open the port again after a failure.
        m_workbench.connection().openedAt(m_searchPort, *found);
        showLine(*found);
        m_trend->clear();
        m_message->setText(tr("The controller answers on %1 at %2.").arg(m_searchPort, session::LineSettingsText(*found)));
    } else if (!failure.isEmpty()) {
        m_message->setText(tr("The search ended: %1").arg(failure));
        m_searchEnd = cancelled ? tr("Cancelled") : tr("Search failed");
    } else {
        m_searchEnd = tr("Nothing found");
        m_message->setText(tr("Nothing answered on %1 at any speed or parity. Check the cable, the adapter and that "
                              "the controller is on.")
                               .arg(m_searchPort));
    }
    // Comes after m_search is emptied and m_searchEnd is set, since both decide what is shown.
    showState();
    emit busyChanged(false);
}

void ConnectPage::showState()
{
    Connection &connection = m_workbench.connection();
    const bool open = connection.isOpen() || connection.waitingForPort();
    const bool searching = m_search.has_value();
    // Searching is tested before open, because the session may be open at a setting under trial.
    // connectOrDisconnect() tests in the same order, so the label matches what a click does.
    m_connect->setText(searching ? tr("&Cancel the search") : open ? tr("Dis&connect") : tr("&Connect"));
    m_port->setEnabled(!open && !searching);
    m_speed->setEnabled(!open && !searching);
    m_parity->setEnabled(!open && !searching);
    m_find->setEnabled(!open && !searching);
    showStatus();
    showReading();
}

void ConnectPage::showStatus()
{
    const Connection &connection = m_workbench.connection();
    // The same order again: a search first, then the wait, then an open port. The end of the last
    // search shows only when none of these holds.
    if (m_search)
        setStatus(tr("Finding the controller"));
    else if (connection.waitingForPort())
        setStatus(tr("Adapter pulled: waiting for it"));
    else if (connection.isOpen())
        setStatus(tr("Connected"));
    else
        setStatus(m_searchEnd.isEmpty() ? tr("Not connected") : m_searchEnd);
}

void ConnectPage::showReading()
{
    const link::ControllerSession &session = m_workbench.connection().session();
    const link::LiveReading live = link::AssessLiveReading(session);
    const std::optional<link::Reading> last = session.lastReading();
    // A closed session shows "-" even if it still has a last reading. With the session open, an
    // old value stays visible and is only greyed below.
    m_reading->setText(session.isOpen() && last ? QString::number(last->value) : QStringLiteral("-"));
    // A reading the controller no longer confirms is greyed, as in the other window.
    m_reading->setEnabled(live.current);
    m_steadiness->setText(link::LiveReadingText(live));
}

void ConnectPage::toggleLog(bool on)
{
    // Reached when the technician unticks the box; the page's own unticking is done with signals
    // blocked and does not come here.
    if (!on) {
        m_readingLog->stop();
        m_message->setText(tr("The reading log is closed."));
        return;
    }
    auto *dialog = new PathDialog(this, tr("Log readings to"), m_workbench.recordFolder(), tr("CSV files (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // The quotes make T and Z literal letters, and the time is UTC to match the Z: 09:53:30 on 17
    // December 2026 gives readings_20261217T095330Z.csv.
    dialog->selectFile(QStringLiteral("readings_%1.csv")
                           .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("readingLogDialog"));
    // The box is already ticked while the dialog is open, so a log that cannot start has to untick
    // it, quietly, to keep the error on show.
    connect(dialog, &PathDialog::chosen, this, [this](const QString &path) {
        if (const std::optional<QString> error = m_readingLog->start(path)) {
            m_message->setText(*error);
            const QSignalBlocker quiet(m_log);
            m_log->setChecked(false);
            return;
        }
        m_message->setText(tr("Logging readings to %1").arg(QDir::toNativeSeparators(path)));
    });
    connect(dialog, &QFileDialog::rejected, this, [this] {
        const QSignalBlocker quiet(m_log);
        // Brings the box back in line with the log: nothing was started, so it is unticked.
        m_log->setChecked(m_readingLog->isLogging());
    });
    // Returns at once, so readings go on arriving while the dialog is open, and the outcome comes
    // through the signals connected above.
    dialog->open();
}

} // namespace tarvik::assistant
