/*
 * Reads the controller's parameters and weighing counter, shows them and saves them as a JSON
 * backup. A read runs as a coroutine over the workbench's connection; its end is queued to the
 * event loop, where readEnded takes the result, frees the task and fills the labels. Values read
 * before a run has written are also handed to the workbench as the as-found state, and a backup of
 * them adds its path there. The workbench's running flag is set for the length of a read, and the
 * buttons follow that flag and the connection's state.
 */
#include "assistant/as_found_page.h"

#include "assistant/accessible_name.h"

#include "assistant/chosen_files.h"
#include "procedures/value_text.h"
#include "records/backup_file.h"
#include "tarvik_version.h"

#include <QDir>
#include "assistant/path_dialog.h"
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>

namespace tarvik::assistant {

using session::Failure;
using session::FailureKind;

namespace {

// The parameters, then the counter. A controller that leaves "RC" unanswered still gave what a
// backup needs, so its silence there is said rather than ending the read.
session::Task<AsFoundPage::Found> ReadFromController(session::Conversation &conversation)
{
    AsFoundPage::Found found;
    // A failure here is not caught: without parameters there is nothing to back up, so it leaves
    // the coroutine and comes out of result() in readEnded.
    found.parameters = co_await conversation.requestParameters();
    std::optional<Failure> counterFailed;
    try {
        found.counter = co_await conversation.requestCount();
    } catch (const Failure &failure) {
        counterFailed = failure;
    }
    // For example, an unanswered "RC" gives kind LinkFailure with endedBy() unset, so the read
    // still succeeds; a cancel gives kind Interrupted and is thrown on to readEnded.
    if (counterFailed) {
        // A cancel or a failed line ends the read; only a time-out leaves the counter out.
        if (counterFailed->kind() != FailureKind::LinkFailure || conversation.endedBy())
            throw *counterFailed;
        // The counter itself stays empty: showValues then prints "not answered", and readEnded
        // adds this text to its message.
        found.counterUnanswered = counterFailed->message();
    }
    co_return found;
}

// Starts as a dash, the same text showValues uses for "not read yet". The text can be selected so
// that a value can be copied out.
QLabel *ValueLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("-"), parent);
    SetAccessibleName(label, name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AsFoundPage::AsFoundPage(Workbench &workbench, QWidget *parent)
    : Page(tr("As found"), QStringLiteral("as-found"), parent), m_workbench(workbench),
      m_read(new QPushButton(tr("&Read"), this)), m_cancel(new QPushButton(tr("&Cancel"), this)),
      m_backup(new QPushButton(tr("&Save a backup…"), this)), m_heading(new QLabel(this)),
      m_divisions(ValueLabel(tr("Divisions"), this)), m_scaleDivision(ValueLabel(tr("Scale division"), this)),
      m_adcZero(ValueLabel(tr("ADC zero"), this)), m_swing(ValueLabel(tr("Swing"), this)),
      m_counter(ValueLabel(tr("Counter"), this)), m_message(new QLabel(this)), m_written(new QLabel(this))
{
    setInstruction(tr("Before anything is written, read what the controller holds and save a backup of it: "
                      "the Restore page can put it back whatever happens later."));
    auto *buttons = new QHBoxLayout;
    m_read->setDefault(true);
    m_read->setToolTip(tr("Asks the controller for its parameters and its weighing counter"));
    buttons->addWidget(m_read);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_backup);
    buttons->addStretch(1);
    content()->addLayout(buttons);

    SetAccessibleName(m_heading, tr("Values shown"));
    m_heading->setWordWrap(true);
    content()->addWidget(m_heading);
    auto *form = new QFormLayout;
    form->addRow(tr("Divisions:"), m_divisions);
    form->addRow(tr("Scale division:"), m_scaleDivision);
    form->addRow(tr("ADC zero:"), m_adcZero);
    form->addRow(tr("Swing:"), m_swing);
    form->addRow(tr("Weighing counter:"), m_counter);
    content()->addLayout(form);

    SetAccessibleName(m_message, tr("As found message"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content()->addWidget(m_message);
    SetAccessibleName(m_written, tr("Written so far"));
    m_written->setWordWrap(true);
    content()->addWidget(m_written);
    content()->addStretch(1);

    connect(m_read, &QPushButton::clicked, this, &AsFoundPage::read);
    connect(m_cancel, &QPushButton::clicked, this, &AsFoundPage::cancel);
    connect(m_backup, &QPushButton::clicked, this, &AsFoundPage::chooseBackupFile);
    // These three signals come from outside the page: a run elsewhere that starts, ends or writes,
    // and a port that opens or closes, change what this page may offer and must say.
    connect(&m_workbench, &Workbench::controllerWrittenChanged, this, &AsFoundPage::showWritten);
    connect(&m_workbench, &Workbench::runningChanged, this, &AsFoundPage::showButtons);
    connect(&m_workbench.connection(), &Connection::stateChanged, this, &AsFoundPage::showButtons);
    // No signal has arrived yet, so the first state is put on screen by hand.
    showValues();
    showWritten();
    showButtons();
}

AsFoundPage::~AsFoundPage()
{
    // Nothing resumes the read once the page has gone.
    if (m_conversation)
        m_conversation->cancel(FailureKind::Interrupted, QStringLiteral("the window closed"));
}

// Starts a read and returns at once; the outcome arrives in readEnded. The checks repeat what
// showButtons already enforces, so a call that gets past the button still cannot start a second
// read or cut into another page's procedure.
void AsFoundPage::read()
{
    if (busy())
        return;
    if (!m_workbench.connection().isOpen()) {
        m_message->setText(tr("Connect to the controller first (the Connect page)."));
        return;
    }
    if (m_workbench.running()) {
        m_message->setText(tr("Another page is running a procedure: finish or cancel it first."));
        return;
    }
    m_conversation = m_workbench.connection().conversation();
    // A pause does not end the read: the task stays suspended and the page stays busy until the
    // line returns or the user cancels. Only the texts change here.
    connect(m_conversation.get(), &session::Conversation::paused, this, [this](const QString &message) {
        setStatus(tr("Paused: adapter pulled"));
        m_message->setText(tr("The line was lost (%1). Plug the adapter back in and the read goes on, or "
                              "cancel it.")
                               .arg(message));
    });
    connect(m_conversation.get(), &session::Conversation::resumed, this, [this] {
        setStatus(tr("Reading the controller"));
        m_message->setText(tr("The line is back: reading…"));
    });
    m_message->setText(tr("Reading the parameters and the counter…"));
    setStatus(tr("Reading the controller"));
    // Claims the workbench for this read. readEnded gives it back on success, failure and cancel
    // alike; a path that skipped that would leave Read disabled.
    m_workbench.setRunning(true);
    emit busyChanged(true);
    showButtons();
    // The coroutine holds the conversation by reference, so m_conversation must outlive m_task.
    m_task.emplace(ReadFromController(*m_conversation));
    // Ended from the event loop: the task may not be destroyed from inside its own end.
    m_task->start([this] { QMetaObject::invokeMethod(this, &AsFoundPage::readEnded, Qt::QueuedConnection); });
}

// Only asks the conversation to stop. The buttons, the running flag and the message are put right
// by readEnded, once the task has ended with the Interrupted failure.
void AsFoundPage::cancel()
{
    if (m_conversation)
        m_conversation->cancel(FailureKind::Interrupted, tr("cancelled"));
}

// Runs from the event loop after the task has finished, whatever the outcome. Either found is set
// or failure holds the text to show.
void AsFoundPage::readEnded()
{
    std::optional<Found> found;
    QString failure;
    try {
        found = m_task->result();
    } catch (const Failure &failed) {
        const bool cancelled = failed.kind() == FailureKind::Interrupted;
        failure = cancelled ? tr("The read was cancelled: nothing changed.")
                            : tr("The controller did not answer: %1").arg(failed.message());
        setStatus(cancelled ? tr("Cancelled") : tr("No answer"));
    }
    const QString port = m_workbench.connection().portName();
    // The task goes first because its coroutine refers to the conversation. Both are gone before
    // setRunning(false), whose signal can run showButtons at once.
    m_task.reset();
    m_conversation.reset();
    m_workbench.setRunning(false);
    // m_shown is left alone, so values from an earlier successful read stay on screen and can
    // still be backed up.
    if (!found) {
        m_message->setText(failure);
        emit busyChanged(false);
        showButtons();
        return;
    }
    // As long as no run has written, a repeated read replaces the as-found values. Their backup
    // path starts empty again, because an earlier backup holds the earlier read. After a write,
    // the workbench's as-found values are no longer touched.
    const bool asFound = !m_workbench.controllerWritten();
    // The time, port and as-found flag are fixed together with the values, so the heading and a
    // backup made later still describe this read, even if a run writes or the port changes in
    // between.
    m_shown = Shown{*found, QDateTime::currentDateTimeUtc(), port, asFound};
    if (asFound)
        m_workbench.setAsFound(AsFound{found->parameters, found->counter, QString()});
    QString message = asFound
                          ? tr("Read. Save a backup of these values before anything is written.")
                          : tr("Read after a run wrote into the controller: this is what it holds now. The "
                               "values found before that stay the as found.");
    if (!found->counterUnanswered.isEmpty())
        message += QLatin1Char(' ') + tr("The counter was not answered (%1).").arg(found->counterUnanswered);
    m_message->setText(message);
    setStatus(tr("Read: %1 divisions of %2")
                  .arg(found->parameters.divisions)
                  .arg(procedures::Grams(found->parameters.scaleDivision)));
    showValues();
    emit busyChanged(false);
    showButtons();
}

// Draws from m_shown alone, so it can be called at any time. The read time is kept in UTC and
// turned into local time only for the heading.
void AsFoundPage::showValues()
{
    if (!m_shown) {
        m_heading->setText(tr("Not read yet."));
        for (QLabel *label : {m_divisions, m_scaleDivision, m_adcZero, m_swing, m_counter})
            label->setText(QStringLiteral("-"));
        return;
    }
    const protocol::ScaleParameters &p = m_shown->found.parameters;
    const QString at = m_shown->readAt.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    m_heading->setText(m_shown->asFound ? tr("As found, read at %1 before anything was written:").arg(at)
                                        : tr("Read at %1, after a run wrote:").arg(at));
    m_divisions->setText(QString::number(p.divisions));
    m_scaleDivision->setText(procedures::Grams(p.scaleDivision));
    m_adcZero->setText(QString::number(p.adcZero));
    m_swing->setText(QString::number(p.swing));
    m_counter->setText(m_shown->found.counter ? QString::number(*m_shown->found.counter)
                                              : tr("not answered"));
}

void AsFoundPage::showWritten()
{
    m_written->setText(m_workbench.controllerWritten()
                           ? tr("A run has written into the controller since the assistant started.")
                           : tr("Nothing has been written yet."));
}

// Must be called after every change of the page's own state, since no signal covers m_shown.
// Saving needs only values on screen, not an open port, so a backup can still be made after
// disconnecting.
void AsFoundPage::showButtons()
{
    const bool reading = busy();
    m_read->setEnabled(!reading && !m_workbench.running() && m_workbench.connection().isOpen());
    m_cancel->setEnabled(reading);
    m_backup->setEnabled(!reading && m_shown.has_value());
}

// Opens the dialog without waiting for it; the choice comes back through backupChosen. The
// suggested name is built from the time of the read, not the time of saving.
void AsFoundPage::chooseBackupFile()
{
    if (!m_shown)
        return;
    const QString folder = m_workbench.recordFolder();
    // The record folder is where the backup is looked for later; made as a run would make it.
    QDir().mkpath(folder);
    auto *dialog =
        new PathDialog(this, tr("Save a backup"), QDir(folder).filePath(DefaultBackupName(m_shown->readAt)),
                        tr("Backups (*.json);;All files (*)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("json"));
    // Asked below without a nested event loop, as every question of this window is.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PathDialog::chosen, this, &AsFoundPage::backupChosen);
    dialog->open();
}

// The order matters: a refused target is turned down before anything else, a free name is saved
// straight away, and only an existing file leads to a question.
void AsFoundPage::backupChosen(const QString &file)
{
    if (const std::optional<QString> refusal = RefuseBackupTarget(file)) {
        m_message->setText(*refusal);
        return;
    }
    if (!SomethingAt(file)) {
        saveBackup(file);
        return;
    }
    auto *question = new QMessageBox(QMessageBox::Question, tr("Save a backup"),
                                     tr("%1 exists. Replace it with this backup?").arg(file),
                                     QMessageBox::Yes | QMessageBox::No, this);
    // Pressing Enter without reading the question therefore keeps the existing file.
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The file name is captured by value: this function has returned, and its reference may be
    // gone, by the time the question is answered.
    connect(question, &QMessageBox::finished, this, [this, file](int result) {
        if (result == QMessageBox::Yes)
            saveBackup(file);
    });
    question->open();
}

void AsFoundPage::saveBackup(const QString &file)
{
    if (!m_shown)
        return;
    records::Backup backup;
    backup.parameters = m_shown->found.parameters;
    backup.time = m_shown->readAt;
    backup.port = m_shown->port;
    backup.tool = QStringLiteral("tarvik-assistant ") + QLatin1String(kVersion);
    // An error text means the write failed. Returning here keeps the path of a file that was not
    // written out of the as-found state.
    if (const std::optional<QString> error = WriteBackupFile(file, records::BackupJson(backup))) {
        m_message->setText(*error);
        setStatus(tr("Backup not saved"));
        return;
    }
    setStatus(tr("Backup saved"));
    m_message->setText(tr("Backup saved to %1 (the decimal point and the ADC shift are not reported by the "
                          "controller and are not in it).")
                           .arg(file));
    // Only a backup of as-found values is recorded with the workbench. One taken after a run wrote
    // is saved just the same, but it must not pass for the state before the run.
    if (m_shown->asFound && m_workbench.asFound()) {
        AsFound found = *m_workbench.asFound();
        found.backupPath = file;
        m_workbench.setAsFound(found);
    }
}

} // namespace tarvik::assistant
