#pragma once
// The maximum permissible error of an indication, in scale divisions e, by class, load and stage.
// At initial verification:
//   class II    0.5 e up to 5000 e,  1 e up to 20000 e, 1.5 e above
//   class III   0.5 e up to 500 e,   1 e up to 2000 e,  1.5 e above
//   class IIII  0.5 e up to 50 e,    1 e up to 200 e,   1.5 e above
// In service the limits are twice these. A band runs "from its lower edge exclusive to its upper
// edge inclusive", as "0.5 e from 0 to 500 e" reads: a load exactly on an edge takes the smaller
// limit of the band below it. Loads count by their size, so a negative one has the limit of its
// magnitude.

#include "metrology/accuracy_class.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvik::metrology {

enum class VerificationStage { Initial, InService };

// "initial" or "in-service"; nullopt for anything else.
std::optional<VerificationStage> ParseStage(std::string_view text);
std::string_view StageName(VerificationStage stage);

// The two loads, in e, where the limit grows; each belongs to the band below it.
std::array<std::int64_t, 2> LimitChangesE(AccuracyClass accuracyClass);

// The limit in e for a load in grams on a scale of e grams (at least 1 g): 0.5, 1 or 1.5 at
// initial verification, 1, 2 or 3 in service.
double PermissibleErrorE(AccuracyClass accuracyClass, VerificationStage stage, std::int64_t load,
                         std::int32_t scaleDivision);

// Whether an error of `error` grams lies within `limitE` scale divisions, edge included. Exact:
// the limits are halves of e.
bool WithinLimit(std::int64_t error, double limitE, std::int32_t scaleDivision);

} // namespace tarvik::metrology
