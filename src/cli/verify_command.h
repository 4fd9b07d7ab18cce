#pragma once
// The guided verification of a calibrated scale, in weight mode, as an inspector tests it against
// its accuracy class (metrology/). It writes nothing into the controller; it only switches it to
// weight mode ("G1") and reads.
//
// Order: the parameters the controller holds are read, and its n and e checked against the class;
// the loads (given, or the class's default plan) are checked against Max and e; all of that before
// the first question, so a bad load or class ends the command with status 1 before any weight is
// moved. Then, one question and one stable weight reading per step: zero (the empty platform) and
// discrimination (1.4 e added must change the indication), increasing loads, decreasing loads back
// to the empty platform, eccentricity (with --eccentricity), repeatability (with --repeatability).
//
// Each reading becomes a row of the table as it is taken: load, indication, error in g and in e,
// the limit at that load for the class and stage, pass or fail. Every test goes on after a failed
// row, so the table is whole. The verdict comes last: exit status 0 when every row and every
// outcome passed, 1 otherwise. The record (calibration_record.h) is filled as the run goes and
// saved however it ends.

#include "calibration_record.h"
#include "command_output.h"
#include "command_registry.h"
#include "guided_steps.h"
#include "metrology/accuracy_class.h"
#include "metrology/permissible_error.h"

#include <cstdint>
#include <vector>

namespace tarvik::cli {

class VerifyCommand {
public:
    explicit VerifyCommand(CommandContext &context);

    void run();

private:
    // Reads the parameters, checks them against the class and the loads against them.
    void checkScale();
    void verify();
    std::int64_t zeroAndDiscrimination();
    void loadSeries();
    void eccentricity();
    void repeatability();
    // Asks the numbered question, then waits for a stable weight reading, recorded as `step`.
    std::int64_t measure(const QString &question, const QString &step);
    // Judges the indication at the load, shows the row and keeps it.
    const VerificationRow &addRow(const QString &test, std::optional<int> position, std::int64_t load,
                                  std::int64_t indication);
    void addOutcome(const QString &test, const QString &detail, bool pass);
    // Shows the verdict; the failed rows and outcomes, joined, or empty for a pass.
    QString verdict();
    QString numbered(const QString &question);

    CommandContext &m_context;
    ControllerConversation &m_conversation;
    CommandOutput m_output;
    GuidedSteps m_steps;
    const CliArguments &m_arguments;
    AccuracyClass m_class;
    VerificationStage m_stage;
    ScaleParameters m_scale;
    std::vector<std::int64_t> m_loads; // increasing, in grams
    CalibrationRecord m_record;
    int m_step = 0;
    bool m_tableShown = false;
};

PortWork StartVerify(CommandContext &context);

} // namespace tarvik::cli
