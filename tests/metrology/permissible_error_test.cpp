// The maximum permissible errors: every band edge and the load just beyond it, each class, both
// stages, and the comparison of an error with its limit.

#include "metrology/permissible_error.h"

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::metrology;

namespace {

TEST(PermissibleError, StagesReadBackExactly)
{
    EXPECT_EQ(ParseStage("initial"), VerificationStage::Initial);
    EXPECT_EQ(ParseStage("in-service"), VerificationStage::InService);
    for (const char *text : {"", "Initial", "in service", "inservice", "subsequent"})
        EXPECT_EQ(ParseStage(text), std::nullopt) << text;
}

TEST(PermissibleError, EachBandEndsOnItsUpperEdge)
{
    const struct {
        AccuracyClass accuracyClass;
        std::int32_t scaleDivision;
        std::int64_t load; // grams
        double initial;    // in e
    } cases[] = {
        // III: 0.5 e up to 500 e, 1 e up to 2000 e, 1.5 e above.
        {AccuracyClass::III, 1, 0, 0.5},
        {AccuracyClass::III, 1, 500, 0.5},
        {AccuracyClass::III, 1, 501, 1},
        {AccuracyClass::III, 1, 2000, 1},
        {AccuracyClass::III, 1, 2001, 1.5},
        {AccuracyClass::III, 1, 10000, 1.5},
        // The edges scale with e: 500 e of 5 g is 2500 g.
        {AccuracyClass::III, 5, 2500, 0.5},
        {AccuracyClass::III, 5, 2505, 1},
        {AccuracyClass::III, 5, 2501, 1},
        {AccuracyClass::III, 5, 10000, 1},
        {AccuracyClass::III, 5, 10005, 1.5},
        // IIII: 0.5 e up to 50 e, 1 e up to 200 e, 1.5 e above.
        {AccuracyClass::IIII, 5, 0, 0.5},
        {AccuracyClass::IIII, 5, 250, 0.5},
        {AccuracyClass::IIII, 5, 255, 1},
        {AccuracyClass::IIII, 5, 1000, 1},
        {AccuracyClass::IIII, 5, 1005, 1.5},
        {AccuracyClass::IIII, 5, 5000, 1.5},
        // II: 0.5 e up to 5000 e, 1 e up to 20000 e, 1.5 e above.
        {AccuracyClass::II, 1, 5000, 0.5},
        {AccuracyClass::II, 1, 5001, 1},
        {AccuracyClass::II, 1, 20000, 1},
        {AccuracyClass::II, 1, 20001, 1.5},
        {AccuracyClass::II, 1, 100000, 1.5},
        // A negative load (a reading below zero) has the limit of its size.
        {AccuracyClass::III, 1, -500, 0.5},
        {AccuracyClass::III, 1, -501, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << ClassName(c.accuracyClass) << ", e " << c.scaleDivision
                                        << ", load " << c.load);
        EXPECT_EQ(PermissibleErrorE(c.accuracyClass, VerificationStage::Initial, c.load, c.scaleDivision),
                  c.initial);
        EXPECT_EQ(PermissibleErrorE(c.accuracyClass, VerificationStage::InService, c.load, c.scaleDivision),
                  2 * c.initial);
    }
}

TEST(PermissibleError, LimitChangesAreTheBandEdges)
{
    EXPECT_EQ(LimitChangesE(AccuracyClass::II), (std::array<std::int64_t, 2>{5000, 20000}));
    EXPECT_EQ(LimitChangesE(AccuracyClass::III), (std::array<std::int64_t, 2>{500, 2000}));
    EXPECT_EQ(LimitChangesE(AccuracyClass::IIII), (std::array<std::int64_t, 2>{50, 200}));
}

TEST(PermissibleError, AnErrorOnTheLimitPasses)
{
    const struct {
        std::int64_t error; // grams
        double limitE;
        std::int32_t scaleDivision;
        bool within;
    } cases[] = {
        {0, 0.5, 1, true},  {1, 0.5, 1, false}, {-1, 0.5, 1, false}, {1, 1, 1, true},
        {-1, 1, 1, true},   {2, 1, 1, false},   {2, 0.5, 5, true},   {3, 0.5, 5, false},
        {-7, 1.5, 5, true}, {8, 1.5, 5, false}, {15, 3, 5, true},    {16, 3, 5, false},
        {10, 2, 5, true},   {-11, 2, 5, false}, {1, 1.5, 1, true},   {2, 1.5, 1, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WithinLimit(c.error, c.limitE, c.scaleDivision), c.within)
            << "error " << c.error << " g, limit " << c.limitE << " e of " << c.scaleDivision << " g";
    }
}

} // namespace
