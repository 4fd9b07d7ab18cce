// The counts per division a calibration's swing gives, against the minimum.

#include "metrology/adc_resolution.h"

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::metrology;

namespace {

TEST(AdcResolution, ASwingGivingTooFewCountsPerDivisionIsRefused)
{
    const struct {
        std::int32_t swing;
        std::int32_t divisions;
        std::int32_t minimum;
        std::optional<std::string> refusal;
    } cases[] = {
        {30000, 3000, 10, std::nullopt},
        {29999, 3000, 10,
         "a swing of 29999 over 3000 divisions gives 9.9 ADC counts per division, fewer than the minimum of "
         "10"},
        {15000, 3000, 10,
         "a swing of 15000 over 3000 divisions gives 5 ADC counts per division, fewer than the minimum of "
         "10"},
        {13500, 3000, 10,
         "a swing of 13500 over 3000 divisions gives 4.5 ADC counts per division, fewer than the minimum of "
         "10"},
        {12000, 600, 10, std::nullopt},
        {12000, 600, 20, std::nullopt},
        {12000, 600, 21,
         "a swing of 12000 over 600 divisions gives 20 ADC counts per division, fewer than the minimum of "
         "21"},
        {65535, 6553, 10, std::nullopt},
        {65535, 6554, 10,
         "a swing of 65535 over 6554 divisions gives 9.9 ADC counts per division, fewer than the minimum of "
         "10"},
        {1, 3000, 1,
         "a swing of 1 over 3000 divisions gives 0 ADC counts per division, fewer than the minimum of 1"},
        // A controller never given divisions has nothing to divide.
        {15000, 0, 10, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RefuseCountsPerDivision(c.swing, c.divisions, c.minimum), c.refusal)
            << c.swing << " over " << c.divisions;
    }
}

} // namespace
