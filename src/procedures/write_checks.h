#pragma once
// The comparisons after a write: the parameters read back against those written, and the weight
// shown after a calibration against the weight put on.

#include "protocol/reply_decoder.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace tarvik::procedures {

// What a write put into the controller; a field left empty was not written and is not compared.
struct WrittenParameters {
    std::optional<std::int32_t> divisions;
    std::optional<std::int32_t> scaleDivision;
    std::optional<std::int32_t> adcZero;
    std::optional<std::int32_t> swing;
};

// One line per field that differs, "swing: wrote 15000, read back 14000"; empty when all match.
QStringList ParameterMismatches(const WrittenParameters &written, const protocol::ScaleParameters &readBack);

struct WeightVerification {
    double divisionsOff = 0; // (reading - weight) / scale division, signed
    bool withinTolerance = false;
};

// A scale division below 1 (a controller never given one) compares in grams.
WeightVerification VerifyWeight(std::int64_t reading, std::int32_t weight, std::int32_t scaleDivision,
                                int toleranceDivisions);

} // namespace tarvik::procedures
