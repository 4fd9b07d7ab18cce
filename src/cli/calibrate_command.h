#pragma once
// The guided calibration: the window's calibration group as a conversation. Every check and the
// swing come from the core's typed checks (calibration_checks.h), so the command line refuses what
// the window refuses, with the same texts, and computes the same swing.
//
// Order: what needs no controller is checked before the port is opened (the parameters given, the
// weight against them); one answered poll shows the link works before anything is asked; the
// parameters the controller holds are read ("as found"), and the weight checked against them when
// none were given; the controller is put in ADC mode; the zero is captured from a stable reading of
// the empty platform; the swing is computed from a stable reading with the weight on, which must lie
// enough counts above the zero and below the converter's limit. Only when every check has passed
// are the frames sent (parameters, then calibration), so a refusal at any step leaves the
// controller's parameters as they were (exit 1). The parameters are then read back, and weight mode
// shows the weight on the platform as a verification. When the read-back or the verification fails,
// the as-found parameters are written back and read back (exit 4; exit 5 when that fails too).
//
// Once it is switched to ADC mode the controller is put back in weight mode however the command
// ends (a refusal, the end of standard input, an interrupt), except when the link has failed.
//
// Once the as-found parameters are read, the run leaves a record (calibration_record.h) however it
// ends: the parameters as found and as read back, the zero and swing, every stable reading, the
// weight check as an outcome, and the verdict. A refusal before that (a silent controller, a value
// refused before the port opens) leaves none: nothing was found or done.

#include "calibration_record.h"
#include "command_output.h"
#include "command_registry.h"
#include "guided_steps.h"
#include "protocol/bytes.h"

#include <cstdint>
#include <optional>

namespace tarvik::cli {

class CalibrateCommand {
public:
    explicit CalibrateCommand(CommandContext &context);

    // Refuses, before the port is opened, the parameters given and a weight that cannot calibrate
    // a scale of them (CommandFailure, status 1).
    void checkGiven();
    void run();

private:
    // The divisions and scale division the swing is computed with, and the parameters frame when
    // they were given (and are written).
    struct Parameters {
        std::int32_t divisions = 0;
        std::int32_t scaleDivision = 0;
        std::optional<Bytes> frame;
    };

    Parameters chooseParameters();
    void checkPlan(const Parameters &parameters);
    void checkCountsPerDivision(const Parameters &parameters, std::int32_t swing);
    void checkLink();
    void calibrate(const Parameters &parameters);
    std::int32_t captureZero();
    std::int32_t computeSwing(const Parameters &parameters, std::int32_t zero);
    void writeAndVerify(const Parameters &parameters, std::int32_t zero, std::int32_t swing);
    void verifyWeight(std::int32_t scaleDivision);
    // Writes the as-found parameters back after a failed verification and ends the command with
    // status 4, or 5 when that fails; `reason` says what failed.
    [[noreturn]] void restoreAsFound(const Parameters &parameters, const std::string &reason);
    // Sends "G1" and waits up to the reply time-out for a weight reading, whatever was interrupted.
    void leaveInWeightMode();

    // A stable ADC reading, counted from `changedAt`; a weight is refused, and so is a reading at
    // the converter's limit.
    Reading stableAdcReading(ControllerConversation::TimePoint changedAt, const char *what);
    // Everything from the as-found parameters on, recorded.
    void runRecorded();
    void saveRecord(const QString &verdict, const QString &message);

    const CommandContext &m_context;
    ControllerConversation &m_conversation;
    CommandOutput m_output;
    GuidedSteps m_steps;
    const CliArguments &m_arguments;
    std::int32_t m_weight;
    ScaleParameters m_asFound;
    bool m_inAdcMode = false;
    CalibrationRecord m_record;
};

PortWork StartCalibrate(CommandContext &context);

} // namespace tarvik::cli
