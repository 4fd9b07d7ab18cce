#include "assistant/restore_page.h"
#include "assistant/run_texts.h"

#include "assistant/accessible_name.h"

#include "assistant/chosen_files.h"
#include "calibration/calibration_checks.h"
#include "metrology/accuracy_class.h"
#include "procedures/restore.h"
#include "procedures/value_text.h"

#include <QDir>
#include "assistant/path_dialog.h"
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>

#include <variant>

namespace tarvik::assistant {

using procedures::ControllerLeft;

namespace {

// What a restore will write besides the backup's four values, decided as the restore decides it:
// the values given here, else those a backup was given by hand, else the controller's usual ones.
struct ExtraValues {
    int decimalPoint = 0;
    int adcShift = 1;
    QString source;
};

ExtraValues ExtraValuesOf(const records::Backup &backup, std::optional<int> decimalPoint,
                          std::optional<int> adcShift)
{
    ExtraValues values{0, 1, QStringLiteral("the usual values")};
    if (backup.decimalPoint || backup.adcShift) {
        values.source = QStringLiteral("the backup file");
        values.decimalPoint = backup.decimalPoint.value_or(values.decimalPoint);
        values.adcShift = backup.adcShift.value_or(values.adcShift);
    }
    if (decimalPoint || adcShift) {
        values.source = QStringLiteral("the options");
        values.decimalPoint = decimalPoint.value_or(values.decimalPoint);
        values.adcShift = adcShift.value_or(values.adcShift);
    }
    return values;
}

template <typename T> std::optional<QString> RefusalOf(const calibration::CheckResult<T> &checked)
{
    if (const calibration::Refusal *refusal = std::get_if<calibration::Refusal>(&checked))
        return QString::fromStdString(refusal->logLine);
    return std::nullopt;
}

// The first refusal the restore would end with, before anything is sent.
std::optional<QString> RefusalOf(const records::Backup &backup, const ExtraValues &extra,
                                 std::optional<metrology::AccuracyClass> accuracyClass)
{
    const protocol::ScaleParameters &p = backup.parameters;
    if (auto refused = RefusalOf(
            calibration::CheckParameters({p.divisions, p.scaleDivision, extra.decimalPoint, extra.adcShift})))
        return refused;
    if (auto refused = RefusalOf(calibration::CheckCalibration(p.swing, p.adcZero)))
        return refused;
    if (accuracyClass) {
        if (const auto refused = metrology::RefuseForClass(*accuracyClass, p.divisions, p.scaleDivision))
            return QString::fromStdString(*refused);
    }
    return std::nullopt;
}

QString RestoreLeftText(ControllerLeft left)
{
    switch (left) {
    case ControllerLeft::Unchanged:
        return QObject::tr("Nothing was written: the controller holds what it held before.");
    case ControllerLeft::Written:
        return QObject::tr(
            "The controller holds the backup's values: they were written, read back and match.");
    case ControllerLeft::WrittenUnchecked:
        return QObject::tr("The backup's values were written, but the read-back did not finish: read the "
                           "parameters on the As found page before going on.");
    case ControllerLeft::PutBack:
        return QObject::tr("What was written failed its check, and the values found before were written back "
                           "and read back.");
    case ControllerLeft::Unknown:
        return QObject::tr(
            "The controller may hold some or all of what was sent: read its parameters on the As "
            "found page before going on.");
    }
    return {};
}

QLabel *TextLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    SetAccessibleName(label, name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText); // file names and backup texts come from outside
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

RestorePage::RestorePage(Workbench &workbench, QWidget *parent)
    : Page(tr("Restore"), QStringLiteral("restore"), parent), m_workbench(workbench),
      m_run(new ProcedureRun(workbench, this)), m_choose(new QPushButton(tr("C&hoose a backup…"), this)),
      m_file(TextLabel(tr("Backup file"), this)), m_backupText(TextLabel(tr("Backup"), this)),
      m_giveValues(new QCheckBox(tr("&Options: decimal point and ADC shift"), this)),
      m_decimalPoint(new QSpinBox(this)), m_adcShift(new QSpinBox(this)), m_class(new QComboBox(this)),
      m_plan(TextLabel(tr("To be written"), this)), m_start(new QPushButton(tr("&Start"), this)),
      m_cancel(new QPushButton(tr("&Cancel"), this)), m_continue(new QPushButton(tr("Co&ntinue"), this)),
      m_banner(TextLabel(tr("Paused"), this)), m_progress(new QPlainTextEdit(this)),
      m_outcome(TextLabel(tr("Outcome"), this)), m_record(TextLabel(tr("Restore record"), this))
{
    setInstruction(
        tr("Choose a backup file (the As found page makes one), check what will "
           "be written, then start: its values are written and read back."));
    auto *file = new QHBoxLayout;
    file->addWidget(m_choose);
    file->addWidget(m_file, 1);
    content()->addLayout(file);
    content()->addWidget(m_backupText);

    auto *extra = new QHBoxLayout;
    m_decimalPoint->setRange(0, 3);
    SetAccessibleName(m_decimalPoint, tr("Decimal point"));
    m_decimalPoint->setPrefix(tr("decimal point "));
    m_adcShift->setRange(1, 8);
    SetAccessibleName(m_adcShift, tr("ADC shift"));
    m_adcShift->setPrefix(tr("ADC shift "));
    SetAccessibleName(m_giveValues, tr("Decimal point and ADC shift given"));
    extra->addWidget(m_giveValues);
    extra->addWidget(m_decimalPoint);
    extra->addWidget(m_adcShift);
    extra->addSpacing(24);
    SetAccessibleName(m_class, tr("Accuracy class"));
    m_class->addItem(tr("none"));
    for (const metrology::AccuracyClass accuracyClass :
         {metrology::AccuracyClass::II, metrology::AccuracyClass::III, metrology::AccuracyClass::IIII}) {
        const std::string_view name = metrology::ClassName(accuracyClass);
        m_class->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                         static_cast<int>(accuracyClass));
    }
    auto *classLabel = new QLabel(tr("Accuracy c&lass:"), this);
    classLabel->setBuddy(m_class);
    extra->addWidget(classLabel);
    extra->addWidget(m_class);
    extra->addStretch(1);
    content()->addLayout(extra);
    content()->addWidget(m_plan);

    auto *buttons = new QHBoxLayout;
    m_start->setDefault(true);
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_continue);
    buttons->addStretch(1);
    content()->addLayout(buttons);
    m_banner->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; color: #3d2e00; padding: 6px; }"));
    m_banner->hide();
    content()->addWidget(m_banner);
    m_progress->setReadOnly(true);
    SetAccessibleName(m_progress, tr("Progress"));
    m_progress->setMinimumHeight(60);
    content()->addWidget(m_progress, 1);
    content()->addWidget(m_outcome);
    content()->addWidget(m_record);
    m_continue->hide();

    connect(m_choose, &QPushButton::clicked, this, &RestorePage::chooseBackup);
    connect(m_giveValues, &QCheckBox::toggled, this, &RestorePage::showPlan);
    connect(m_decimalPoint, &QSpinBox::valueChanged, this, &RestorePage::showPlan);
    connect(m_adcShift, &QSpinBox::valueChanged, this, &RestorePage::showPlan);
    connect(m_class, &QComboBox::currentIndexChanged, this, &RestorePage::showPlan);
    connect(m_start, &QPushButton::clicked, this, &RestorePage::start);
    connect(m_cancel, &QPushButton::clicked, this, &RestorePage::cancel);
    connect(m_continue, &QPushButton::clicked, this, &RestorePage::answer);
    connect(m_run, &ProcedureRun::finished, this, &RestorePage::ended);
    connect(m_run, &ProcedureRun::paused, this, [this](const QString &message) {
        m_banner->setText(
            tr("Paused: the line was lost (%1). So far: %2 Plug the adapter back in and the restore goes "
               "on where it stopped, or cancel it.")
                .arg(message, m_frameMaySend ? tr("the backup's frames may have been sent; the read-back "
                                                  "after the adapter's return tells.")
                                             : tr("nothing was written.")));
        m_banner->show();
        setStatus(tr("Paused: adapter pulled"));
    });
    connect(m_run, &ProcedureRun::resumed, this, [this] {
        m_banner->hide();
        setStatus(tr("Restoring"));
        say(tr("The line is back: the restore goes on."));
    });
    connect(&m_workbench, &Workbench::runningChanged, this, &RestorePage::showButtons);
    connect(&m_workbench.connection(), &Connection::stateChanged, this, &RestorePage::showButtons);
    showPlan();
}

void RestorePage::chooseBackup()
{
    const QString start =
        m_backupFile.isEmpty() ? m_workbench.recordFolder() : QFileInfo(m_backupFile).path();
    auto *dialog = new PathDialog(this, tr("Choose a backup"), start, tr("Backups (*.json);;All files (*)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PathDialog::chosen, this, &RestorePage::backupChosen);
    dialog->open();
}

void RestorePage::backupChosen(const QString &file)
{
    if (busy())
        return;
    m_backup.reset();
    m_backupFile = file;
    m_file->setText(QDir::toNativeSeparators(file));
    const std::variant<QByteArray, QString> read = ReadChosenFile(file);
    if (const QString *error = std::get_if<QString>(&read)) {
        m_backupText->setText(tr("Not usable: %1.").arg(*error));
        showPlan();
        return;
    }
    try {
        m_backup = records::ParseBackup(std::get<QByteArray>(read));
    } catch (const records::BackupError &error) {
        m_backupText->setText(tr("Not usable: %1").arg(QString::fromStdString(error.what())));
        showPlan();
        return;
    }
    m_backupText->setText(tr("%1, saved %2 by %3 from %4.")
                              .arg(procedures::ParametersText(m_backup->parameters),
                                   m_backup->time.isValid() ? m_backup->time.toLocalTime().toString(
                                                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                            : tr("at an unknown time"),
                                   m_backup->tool.isEmpty() ? tr("an unknown tool") : m_backup->tool,
                                   m_backup->port.isEmpty() ? tr("an unknown port") : m_backup->port));
    // What it held by hand is offered as the values to give, so changing them starts from there.
    if (m_backup->decimalPoint)
        m_decimalPoint->setValue(*m_backup->decimalPoint);
    if (m_backup->adcShift)
        m_adcShift->setValue(*m_backup->adcShift);
    showPlan();
}

void RestorePage::showPlan()
{
    m_decimalPoint->setEnabled(m_giveValues->isChecked());
    m_adcShift->setEnabled(m_giveValues->isChecked());
    m_refused = false;
    if (!m_backup) {
        m_plan->setText(m_backupFile.isEmpty() ? tr("No backup chosen yet.")
                                               : tr("Nothing will be written."));
        showIdleStatus(m_backupFile.isEmpty() ? tr("No backup chosen") : tr("Backup not usable"));
        showButtons();
        return;
    }
    const bool given = m_giveValues->isChecked();
    const ExtraValues extra =
        ExtraValuesOf(*m_backup, given ? std::optional<int>(m_decimalPoint->value()) : std::nullopt,
                      given ? std::optional<int>(m_adcShift->value()) : std::nullopt);
    std::optional<metrology::AccuracyClass> accuracyClass;
    if (m_class->currentIndex() > 0)
        accuracyClass = static_cast<metrology::AccuracyClass>(m_class->currentData().toInt());
    const protocol::ScaleParameters &p = m_backup->parameters;
    if (const std::optional<QString> refusal = RefusalOf(*m_backup, extra, accuracyClass)) {
        m_refused = true;
        m_plan->setText(tr("Refused: %1. Nothing will be written.").arg(*refusal));
        showIdleStatus(tr("Refused: nothing will be written"));
        showButtons();
        return;
    }
    m_plan->setText(
        tr("To be written: %1 divisions of %2, decimal point %3 and ADC shift %4 (from %5: a backup "
           "cannot hold them); then the calibration, zero %6 and swing %7.")
            .arg(p.divisions)
            .arg(procedures::Grams(p.scaleDivision))
            .arg(extra.decimalPoint)
            .arg(extra.adcShift)
            .arg(extra.source)
            .arg(p.adcZero)
            .arg(p.swing));
    showIdleStatus(tr("Ready to write %1").arg(QFileInfo(m_backupFile).fileName()));
    showButtons();
}

void RestorePage::showButtons()
{
    const bool running = busy();
    m_choose->setEnabled(!running);
    m_giveValues->setEnabled(!running);
    m_class->setEnabled(!running);
    m_start->setEnabled(!running && m_backup && !m_refused && !m_workbench.running() &&
                        m_workbench.connection().isOpen());
    m_cancel->setEnabled(running);
}

void RestorePage::start()
{
    if (!m_backup || m_refused)
        return;
    const bool given = m_giveValues->isChecked();
    procedures::RestorePlan plan{
        *m_backup, m_backupFile, given ? std::optional<int>(m_decimalPoint->value()) : std::nullopt,
        given ? std::optional<int>(m_adcShift->value()) : std::nullopt, std::nullopt};
    if (m_class->currentIndex() > 0)
        plan.accuracyClass = static_cast<metrology::AccuracyClass>(m_class->currentData().toInt());
    m_progress->clear();
    m_outcome->clear();
    m_record->clear();
    m_banner->hide();
    m_writing = false;
    // Said first: the run tells its first steps as soon as it starts.
    say(tr("Restoring from %1…").arg(QDir::toNativeSeparators(m_backupFile)));
    setStatus(tr("Restoring"));
    const std::optional<QString> refused = m_run->start([this, plan](session::Conversation &conversation) {
        return std::make_unique<procedures::Restore>(conversation, *this, plan);
    });
    if (refused) {
        m_progress->clear();
        m_outcome->setText(*refused);
        setStatus(tr("Not started"));
        return;
    }
    emit busyChanged(true);
    showButtons();
}

void RestorePage::cancel()
{
    if (!busy())
        return;
    say(tr("Cancelling…"));
    m_run->cancel();
}

void RestorePage::answer()
{
    m_continue->hide();
    m_run->answer();
}

void RestorePage::ask(const procedures::Question &question)
{
    say(question.instruction);
    m_continue->show();
    m_continue->setFocus();
}

void RestorePage::parametersRead(const protocol::ScaleParameters &parameters, procedures::ParametersStep step)
{
    say(step == procedures::ParametersStep::ReadBack
            ? tr("Read back: %1.").arg(procedures::ParametersText(parameters))
            : tr("Found: %1.").arg(procedures::ParametersText(parameters)));
    // The frames follow what was found at once.
    if (step == procedures::ParametersStep::AsFound)
        m_frameMaySend = true;
}

void RestorePage::restoreValues(int decimalPoint, int adcShift, const QString &source)
{
    // The checks have passed: from here the frames may go out.
    m_writing = true;
    say(tr("Decimal point %1 and ADC shift %2, from %3 (a backup cannot hold them).")
            .arg(decimalPoint)
            .arg(adcShift)
            .arg(PageWording(source)));
}

void RestorePage::writtenAndReadBack()
{
    say(tr("Verified: the controller holds what was written."));
}

void RestorePage::ended()
{
    m_writing = false;
    m_frameMaySend = false;
    m_banner->hide();
    m_continue->hide();
    const procedures::End &end = m_run->end();
    if (!end.failure)
        setStatus(tr("Restored"));
    else if (end.failure->kind() == session::FailureKind::Interrupted)
        setStatus(tr("Cancelled"));
    else
        setStatus(tr("Not restored"));
    QString outcome;
    if (!end.failure)
        outcome = tr("Restored.");
    else if (end.failure->kind() == session::FailureKind::Interrupted)
        outcome = tr("Cancelled (%1).").arg(PageWording(end.failure->message()));
    else
        outcome = tr("The restore did not finish: %1.").arg(PageWording(end.failure->message()));
    if (end.record && end.record->asFound) {
        const QString before = procedures::ParametersText(*end.record->asFound);
        outcome +=
            QLatin1Char(' ') +
            (end.record->asLeft
                 ? tr("Before: %1. After: %2.").arg(before, procedures::ParametersText(*end.record->asLeft))
                 : tr("Before: %1.").arg(before));
    }
    m_outcome->setText(outcome + QLatin1Char('\n') + RestoreLeftText(end.controller));
    if (!m_run->recordPath().isEmpty())
        m_record->setText(tr("Record: %1").arg(QDir::toNativeSeparators(m_run->recordPath())));
    else if (!m_run->recordError().isEmpty())
        m_record->setText(tr("The record could not be written: %1").arg(m_run->recordError()));
    else
        m_record->setText(tr("No record: the restore ended before the controller said what it held."));
    emit busyChanged(false);
    showButtons();
}

void RestorePage::showIdleStatus(const QString &status)
{
    if (!busy())
        setStatus(status);
}

void RestorePage::say(const QString &line)
{
    m_progress->appendPlainText(line);
}

} // namespace tarvik::assistant
