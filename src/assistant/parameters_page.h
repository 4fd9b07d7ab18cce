#pragma once
// The Parameters page: the divisions, the scale division, the decimal point, the ADC shift and the
// accuracy class the calibration is to write. Each field is checked as it is typed, by the checks
// the command line and the calibration apply, and a refusal shows beside its field; the plan goes to
// the workbench only while every check passes and the technician uses them. Nothing is sent from
// here: the calibration writes them, as tarvik-cli calibrate does when it is given them.
// D and S are filled in from what the controller holds once it is read, where not typed already.

#include "assistant/page.h"
#include "assistant/workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace tarvik::assistant {

class ParametersPage : public Page {
    Q_OBJECT
public:
    explicit ParametersPage(Workbench &workbench, QWidget *parent = nullptr);

private:
    // The technician changed a field: she means to use what she types.
    void edited();
    void check();
    void fillFromAsFound();
    void showRunning(bool running);

    Workbench &m_workbench;
    QLineEdit *m_divisions;
    QLabel *m_divisionsRefusal;
    QLineEdit *m_scaleDivision;
    QLabel *m_scaleDivisionRefusal;
    QSpinBox *m_decimalPoint;
    QSpinBox *m_adcShift;
    QComboBox *m_class;
    QLabel *m_classRefusal;
    QCheckBox *m_use;
    QLabel *m_status;
    QLabel *m_asFound;
    bool m_divisionsTyped = false;
    bool m_scaleDivisionTyped = false;
};

} // namespace tarvik::assistant
