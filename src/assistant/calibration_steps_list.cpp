#include "assistant/calibration_steps_list.h"

#include <QFontMetrics>

#include <algorithm>
#include <array>

namespace tarvik::assistant {

namespace {

const std::array<const char *, CalibrationStepsList::kSteps> kNames{{
    QT_TRANSLATE_NOOP("tarvik::assistant::CalibrationStepsList",
                      "1. Empty platform: zero captured when stable"),
    QT_TRANSLATE_NOOP("tarvik::assistant::CalibrationStepsList",
                      "2. Weight on: reading captured when stable"),
    QT_TRANSLATE_NOOP("tarvik::assistant::CalibrationStepsList",
                      "3. Minimum counts per division (with a class)"),
    QT_TRANSLATE_NOOP("tarvik::assistant::CalibrationStepsList",
                      "4. Write the parameters and the calibration"),
    QT_TRANSLATE_NOOP("tarvik::assistant::CalibrationStepsList", "5. Read back and compare"),
    QT_TRANSLATE_NOOP("tarvik::assistant::CalibrationStepsList", "6. Check in weight mode"),
    QT_TRANSLATE_NOOP("tarvik::assistant::CalibrationStepsList",
                      "7. Put back what was found if the check fails"),
}};

} // namespace

CalibrationStepsList::CalibrationStepsList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < kSteps; ++i)
        addItem(QString());

    // Every step whole, in bold as the one in hand is, without a scroll bar.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int width = 0;
    for (int i = 0; i < kSteps; ++i) {
        set(static_cast<Step>(i), State::Skipped);
        width = std::max(width, metrics.horizontalAdvance(item(i)->text()));
    }
    const int frame = 2 * frameWidth();
    setFixedWidth(width + frame + 16);
    setFixedHeight((std::max(sizeHintForRow(0), metrics.height()) + 1) * kSteps + frame + 4);
    reset(false);
}

void CalibrationStepsList::reset(bool writesParameters)
{
    m_writesParameters = writesParameters;
    m_current.reset();
    for (int i = 0; i < kSteps; ++i)
        set(static_cast<Step>(i), State::Pending);
}

void CalibrationStepsList::set(Step step, State state)
{
    const auto index = static_cast<int>(step);
    QString name = tr(kNames[static_cast<std::size_t>(index)]);
    if (step == Step::Write && !m_writesParameters)
        name = tr("4. Write the calibration");
    QString mark;
    switch (state) {
    case State::Pending: mark = QStringLiteral("    "); break;
    case State::Current: mark = QStringLiteral("\u25B6 "); break;
    case State::Done: mark = QStringLiteral("\u2713 "); break;
    case State::Failed: mark = QStringLiteral("\u2717 "); break;
    case State::Skipped: mark = QStringLiteral("\u2013 "); break;
    }
    QListWidgetItem *row = item(index);
    row->setText(mark + name + (state == State::Skipped ? tr(" (not needed)") : QString()));
    QFont rowFont = font();
    rowFont.setBold(state == State::Current);
    row->setFont(rowFont);
    if (state == State::Current)
        m_current = step;
    else if (m_current == step)
        m_current.reset();
}

} // namespace tarvik::assistant
