#pragma once
// The steps of a guided calibration as the Calibrate page lists them, each marked pending, in hand,
// done, failed or not needed, so the technician sees where the run stands and what comes next.

#include <QListWidget>

#include <optional>

namespace tarvik::assistant {

class CalibrationStepsList : public QListWidget {
    Q_OBJECT
public:
    enum class Step { Empty, Loaded, Counts, Write, ReadBack, WeightCheck, PutBack };
    enum class State { Pending, Current, Done, Failed, Skipped };
    static constexpr int kSteps = 7;

    explicit CalibrationStepsList(QWidget *parent = nullptr);

    // Every step pending; the write names the parameters when they are written too.
    void reset(bool writesParameters);
    void set(Step step, State state);
    // The step in hand, if any.
    std::optional<Step> current() const { return m_current; }

private:
    bool m_writesParameters = false;
    std::optional<Step> m_current;
};

} // namespace tarvik::assistant
