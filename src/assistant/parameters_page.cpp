/*
 * Turns what stands in the fields into the plan the calibration will write. A change of a field,
 * of the checkbox or of the controller's reading ends in check(), which has CheckParameterFields
 * judge the values, shows the refusals and hands the workbench a plan or none. Changes by hand go
 * through edited() first, which ticks the checkbox; values filled in from the controller do not.
 * The workbench holds the plan, so the page compares with it and keeps no copy.
 */
#include "assistant/parameters_page.h"

#include "assistant/accessible_name.h"

#include "assistant/parameter_fields.h"

#include <QGridLayout>

namespace tarvik::assistant {

namespace {

// The order of the list's entries after "None". "None" takes index 0, so check() reads a class
// only from an index above 0.
constexpr metrology::AccuracyClass kClasses[] = {metrology::AccuracyClass::II, metrology::AccuracyClass::III,
                                                 metrology::AccuracyClass::IIII};

// The one name serves as object name and as accessible name. Plain text format keeps a '<' in a
// refusal from being taken for markup.
QLabel *RefusalLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    SetAccessibleName(label, name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #b00000;"));
    return label;
}

QString ClassText(const std::optional<metrology::AccuracyClass> &accuracyClass)
{
    if (!accuracyClass)
        return ParametersPage::tr("no accuracy class");
    // A string_view need not end in a null character, so its length is passed along with its
    // pointer.
    const std::string_view name = metrology::ClassName(*accuracyClass);
    return ParametersPage::tr("class %1")
        .arg(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

} // namespace

// The order matters: the widgets get their ranges and entries first, then the signals are
// connected, and only then are the fields filled and checked. The m_status used here is this
// page's label; the base's private text of the same name is reached through setStatus().
ParametersPage::ParametersPage(Workbench &workbench, QWidget *parent)
    : Page(tr("Parameters"), QStringLiteral("parameters"), parent), m_workbench(workbench),
      m_divisions(new QLineEdit(this)),
      m_divisionsRefusal(RefusalLabel(QStringLiteral("Divisions refusal"), this)),
      m_scaleDivision(new QLineEdit(this)),
      m_scaleDivisionRefusal(RefusalLabel(QStringLiteral("Scale division refusal"), this)),
      m_decimalPoint(new QSpinBox(this)), m_adcShift(new QSpinBox(this)), m_class(new QComboBox(this)),
      m_classRefusal(RefusalLabel(QStringLiteral("Accuracy class refusal"), this)),
      m_use(new QCheckBox(tr("&Use these parameters for the calibration"), this)), m_status(new QLabel(this)),
      m_asFound(new QLabel(this))
{
    setInstruction(tr("Set the scale's divisions and scale division, and its accuracy class if it is to be "
                      "verified. Nothing is sent from this page: the calibration writes these parameters "
                      "into the controller (the Calibrate page)."));

    auto *grid = new QGridLayout;
    // The refusals' column takes the spare width, so a long refusal has room to wrap while the
    // fields stay narrow.
    grid->setColumnStretch(2, 1);
    // Lays out one row: caption, field and, where there is one, the refusal. The buddy makes the
    // caption's '&' shortcut move the focus to the field. The decimal point and the ADC shift pass
    // no refusal label, since their spin boxes cannot leave the range.
    const auto addRow = [this, grid](int row, const QString &caption, QWidget *field, QLabel *refusal,
                                     const QString &name) {
        field->setObjectName(name);
        SetAccessibleName(field, name);
        field->setMaximumWidth(160);
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        if (refusal)
            grid->addWidget(refusal, row, 2);
    };
    addRow(0, tr("&Divisions (D):"), m_divisions, m_divisionsRefusal, QStringLiteral("Divisions"));
    addRow(1, tr("&Scale division (S, g):"), m_scaleDivision, m_scaleDivisionRefusal,
           QStringLiteral("Scale division"));
    m_decimalPoint->setRange(0, 3);
    addRow(2, tr("Decimal &point:"), m_decimalPoint, nullptr, QStringLiteral("Decimal point"));
    // A new spin box stands at 0, so this range moves it to 1 and emits valueChanged. Were
    // edited() connected already, that would tick the checkbox before the technician touched
    // anything.
    m_adcShift->setRange(1, 8);
    addRow(3, tr("&ADC shift:"), m_adcShift, nullptr, QStringLiteral("ADC shift"));
    m_class->addItem(tr("None"));
    for (const metrology::AccuracyClass c : kClasses) {
        const std::string_view name = metrology::ClassName(c);
        // The enumerator travels as the entry's data, and check() casts it back, so the shown name
        // is never parsed.
        m_class->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                         static_cast<int>(c));
    }
    addRow(4, tr("Accuracy &class:"), m_class, m_classRefusal, QStringLiteral("Accuracy class"));
    content()->addLayout(grid);

    auto *note =
        new QLabel(tr("The controller does not report its decimal point and ADC shift: the values above "
                      "are written as they stand. With a class, D and S must lie within its limits."),
                   this);
    note->setWordWrap(true);
    content()->addWidget(note);
    m_asFound->setObjectName(QStringLiteral("As found parameters"));
    SetAccessibleName(m_asFound, m_asFound->objectName());
    m_asFound->setWordWrap(true);
    content()->addWidget(m_asFound);
    m_use->setObjectName(QStringLiteral("Use these parameters"));
    SetAccessibleName(m_use, m_use->objectName());
    content()->addWidget(m_use);
    m_status->setObjectName(QStringLiteral("Planned parameters"));
    SetAccessibleName(m_status, m_status->objectName());
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    content()->addWidget(m_status);
    content()->addStretch(1);

    // Only what the technician does marks a field as hers: the fill-in from the controller does not.
    connect(m_divisions, &QLineEdit::textEdited, this, [this] {
        // Set before edited() runs; from here on fillFromAsFound() leaves this field alone, while
        // the other field keeps its own flag.
        m_divisionsTyped = true;
        edited();
    });
    connect(m_scaleDivision, &QLineEdit::textEdited, this, [this] {
        m_scaleDivisionTyped = true;
        edited();
    });
    // textChanged also fires for setText, so values filled in from the controller are checked too.
    // A typed character therefore reaches check() twice, which costs only a second look at the
    // same values.
    connect(m_divisions, &QLineEdit::textChanged, this, &ParametersPage::check);
    connect(m_scaleDivision, &QLineEdit::textChanged, this, &ParametersPage::check);
    // Nothing in the page sets the spin boxes after this point, so a changed value is the
    // technician's doing.
    connect(m_decimalPoint, &QSpinBox::valueChanged, this, &ParametersPage::edited);
    connect(m_adcShift, &QSpinBox::valueChanged, this, &ParametersPage::edited);
    // activated comes only from a choice by the user, and also when she picks the entry already
    // shown: choosing "None" again still ticks the checkbox.
    connect(m_class, &QComboBox::activated, this, &ParametersPage::edited);
    connect(m_class, &QComboBox::currentIndexChanged, this, &ParametersPage::check);
    connect(m_use, &QCheckBox::toggled, this, &ParametersPage::check);
    connect(&m_workbench, &Workbench::asFoundChanged, this, &ParametersPage::fillFromAsFound);
    connect(&m_workbench, &Workbench::runningChanged, this, &ParametersPage::showRunning);
    // The workbench may hold a reading from before the page existed, so its signal alone is not
    // enough. If there is none, no text changes and no signal runs check(), hence the direct call.
    fillFromAsFound();
    check();
}

// Also holds after she has unticked the checkbox: the next edit ticks it again.
void ParametersPage::edited()
{
    // Ticking it emits toggled, which checks.
    if (!m_use->isChecked())
        m_use->setChecked(true);
    else
        check();
}

// Runs again with each new reading and replaces D and S one by one, each only while its own flag
// is unset. The line about the controller is renewed either way, so she can compare it with what
// she typed.
void ParametersPage::fillFromAsFound()
{
    const std::optional<AsFound> &found = m_workbench.asFound();
    if (!found) {
        // D and S keep what they hold; only this line says that no reading is there.
        m_asFound->setText(tr("The controller's parameters have not been read yet (the As found page)."));
        return;
    }
    const protocol::ScaleParameters &p = found->parameters;
    m_asFound->setText(
        tr("The controller holds %1 divisions of %2 g.").arg(p.divisions).arg(p.scaleDivision));
    if (!m_divisionsTyped)
        m_divisions->setText(QString::number(p.divisions));
    if (!m_scaleDivisionTyped)
        m_scaleDivision->setText(QString::number(p.scaleDivision));
}

// The one place that judges the fields and sets the plan. It may run as often as signals arrive,
// because it works from the widgets' present values and touches the workbench only on a
// difference.
void ParametersPage::check()
{
    ParameterFields fields{m_divisions->text(), m_scaleDivision->text(), m_decimalPoint->value(),
                           m_adcShift->value(), std::nullopt};
    if (m_class->currentIndex() > 0)
        fields.accuracyClass = static_cast<metrology::AccuracyClass>(m_class->currentData().toInt());
    const CheckedFields checked = CheckParameterFields(fields);
    // An empty field is asked for only once the technician means to use the fields.
    const bool use = m_use->isChecked();
    // The condition groups as (use or not empty) before the '?'. With the checkbox unticked an
    // empty field stays silent, but wrong text in it is still refused.
    m_divisionsRefusal->setText(use || !m_divisions->text().trimmed().isEmpty() ? checked.divisionsRefusal
                                                                                : QString());
    m_scaleDivisionRefusal->setText(
        use || !m_scaleDivision->text().trimmed().isEmpty() ? checked.scaleDivisionRefusal : QString());
    m_classRefusal->setText(checked.accuracyClassRefusal);

    // Unticking the checkbox withdraws the plan even when the fields pass.
    const std::optional<PlannedParameters> planned = use ? checked.planned : std::nullopt;
    // Two absent plans count as the same, so typing in a field that is still refused does not set
    // an empty plan again and again.
    if (!SamePlan(planned, m_workbench.planned()))
        m_workbench.setPlanned(planned);

    // This short form goes out through statusChanged; the label below gives the same three cases
    // in full.
    if (!use)
        setStatus(tr("Not used"));
    else if (!planned)
        setStatus(tr("Not planned: correct the fields in red"));
    else
        setStatus(tr("Planned: %1 divisions of %2 g, %3")
                      .arg(planned->values.divisions)
                      .arg(planned->values.scaleDivision)
                      .arg(ClassText(planned->accuracyClass)));
    if (!use) {
        m_status->setText(
            tr("Not used: the calibration computes with the controller's own divisions and scale "
               "division and writes no parameters."));
    } else if (!planned) {
        m_status->setText(
            tr("Not planned: correct what is marked in red. Until then the calibration would use "
               "the controller's own divisions and scale division and write no parameters."));
    } else {
        // 3000 divisions of 2 g show a capacity of 6000 g. One factor is widened to 64 bits before
        // the product, so the capacity cannot overflow 32 bits.
        const calibration::ScaleParameterValues &v = planned->values;
        m_status->setText(
            tr("Planned: %1 divisions of %2 g (capacity %3 g), decimal point %4, ADC shift %5, %6. "
               "They are written into the controller with the calibration.")
                .arg(v.divisions)
                .arg(v.scaleDivision)
                .arg(static_cast<qint64>(v.divisions) * v.scaleDivision)
                .arg(v.decimalPoint)
                .arg(v.adcShift)
                .arg(ClassText(planned->accuracyClass)));
    }
}

// Disabling stops only input by hand: a reading that arrives meanwhile still fills the fields not
// typed in.
void ParametersPage::showRunning(bool running)
{
    // A run has copied its plan at its start: a change now would only seem to reach it.
    for (QWidget *field : std::initializer_list<QWidget *>{m_divisions, m_scaleDivision, m_decimalPoint,
                                                           m_adcShift, m_class, m_use})
        field->setEnabled(!running);
}

} // namespace tarvik::assistant
