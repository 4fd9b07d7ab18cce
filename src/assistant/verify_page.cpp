#include "assistant/verify_page.h"

#include "assistant/accessible_name.h"

#include "assistant/platform_drawing.h"
#include "assistant/run_texts.h"
#include "link/live_reading.h"
#include "metrology/test_loads.h"
#include "procedures/value_text.h"
#include "protocol/int_convert.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollArea>

#include <memory>

namespace tarvik::assistant {

using metrology::AccuracyClass;
using metrology::VerificationStage;
using procedures::DecimalText;
using procedures::Grams;

namespace {

// Often enough that "No reply" and the spread follow the platform as the technician watches it.
constexpr int kLiveRefreshMs = 500;

QString GramsList(const std::vector<std::int64_t> &loads)
{
    QStringList texts;
    for (const std::int64_t load : loads)
        texts << QString::number(load);
    return texts.join(QStringLiteral(", ")) + QStringLiteral(" g");
}

QFont Scaled(QFont font, double factor, bool bold = true)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

QTableWidgetItem *Cell(const QString &text, Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

TypedLoads ParseTypedLoads(const QString &text)
{
    TypedLoads typed;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString &entry : text.split(separators, Qt::SkipEmptyParts)) {
        const std::optional<std::int32_t> load = protocol::TryStrToInt(entry.toStdString());
        if (!load) {
            typed.error = VerifyPage::tr("Loads: \"%1\" is not a whole number of grams.").arg(entry);
            break;
        }
        if (*load < 0) {
            typed.error = VerifyPage::tr("Loads: %1 g is below zero.").arg(*load);
            break;
        }
        typed.loads.push_back(*load);
    }
    if (!typed.error.isEmpty())
        typed.loads.clear();
    return typed;
}

VerifyPage::VerifyPage(Workbench &workbench, QWidget *parent)
    : Page(tr("Verify"), QStringLiteral("verify"), parent), m_workbench(workbench), m_run(workbench),
      m_class(new QComboBox(this)), m_stage(new QComboBox(this)), m_loads(new QLineEdit(this)),
      m_eccentricityOn(new QCheckBox(tr("&Eccentricity on"), this)), m_supports(new QSpinBox(this)),
      m_repeatabilityOn(new QCheckBox(tr("&Repeatability"), this)), m_runs(new QSpinBox(this)),
      m_plan(new QLabel(this)), m_start(new QPushButton(tr("&Start"), this)),
      m_done(new QPushButton(tr("&Done, read it"), this)),
      m_cancelButton(new QPushButton(tr("C&ancel"), this)), m_message(new QLabel(this)),
      m_banner(new QLabel(this)), m_question(new QLabel(this)), m_reading(new QLabel(this)),
      m_steadiness(new QLabel(this)), m_table(new QTableWidget(0, ColumnCount, this)),
      m_side(new QWidget(this)), m_platform(new PlatformDrawing(m_side)), m_verdict(new QLabel(this)),
      m_failed(new QLabel(this)), m_record(new QLabel(this))
{
    setInstruction(
        tr("Choose the tests and Start; put each load on as asked and press Done once it is in place."));

    // The plan: one compact block, so the table keeps the height.
    auto *plan = new QGridLayout;
    m_class->addItem(QStringLiteral("II"), static_cast<int>(AccuracyClass::II));
    m_class->addItem(QStringLiteral("III"), static_cast<int>(AccuracyClass::III));
    m_class->addItem(QStringLiteral("IIII"), static_cast<int>(AccuracyClass::IIII));
    m_class->setCurrentIndex(1);
    SetAccessibleName(m_class, tr("Accuracy class"));
    auto *classLabel = new QLabel(tr("&Class:"), this);
    classLabel->setBuddy(m_class);
    m_stage->addItem(tr("Initial"), static_cast<int>(VerificationStage::Initial));
    m_stage->addItem(tr("In service"), static_cast<int>(VerificationStage::InService));
    SetAccessibleName(m_stage, tr("Stage"));
    auto *stageLabel = new QLabel(tr("S&tage:"), this);
    stageLabel->setBuddy(m_stage);
    m_loads->setPlaceholderText(tr("empty: the class's default plan"));
    m_loads->setToolTip(tr("Test loads in grams, separated by commas or blanks"));
    SetAccessibleName(m_loads, tr("Loads"));
    auto *loadsLabel = new QLabel(tr("&Loads (g):"), this);
    loadsLabel->setBuddy(m_loads);
    m_supports->setRange(1, 100);
    m_supports->setValue(4);
    m_supports->setSuffix(tr(" supports"));
    SetAccessibleName(m_supports, tr("Supports"));
    SetAccessibleName(m_eccentricityOn, tr("Eccentricity"));
    m_runs->setRange(3, 100);
    m_runs->setValue(3);
    m_runs->setSuffix(tr(" runs"));
    SetAccessibleName(m_runs, tr("Runs"));
    SetAccessibleName(m_repeatabilityOn, tr("Repeatability"));
    plan->addWidget(classLabel, 0, 0);
    plan->addWidget(m_class, 0, 1);
    plan->addWidget(stageLabel, 0, 2);
    plan->addWidget(m_stage, 0, 3);
    plan->addWidget(loadsLabel, 0, 4);
    plan->addWidget(m_loads, 0, 5, 1, 3);
    plan->addWidget(m_eccentricityOn, 1, 0, 1, 2);
    plan->addWidget(m_supports, 1, 2, 1, 2);
    plan->addWidget(m_repeatabilityOn, 1, 4);
    plan->addWidget(m_runs, 1, 5);
    plan->setColumnStretch(7, 1);
    content()->addLayout(plan);
    m_plan->setWordWrap(true);
    SetAccessibleName(m_plan, tr("Plan"));
    content()->addWidget(m_plan);

    auto *buttons = new QHBoxLayout;
    m_done->setAutoDefault(true); // Enter presses it once it has the focus
    SetAccessibleName(m_start, tr("Start"));
    SetAccessibleName(m_done, tr("Done"));
    SetAccessibleName(m_cancelButton, tr("Cancel"));
    buttons->addWidget(m_start);
    buttons->addWidget(m_done);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    content()->addLayout(buttons);
    m_message->setWordWrap(true);
    SetAccessibleName(m_message, tr("Verification message"));
    m_message->hide();
    content()->addWidget(m_message);

    m_banner->setWordWrap(true);
    SetAccessibleName(m_banner, tr("Paused"));
    m_banner->setFont(Scaled(m_banner->font(), 1.1));
    m_banner->setAutoFillBackground(true);
    QPalette warning = m_banner->palette();
    warning.setColor(QPalette::Window, QColor(0xff, 0xe0, 0x8a));
    warning.setColor(QPalette::WindowText, Qt::black);
    m_banner->setPalette(warning);
    m_banner->setMargin(6);
    m_banner->hide();
    content()->addWidget(m_banner);

    m_question->setWordWrap(true);
    m_question->setFont(Scaled(m_question->font(), 1.6));
    SetAccessibleName(m_question, tr("Question"));
    m_question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content()->addWidget(m_question);
    auto *live = new QHBoxLayout;
    m_reading->setFont(Scaled(m_reading->font(), 1.6));
    SetAccessibleName(m_reading, tr("Reading"));
    m_reading->setMinimumWidth(m_reading->fontMetrics().horizontalAdvance(QStringLiteral("-0000000 g")));
    live->addWidget(m_reading);
    SetAccessibleName(m_steadiness, tr("Steadiness"));
    m_steadiness->setWordWrap(true);
    live->addWidget(m_steadiness, 1);
    content()->addLayout(live);

    // The table, and beside it what belongs to the moment: the platform during eccentricity, the
    // verdict at the end.
    auto *middle = new QHBoxLayout;
    m_table->setHorizontalHeaderLabels(
        {tr("Test"), tr("Load (g)"), tr("Indication (g)"), tr("Error (e)"), tr("Limit (e)"), tr("Result")});
    SetAccessibleName(m_table, tr("Verification table"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumHeight(110);
    middle->addWidget(m_table, 1);
    auto *sideLayout = new QVBoxLayout(m_side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    m_platform->setMinimumHeight(120);
    m_platform->hide();
    sideLayout->addWidget(m_platform, 1);
    m_verdict->setFont(Scaled(m_verdict->font(), 1.5));
    m_verdict->setWordWrap(true);
    SetAccessibleName(m_verdict, tr("Verdict"));
    sideLayout->addWidget(m_verdict);
    m_failed->setWordWrap(true);
    m_failed->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetAccessibleName(m_failed, tr("What failed"));
    m_failed->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // However many rows failed, the list scrolls rather than pushing the rest off the page.
    auto *failedArea = new QScrollArea(m_side);
    failedArea->setWidget(m_failed);
    failedArea->setWidgetResizable(true);
    failedArea->setFrameShape(QFrame::NoFrame);
    failedArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideLayout->addWidget(failedArea, 1);
    m_record->setWordWrap(true);
    SetAccessibleName(m_record, tr("Record"));
    m_record->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sideLayout->addWidget(m_record);
    // Narrow enough that the table keeps its Result column whole beside it on a laptop.
    m_side->setFixedWidth(250);
    m_side->hide();
    middle->addWidget(m_side);
    content()->addLayout(middle, 1);

    setTabOrder(m_class, m_stage);
    setTabOrder(m_stage, m_loads);
    setTabOrder(m_loads, m_eccentricityOn);
    setTabOrder(m_eccentricityOn, m_supports);
    setTabOrder(m_supports, m_repeatabilityOn);
    setTabOrder(m_repeatabilityOn, m_runs);
    setTabOrder(m_runs, m_start);
    setTabOrder(m_start, m_done);
    setTabOrder(m_done, m_cancelButton);
    setTabOrder(m_cancelButton, m_table);

    connect(m_start, &QPushButton::clicked, this, &VerifyPage::start);
    connect(m_done, &QPushButton::clicked, this, &VerifyPage::done);
    connect(m_cancelButton, &QPushButton::clicked, this, &VerifyPage::cancel);
    connect(&m_run, &ProcedureRun::finished, this, &VerifyPage::finished);
    connect(&m_run, qOverload<const QString &>(&ProcedureRun::paused), this, &VerifyPage::paused);
    connect(&m_run, &ProcedureRun::resumed, this, &VerifyPage::resumed);
    for (QCheckBox *box : {m_eccentricityOn, m_repeatabilityOn})
        connect(box, &QCheckBox::toggled, this, &VerifyPage::showButtons);
    connect(m_class, &QComboBox::currentIndexChanged, this, &VerifyPage::showPlanPreview);
    connect(m_loads, &QLineEdit::textChanged, this, &VerifyPage::showPlanPreview);
    connect(m_eccentricityOn, &QCheckBox::toggled, this, &VerifyPage::showPlanPreview);
    connect(m_supports, &QSpinBox::valueChanged, this, &VerifyPage::showPlanPreview);
    connect(m_repeatabilityOn, &QCheckBox::toggled, this, &VerifyPage::showPlanPreview);
    connect(m_runs, &QSpinBox::valueChanged, this, &VerifyPage::showPlanPreview);
    connect(&m_workbench, &Workbench::plannedChanged, this, &VerifyPage::takeClassFromPlan);
    connect(&m_workbench, &Workbench::asFoundChanged, this, &VerifyPage::showPlanPreview);
    connect(&m_workbench, &Workbench::runningChanged, this, &VerifyPage::showButtons);
    Connection &connection = m_workbench.connection();
    connect(&connection, &Connection::stateChanged, this, &VerifyPage::showButtons);
    connect(&connection, &Connection::readingReceived, this, &VerifyPage::showLive);
    m_liveTimer.setInterval(kLiveRefreshMs);
    connect(&m_liveTimer, &QTimer::timeout, this, &VerifyPage::showLive);
    m_liveTimer.start();

    takeClassFromPlan();
    showPlanPreview();
    showButtons();
    showLive();
}

VerifyPage::~VerifyPage()
{
    m_liveTimer.stop();
}

void VerifyPage::cancel()
{
    m_run.cancel();
}

std::optional<procedures::VerificationPlan> VerifyPage::chosenPlan(QString &error) const
{
    const TypedLoads typed = ParseTypedLoads(m_loads->text());
    if (!typed.error.isEmpty()) {
        error = typed.error;
        return std::nullopt;
    }
    procedures::VerificationPlan plan;
    plan.accuracyClass = static_cast<AccuracyClass>(m_class->currentData().toInt());
    plan.stage = static_cast<VerificationStage>(m_stage->currentData().toInt());
    plan.loads = typed.loads;
    if (m_eccentricityOn->isChecked())
        plan.eccentricity = m_supports->value();
    if (m_repeatabilityOn->isChecked())
        plan.repeatability = m_runs->value();
    return plan;
}

void VerifyPage::start()
{
    QString error;
    const std::optional<procedures::VerificationPlan> plan = chosenPlan(error);
    if (!plan) {
        setMessage(error);
        return;
    }
    m_table->setRowCount(0);
    m_verdict->clear();
    m_failed->clear();
    m_record->clear();
    m_verdictSeen.reset();
    m_asked.reset();
    m_waitingStable.reset();
    m_paused = false;
    m_banner->hide();
    m_rowTests.clear();
    m_rowsAsked = 0;
    showSide();
    const ProcedureRun::Make make = [this, plan = *plan](session::Conversation &conversation) {
        procedures::Technician &technician = *this;
        return std::make_unique<procedures::Verification>(conversation, technician, plan);
    };
    if (const std::optional<QString> refused = m_run.start(make)) {
        setMessage(*refused);
        return;
    }
    setMessage({});
    if (!m_asked) {
        m_question->setText(tr("Reading the scale's divisions from the controller..."));
        showRunStatus(tr("Reading the controller"));
    }
    emit busyChanged(true);
    showButtons();
    showLive();
}

void VerifyPage::done()
{
    if (!m_asked || m_paused)
        return;
    // Cleared first: the answer may bring the next event at once.
    m_asked.reset();
    showButtons();
    showRunStatus(tr("Waiting for a stable reading"));
    m_run.answer();
}

void VerifyPage::finished()
{
    const procedures::End &end = m_run.end();
    if (m_verdictSeen) {
        const QString what =
            tr("class %1, %2 verification").arg(m_verdictSeen->accuracyClass, m_verdictSeen->stage);
        m_verdict->setText(m_verdictSeen->pass ? tr("Pass: %1").arg(what) : tr("FAIL: %1").arg(what));
        showRunStatus(m_verdictSeen->pass ? tr("Pass") : tr("Fail"));
        m_failed->setText(m_verdictSeen->failed.isEmpty()
                              ? QString()
                              : tr("What failed:") + QStringLiteral("\n\u2022 ") +
                                    m_verdictSeen->failed.join(QStringLiteral("\n\u2022 ")));
    } else {
        // Stopped before its verdict: cancelled, refused, or the link gave up.
        m_verdict->setText(VerdictTitle(end));
        showRunStatus(VerdictTitle(end));
        QString why = end.failure ? PageWording(end.failure->message()) : QString();
        if (!why.isEmpty())
            why[0] = why[0].toUpper();
        m_failed->setText(why + (why.isEmpty() ? QString() : QStringLiteral(". ")) +
                          tr("Nothing was written into the controller."));
    }
    if (!m_run.recordPath().isEmpty())
        m_record->setText(tr("Record written: %1 (its report beside it, as PDF)")
                              .arg(QDir::toNativeSeparators(m_run.recordPath())));
    else if (!m_run.recordError().isEmpty())
        m_record->setText(tr("The record could not be written: %1").arg(m_run.recordError()));
    else
        m_record->setText(tr("No record was left."));
    m_asked.reset();
    m_waitingStable.reset();
    m_paused = false;
    m_banner->hide();
    m_question->clear();
    m_platform->setPosition(0);
    m_platform->hide();
    showSide();
    emit busyChanged(false);
    showButtons();
    showPlanPreview();
    showLive();
}

void VerifyPage::paused(const QString &message)
{
    m_paused = true;
    m_banner->setText(
        tr("%1 is away: the verification waits for the adapter to come back, then goes on with the "
           "same step. A verification writes nothing into the controller, so nothing is left half "
           "done; Cancel ends it here.")
            .arg(m_workbench.connection().portName()));
    m_banner->setToolTip(message);
    m_banner->show();
    setStatus(tr("Paused: adapter pulled"));
    showButtons();
    showLive();
}

void VerifyPage::resumed()
{
    m_paused = false;
    m_banner->hide();
    setStatus(m_runStatus);
    showButtons();
    showLive();
}

void VerifyPage::showRunStatus(const QString &status)
{
    m_runStatus = status;
    if (!m_paused)
        setStatus(status);
}

void VerifyPage::setMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void VerifyPage::showSide()
{
    m_side->setVisible(!m_platform->isHidden() || !m_verdict->text().isEmpty());
}

void VerifyPage::showButtons()
{
    const bool active = m_run.active();
    m_start->setEnabled(!active && !m_workbench.running() && m_workbench.connection().isOpen());
    m_done->setEnabled(active && m_asked && !m_paused);
    m_cancelButton->setEnabled(active);
    for (QWidget *input :
         std::initializer_list<QWidget *>{m_class, m_stage, m_loads, m_eccentricityOn, m_repeatabilityOn})
        input->setEnabled(!active);
    m_supports->setEnabled(!active && m_eccentricityOn->isChecked());
    m_runs->setEnabled(!active && m_repeatabilityOn->isChecked());
}

// What Start will ask for, before the controller is asked: the default loads need the scale's
// divisions, known here only once the As found page has read them.
void VerifyPage::showPlanPreview()
{
    if (m_run.active())
        return;
    const TypedLoads typed = ParseTypedLoads(m_loads->text());
    if (!typed.error.isEmpty()) {
        m_plan->setText(typed.error);
        return;
    }
    const auto accuracyClass = static_cast<AccuracyClass>(m_class->currentData().toInt());
    const std::optional<AsFound> &found = m_workbench.asFound();
    const std::int32_t n = found ? found->parameters.divisions : 0;
    const std::int32_t e = found ? found->parameters.scaleDivision : 0;
    if (found) {
        if (const std::optional<std::string> refusal = metrology::RefuseForClass(accuracyClass, n, e)) {
            m_plan->setText(tr("The scale as found (%1 divisions of %2 g) does not fit: %3.")
                                .arg(n)
                                .arg(e)
                                .arg(QString::fromStdString(*refusal)));
            return;
        }
    }
    QString text;
    if (!typed.loads.empty()) {
        text = tr("Zero and discrimination, the loads %1 going up, then back down to zero")
                   .arg(GramsList(typed.loads));
    } else if (found) {
        text = tr("Zero and discrimination, the class's loads on %1 divisions of %2 g (%3) going up, then "
                  "back down "
                  "to zero")
                   .arg(n)
                   .arg(e)
                   .arg(GramsList(metrology::DefaultLoadPlan(accuracyClass, n, e)));
    } else {
        text =
            tr("Zero and discrimination, the class's loads from Min to Max going up, then back down to zero; "
               "the loads are chosen once the controller's divisions are read");
    }
    if (m_eccentricityOn->isChecked())
        text +=
            tr("; eccentricity at %1 positions").arg(metrology::EccentricityPositions(m_supports->value()));
    if (m_repeatabilityOn->isChecked())
        text += tr("; repeatability, %1 runs at half of Max").arg(m_runs->value());
    m_plan->setText(text + QLatin1Char('.'));
}

void VerifyPage::takeClassFromPlan()
{
    if (m_run.active())
        return;
    const std::optional<PlannedParameters> &planned = m_workbench.planned();
    const AccuracyClass chosen =
        planned && planned->accuracyClass ? *planned->accuracyClass : AccuracyClass::III;
    m_class->setCurrentIndex(m_class->findData(static_cast<int>(chosen)));
}

void VerifyPage::showLive()
{
    const link::ControllerSession &session = m_workbench.connection().session();
    const link::LiveReading live = link::AssessLiveReading(session);
    const std::optional<link::Reading> last = session.lastReading();
    if (session.isOpen() && last && live.current) {
        const bool weight = last->kind == protocol::ReadingKind::Weight;
        m_reading->setText(QString::number(last->value) + (weight ? QStringLiteral(" g") : QString()));
    } else {
        m_reading->setText(QStringLiteral("-"));
    }
    if (m_paused) {
        m_steadiness->setText(tr("Waiting for the adapter"));
        return;
    }
    if (m_waitingStable && session.isOpen()) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_workbench.connection().clock().now() - m_waitingSince);
        m_steadiness->setText(
            WaitingText(m_waitingKind, *m_waitingStable, session.spread(m_waitingStable->window), since));
        return;
    }
    m_steadiness->setText(link::LiveReadingText(live));
}

void VerifyPage::addTableRow(const QString &label, const QStringList &cells, bool pass)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, TestColumn, Cell(label, Qt::AlignLeft | Qt::AlignVCenter));
    for (int column = LoadColumn; column < ResultColumn && column - LoadColumn < cells.size(); ++column)
        m_table->setItem(row, column, Cell(cells[column - LoadColumn]));
    QTableWidgetItem *result = Cell(pass ? tr("pass") : tr("FAIL"), Qt::AlignCenter);
    if (!pass) {
        QFont bold = result->font();
        bold.setBold(true);
        result->setFont(bold);
        result->setBackground(QColor(0xf4, 0xb6, 0xb6));
        result->setForeground(Qt::black);
    }
    m_table->setItem(row, ResultColumn, result);
    m_table->scrollToBottom();
}

void VerifyPage::addOutcomeRow(const records::TestOutcome &outcome)
{
    addTableRow(outcome.test, {}, outcome.pass);
    const int row = m_table->rowCount() - 1;
    m_table->setSpan(row, LoadColumn, 1, ResultColumn - LoadColumn);
    QTableWidgetItem *detail = Cell(outcome.detail, Qt::AlignLeft | Qt::AlignVCenter);
    detail->setToolTip(outcome.detail);
    m_table->setItem(row, LoadColumn, detail);
}

void VerifyPage::ask(const procedures::Question &question)
{
    m_asked = question;
    m_waitingStable.reset();
    m_question->setText(question.instruction);
    // The load on the platform once done; the discrimination's 1.4 e is added to the empty one.
    const QString test = m_rowsAsked < m_rowTests.size() ? m_rowTests[m_rowsAsked] : QString();
    const QString load =
        question.load ? Grams(*question.load) : DecimalText(1.4 * m_scaleDivision) + tr(" g");
    QString row = tr("%1 %2").arg(test, load);
    if (question.position)
        row += tr(" on %1 %2")
                   .arg(question.positions == 4 ? tr("quarter") : tr("support"))
                   .arg(*question.position);
    ++m_rowsAsked;
    showRunStatus(tr("Row %1 of %2: %3").arg(m_rowsAsked).arg(m_rowTests.size()).arg(row));
    if (question.position) {
        m_platform->setPositions(question.positions);
        m_platform->setPosition(*question.position);
        m_platform->show();
    } else {
        m_platform->setPosition(0);
        m_platform->hide();
    }
    showSide();
    showButtons();
    if (isVisible())
        m_done->setFocus();
    showLive();
}

void VerifyPage::waiting(protocol::ReadingKind kind, const link::StabilityRule &rule)
{
    m_waitingStable = rule;
    m_waitingKind = kind;
    m_waitingSince = m_workbench.connection().clock().now();
    showLive();
}

void VerifyPage::readingTaken(const records::RecordedReading &)
{
    m_waitingStable.reset();
    showLive();
}

void VerifyPage::verificationPlanned(const procedures::VerificationPlanned &planned)
{
    // The order the verification asks in: zero, discrimination, the loads up, down through the same
    // loads below Max to the empty platform, then each eccentricity position and repeatability run.
    m_scaleDivision = planned.scaleDivision;
    m_rowTests = {tr("zero"), tr("discrimination")};
    m_rowTests.insert(m_rowTests.end(), planned.loads.size(), tr("increasing"));
    std::size_t down = planned.loads.empty() ? 0 : planned.loads.size() - 1;
    if (down == 0 || planned.loads.front() != 0)
        ++down;
    m_rowTests.insert(m_rowTests.end(), down, tr("decreasing"));
    if (planned.eccentricity)
        m_rowTests.insert(m_rowTests.end(), static_cast<std::size_t>(planned.eccentricity->positions),
                          tr("eccentricity"));
    if (planned.repeatability)
        m_rowTests.insert(m_rowTests.end(), static_cast<std::size_t>(planned.repeatability->runs),
                          tr("repeatability"));
    const std::int64_t max = static_cast<std::int64_t>(planned.divisions) * planned.scaleDivision;
    QString text =
        tr("Class %1 (%2) on %3 divisions of %4 g, Max %5: zero and discrimination, the loads %6 going "
           "up, then back down to zero")
            .arg(planned.accuracyClass, planned.stage)
            .arg(planned.divisions)
            .arg(planned.scaleDivision)
            .arg(Grams(max), GramsList(planned.loads));
    if (planned.eccentricity) {
        text += tr("; eccentricity with %1 at %2 positions")
                    .arg(Grams(planned.eccentricity->load))
                    .arg(planned.eccentricity->positions);
    }
    if (planned.repeatability) {
        text += tr("; repeatability with %1, %2 runs")
                    .arg(Grams(planned.repeatability->load))
                    .arg(planned.repeatability->runs);
    }
    m_plan->setText(text + QLatin1Char('.'));
}

void VerifyPage::rowJudged(const records::VerificationRow &row)
{
    addTableRow(procedures::RowLabel(row),
                {QString::number(row.load), QString::number(row.indication), DecimalText(row.errorE),
                 DecimalText(row.limitE)},
                row.pass);
    m_table->item(m_table->rowCount() - 1, ErrorColumn)->setToolTip(tr("%1 g").arg(DecimalText(row.error)));
}

void VerifyPage::outcomeJudged(const records::TestOutcome &outcome)
{
    addOutcomeRow(outcome);
}

void VerifyPage::verdict(const procedures::VerificationVerdict &verdict)
{
    m_verdictSeen = verdict;
}

} // namespace tarvik::assistant
