#pragma once
// The guided calibration: the window's calibration group as a conversation. Every check and the
// swing come from the core's typed checks (calibration_checks.h), so the command line refuses what
// the window refuses, with the same texts, and computes the same swing.
//
// Order: the parameters are checked first (or read from the controller when not given), and the
// calibration weight against the scale division; the controller is put in ADC mode; the zero is
// captured from a stable reading of the empty platform; the swing is computed from a stable
// reading with the weight on; only when every check has passed are the frames sent (parameters,
// then calibration), so a refusal at any step leaves the controller as it was. The parameters are
// then read back, and weight mode shows the weight on the platform as a verification.

#include "command_registry.h"
#include "protocol/bytes.h"

#include <cstdint>
#include <optional>

namespace tarvik::cli {

class CalibrateCommand {
public:
    explicit CalibrateCommand(CommandContext &context);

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
    void checkWeight(std::int32_t scaleDivision);
    std::int32_t captureZero();
    std::int32_t computeSwing(const Parameters &parameters, std::int32_t zero);
    void write(const Parameters &parameters, std::int32_t zero, std::int32_t swing);
    void verifyWeight(std::int32_t scaleDivision);

    // A stable ADC reading, counted from `changedAt`; a weight is refused.
    Reading stableAdcReading(ControllerConversation::TimePoint changedAt);
    Reading stableReading(ReadingKind kind, ControllerConversation::TimePoint changedAt);
    void show(const QString &text);

    ControllerConversation &m_conversation;
    ConsoleOutput &m_console;
    const CliArguments &m_arguments;
    std::int32_t m_weight;
};

void RunCalibrate(CommandContext &context);

} // namespace tarvik::cli
