// The comparisons after a write: read-back against written values, and the weight shown after a
// calibration against the weight put on.

#include "procedures/write_checks.h"
#include "case_name.h"

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::procedures;
using namespace tarvik::protocol;

namespace {

TEST(ReadBack, ComparesOnlyWhatWasWritten)
{
    const ScaleParameters readBack{3000, 5, 8000, 15000};
    EXPECT_TRUE(ParameterMismatches({3000, 5, std::nullopt, std::nullopt}, readBack).isEmpty());
    EXPECT_TRUE(ParameterMismatches({std::nullopt, std::nullopt, 8000, 15000}, readBack).isEmpty());
    EXPECT_TRUE(ParameterMismatches({}, readBack).isEmpty());
}

TEST(ReadBack, NamesEachFieldThatDiffers)
{
    const QStringList lines = ParameterMismatches({3000, 2, 8000, 14000}, {3000, 5, 8000, 15000});
    EXPECT_EQ(lines, QStringList({QStringLiteral("scale division: wrote 2, read back 5"),
                                  QStringLiteral("swing: wrote 14000, read back 15000")}));
}

TEST(ReadBack, AValueTheFieldCannotHoldNeverMatches)
{
    // A word of 65536 reads back as something else; it must not pass by wrapping.
    EXPECT_EQ(ParameterMismatches({65536, std::nullopt, std::nullopt, std::nullopt}, {0, 1, 0, 1}).size(), 1);
}

struct WeightCase {
    std::int64_t reading;
    std::int32_t weight;
    std::int32_t scaleDivision;
    int tolerance;
    double divisionsOff;
    bool within;
};

void PrintTo(const WeightCase &c, std::ostream *out)
{
    *out << "reading " << c.reading << ", weight " << c.weight << ", division " << c.scaleDivision
         << ", tolerance " << c.tolerance;
}

class Weight : public testing::TestWithParam<WeightCase> {};

TEST_P(Weight, IsComparedInScaleDivisions)
{
    const WeightCase &c = GetParam();
    const WeightVerification result = VerifyWeight(c.reading, c.weight, c.scaleDivision, c.tolerance);
    EXPECT_DOUBLE_EQ(result.divisionsOff, c.divisionsOff);
    EXPECT_EQ(result.withinTolerance, c.within);
}

INSTANTIATE_TEST_SUITE_P(Cases, Weight,
                         testing::Values(WeightCase{2000, 2000, 5, 1, 0.0, true},      // exact
                                         WeightCase{2005, 2000, 5, 1, 1.0, true},      // one division over
                                         WeightCase{1995, 2000, 5, 1, -1.0, true},     // one division under
                                         WeightCase{2010, 2000, 5, 1, 2.0, false},     // two over
                                         WeightCase{2003, 2000, 5, 0, 0.6, false},     // none allowed
                                         WeightCase{-2000, 2000, 5, 1, -800.0, false}, // sign lost
                                         WeightCase{2001, 2000, 0, 1, 1.0, true},      // no division: grams
                                         WeightCase{2002, 2000, 0, 1, 2.0, false}),
                         [](const auto &info) {
                             const WeightCase &c = info.param;
                             return tarvik::test::CaseName("reading " + std::to_string(c.reading) + " weight " +
                                                               std::to_string(c.weight) + " division " +
                                                               std::to_string(c.scaleDivision) + " tolerance " +
                                                               std::to_string(c.tolerance),
                                                           info.index);
                         });

} // namespace
