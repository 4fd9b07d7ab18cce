#pragma once
// The Restore page: a backup file chosen and checked as the command line checks it (read, parsed,
// its values through the same checks as "Save in scale" before anything is sent), what it will
// write shown before the start, then the run itself (the decimal point and ADC shift it used, the
// read-back), its end in plain words (what the controller holds now) and the record it left.

#include "assistant/page.h"
#include "assistant/procedure_run.h"
#include "assistant/workbench.h"
#include "procedures/technician.h"
#include "records/backup_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <optional>

namespace tarvik::assistant {

class RestorePage : public Page, public procedures::Technician {
    Q_OBJECT
public:
    explicit RestorePage(Workbench &workbench, QWidget *parent = nullptr);

    bool busy() const override { return m_run->active(); }
    bool writing() const override { return m_writing; }
    void cancel() override;

    // Technician: what the restore says as it goes.
    void ask(const procedures::Question &question) override;
    void parametersRead(const protocol::ScaleParameters &parameters,
                        procedures::ParametersStep step) override;
    void restoreValues(int decimalPoint, int adcShift, const QString &source) override;
    void writtenAndReadBack() override;

private:
    void chooseBackup();
    void backupChosen(const QString &file);
    void showPlan();
    void showButtons();
    void start();
    void answer();
    void ended();
    void say(const QString &line);
    // What the choice of a backup came to, while no restore runs: a finished one keeps its end.
    void showIdleStatus(const QString &status);

    Workbench &m_workbench;
    ProcedureRun *m_run;
    QPushButton *m_choose;
    QLabel *m_file;
    QLabel *m_backupText;
    QCheckBox *m_giveValues;
    QSpinBox *m_decimalPoint;
    QSpinBox *m_adcShift;
    QComboBox *m_class;
    QLabel *m_plan;
    QPushButton *m_start;
    QPushButton *m_cancel;
    QPushButton *m_continue;
    QLabel *m_banner;
    QPlainTextEdit *m_progress;
    QLabel *m_outcome;
    QLabel *m_record;
    std::optional<records::Backup> m_backup;
    QString m_backupFile;
    bool m_refused = false; // the backup's values would be refused: nothing may start
    bool m_writing = false;
    bool m_frameMaySend = false; // the parameters were found: the frames go out from here
};

} // namespace tarvik::assistant
