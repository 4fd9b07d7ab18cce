#pragma once
// The verification of a scale against its accuracy class, as a procedure: the zero and the
// discrimination, increasing loads up to Max and back down through them to zero, then optionally
// eccentricity and repeatability. Each load is asked for, read once stable in weight mode, and
// judged against the maximum permissible error for that load at the stage; the verdict fails when
// any row or test does. Nothing is written into the controller.

#include "metrology/accuracy_class.h"
#include "metrology/permissible_error.h"
#include "procedures/procedure.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvik::procedures {

struct VerificationPlan {
    metrology::AccuracyClass accuracyClass = metrology::AccuracyClass::III;
    metrology::VerificationStage stage = metrology::VerificationStage::Initial;
    std::vector<std::int64_t> loads; // grams; empty: the class's default plan
    std::optional<int> eccentricity;  // supports of the load receptor
    std::optional<int> repeatability; // runs
    StableWait stable;
};

class Verification : public Procedure {
    Q_OBJECT
public:
    Verification(session::Conversation &conversation, Technician &technician, VerificationPlan plan,
                 QObject *parent = nullptr);

private:
    session::Task<> run() override;
    session::Task<> checkScale();
    session::Task<> zeroAndDiscrimination();
    session::Task<> loadSeries();
    session::Task<> eccentricity();
    session::Task<> repeatability();
    // Asks for the platform to be set up so, and gives the stable weight it then shows.
    session::Task<std::int64_t> measure(Question question, QString step);
    // The command line's text of the task: numbered, "then press Enter".
    Question numbered(Question question);
    const records::VerificationRow &addRow(const QString &test, std::optional<int> position, std::int64_t load,
                                           std::int64_t indication);
    void addOutcome(const QString &test, const QString &detail, bool pass);
    // What failed, joined; empty when the scale passed.
    QString verdict();

    VerificationPlan m_plan;
    records::CalibrationRecord &m_record;
    protocol::ScaleParameters m_scale;
    std::vector<std::int64_t> m_loads;
    int m_step = 0;
};

} // namespace tarvik::procedures
