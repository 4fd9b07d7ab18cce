#pragma once
// Writing a backup's parameters back into the controller: both frames checked before either is
// sent, so a refused value leaves the controller untouched, then read back. The decimal point and
// the ADC shift, which the controller never reports, come from the options given, else from a
// backup edited by hand, else from the window's starting values. The record starts once the
// checks have passed and the controller has said what it held.

#include "metrology/accuracy_class.h"
#include "procedures/procedure.h"
#include "records/backup_file.h"

#include <QString>

#include <optional>

namespace tarvik::procedures {

struct RestorePlan {
    records::Backup backup;
    QString file; // where the backup came from, for the record
    std::optional<int> decimalPoint; // given as options: they win over the backup's
    std::optional<int> adcShift;
    std::optional<metrology::AccuracyClass> accuracyClass; // D and S must lie within its limits
};

class Restore : public Procedure {
    Q_OBJECT
public:
    Restore(session::Conversation &conversation, Technician &technician, RestorePlan plan,
            QObject *parent = nullptr);

private:
    session::Task<> run() override;

    RestorePlan m_plan;
};

} // namespace tarvik::procedures
