#include "metrology/adc_resolution.h"

namespace tarvik::metrology {

std::optional<std::string> RefuseCountsPerDivision(std::int32_t swing, std::int32_t divisions,
                                                   std::int32_t minimum)
{
    if (divisions <= 0 || static_cast<std::int64_t>(swing) >= static_cast<std::int64_t>(minimum) * divisions)
        return std::nullopt;
    // To one decimal, cut rather than rounded so that it never reads as the minimum, and without
    // the locale's decimal comma.
    const std::int64_t tenths = 10 * static_cast<std::int64_t>(swing) / divisions;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += "." + std::to_string(tenths % 10);
    return "a swing of " + std::to_string(swing) + " over " + std::to_string(divisions) +
           " divisions gives " + text + " ADC counts per division, fewer than the minimum of " +
           std::to_string(minimum);
}

} // namespace tarvik::metrology
