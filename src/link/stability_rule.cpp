/*
 * Sorts recent readings into settling, moving or stable, and gives the result a name.
 */
#include "link/stability_rule.h"

namespace tarvik::link {

Steadiness Judge(const StabilityRule &rule, const std::optional<Spread> &spread,
                 std::chrono::milliseconds sinceChange)
{
    // The null test must precede the dereference; with the defaults, 2000 ms and 4 readings just
    // pass, 1999 ms does not.
    if (sinceChange < rule.window || !spread || spread->count < rule.minReadings)
        return Steadiness::Settling;
    return spread->range <= rule.maxSpread ? Steadiness::Stable : Steadiness::Moving;
}

const char *SteadinessName(Steadiness steadiness)
{
    switch (steadiness) {
    case Steadiness::Settling: return "settling";
    case Steadiness::Moving: return "moving";
    case Steadiness::Stable: return "stable";
    }
    return "";
}

} // namespace tarvik::link
