#include "metrology/permissible_error.h"

#include <cstdlib>

namespace tarvik::metrology {

std::optional<VerificationStage> ParseStage(std::string_view text)
{
    for (const VerificationStage stage : {VerificationStage::Initial, VerificationStage::InService}) {
        if (text == StageName(stage))
            return stage;
    }
    return std::nullopt;
}

std::string_view StageName(VerificationStage stage)
{
    return stage == VerificationStage::Initial ? "initial" : "in-service";
}

std::array<std::int64_t, 2> LimitChangesE(AccuracyClass accuracyClass)
{
    switch (accuracyClass) {
    case AccuracyClass::II: return {5000, 20000};
    case AccuracyClass::III: return {500, 2000};
    case AccuracyClass::IIII: return {50, 200};
    }
    return {};
}

double PermissibleErrorE(AccuracyClass accuracyClass, VerificationStage stage, std::int64_t load,
                         std::int32_t scaleDivision)
{
    const std::int64_t size = std::llabs(load);
    const std::array<std::int64_t, 2> changes = LimitChangesE(accuracyClass);
    double limit = 1.5;
    if (size <= changes[0] * scaleDivision)
        limit = 0.5;
    else if (size <= changes[1] * scaleDivision)
        limit = 1.0;
    return stage == VerificationStage::InService ? 2 * limit : limit;
}

bool WithinLimit(std::int64_t error, double limitE, std::int32_t scaleDivision)
{
    // Twice the limit in e is a whole number, so the comparison runs on integers.
    const auto twiceLimit = static_cast<std::int64_t>(2 * limitE + 0.5);
    return 2 * std::llabs(error) <= twiceLimit * scaleDivision;
}

} // namespace tarvik::metrology
