#include "sim/load_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

using namespace tarvik::sim;

namespace {

TEST(GrossWeight, FollowsTheStoredCalibration)
{
    const struct {
        std::int64_t reading;
        StoredParameters stored;
        std::int64_t grams;
    } cases[] = {
        {8000, {}, 0},
        {18000, {}, 2000},          // 10000 counts x 3000 / 15000 = 2000 divisions of 1 g
        {23000, {}, 3000},          // full range
        {7000, {}, -200},           // below zero
        {8002, {}, 0},              // 0.4 of a division rounds down
        {8003, {}, 1},              // 0.6 rounds up
        {7997, {}, -1},             // -0.6 rounds away from zero
        {1, {1, 1, 0, 2, 0, 1}, 1}, // exactly half rounds away from zero
        {-1, {1, 1, 0, 2, 0, 1}, -1},
        {23000, {3000, 5, 8000, 15000, 0, 1}, 15000},                 // divisions count in scale divisions
        {18000, {6000, 2, 8000, 10000, 0, 1}, 12000},                 // 10000 counts = 6000 divisions of 2 g
        {65535, {60000, 20000, 0, 1, 0, 1}, 65535LL * 60000 * 20000}, // no overflow in 64 bits
        {18000, {3000, 1, 8000, 0, 0, 1}, 0},                         // never calibrated
    };
    for (const auto &c : cases)
        EXPECT_EQ(grossWeight(c.reading, c.stored), c.grams) << "reading " << c.reading;
}

TEST(LoadCell, ReadsZeroPlusLoadTimesSensitivity)
{
    LoadCell cell(2.5);
    EXPECT_EQ(cell.read(8000), 8000);
    cell.setLoad(1000);
    EXPECT_EQ(cell.read(8000), 10500);
    EXPECT_EQ(cell.read(100), 2600); // the stored zero is the empty reading
    cell.setLoad(-41);
    EXPECT_EQ(cell.read(0), -103); // -102.5 rounds away from zero
}

TEST(LoadCell, NoiseStaysWithinItsBoundsAndVaries)
{
    LoadCell cell(5.0, 7);
    cell.setLoad(100);
    cell.setNoise(3);
    std::set<std::int64_t> seen;
    for (int i = 0; i < 300; ++i) {
        const std::int64_t reading = cell.read(8000);
        ASSERT_GE(reading, 8500 - 3);
        ASSERT_LE(reading, 8500 + 3);
        seen.insert(reading);
    }
    EXPECT_EQ(seen.size(), 7u); // every value from -3 to +3 turns up
    EXPECT_EQ(cell.steadyReading(8000), 8500);
}

TEST(LoadCell, SameRandomStartRepeatsTheNoise)
{
    LoadCell a(5.0, 42), b(5.0, 42);
    a.setNoise(10);
    b.setNoise(10);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.read(0), b.read(0));
}

TEST(LoadCell, HugeLoadsDoNotOverflow)
{
    LoadCell cell(1e6);
    cell.setLoad(1e300);
    EXPECT_GT(cell.read(0), 0);
    cell.setLoad(-1e300);
    EXPECT_LT(cell.read(0), 0);
}

// The errors of a real cell, one table each: the grams the cell sees after each step, on a cell of
// 5 counts per gram and no noise. Every step puts a load on a corner at a time (seconds).
struct CellStep {
    double grams;
    int corner;
    double at;
    double seen;
};

struct CellErrorCase {
    const char *name;
    std::function<void(LoadCell &)> setUp;
    std::vector<CellStep> steps;
};

void PrintTo(const CellErrorCase &c, std::ostream *out)
{
    *out << c.name;
}

class CellErrorSteps : public testing::TestWithParam<CellErrorCase> {};

TEST_P(CellErrorSteps, SeeTheseGrams)
{
    LoadCell cell;
    GetParam().setUp(cell);
    for (const CellStep &step : GetParam().steps) {
        cell.setLoad(step.grams, step.corner, Seconds(step.at));
        SCOPED_TRACE(testing::Message() << step.grams << " g on corner " << step.corner << " at " << step.at);
        EXPECT_NEAR(cell.seenGrams(Seconds(step.at)), step.seen, 1e-9);
        EXPECT_EQ(cell.steadyReading(8000, Seconds(step.at)), 8000 + std::llround(step.seen * 5));
    }
}

// 1 % creep over 10 s after a change of D: D x 1 % x e^(-t/10) still to come.
const double kLeftAfterOneTau = 20 * std::exp(-1.0); // of a 2000 g change

INSTANTIATE_TEST_SUITE_P(
    Model, CellErrorSteps,
    testing::Values(
        // Zero and Max of a 3 kg scale bracket the error: 2 g at 1 kg, 18 g at 3 kg.
        CellErrorCase{"Nonlinearity",
                      [](LoadCell &c) { c.setNonlinearity(2); },
                      {{0, 0, 0, 0},
                       {1000, 0, 0, 1002},
                       {1500, 0, 0, 1504.5},
                       {3000, 0, 0, 3018},
                       {-1000, 0, 0, -998}, // the same square below zero
                       {1000, 2, 0, 1002}}},
        CellErrorCase{"NonlinearityBendingDown",
                      [](LoadCell &c) { c.setNonlinearity(-3); },
                      {{2000, 0, 0, 1988}, {500, 0, 0, 499.25}}},
        CellErrorCase{"Eccentricity",
                      [](LoadCell &c) {
                          c.setCornerError(3, 0.5);
                          c.setCornerError(1, -0.2);
                      },
                      {{1000, 0, 0, 1000},
                       {1000, 1, 0, 998},
                       {1000, 2, 0, 1000},
                       {1000, 3, 0, 1005},
                       {1000, 4, 0, 1000},
                       {2000, 3, 0, 2010},
                       {0, 3, 0, 0}}},
        // The corner's share first, then the square of what the cell then carries.
        CellErrorCase{"EccentricityAndNonlinearity",
                      [](LoadCell &c) {
                          c.setCornerError(4, 0.5);
                          c.setNonlinearity(2);
                      },
                      {{1000, 4, 0, 1005 + 2 * 1.005 * 1.005}, {1000, 0, 0, 1002}}},
        // Up to 3000 g reads true; coming down reads more, 3 g at half the peak; empty forgets
        // the peak.
        CellErrorCase{"Hysteresis",
                      [](LoadCell &c) { c.setHysteresis(3); },
                      {{1500, 0, 0, 1500},
                       {3000, 0, 0, 3000},
                       {1500, 0, 0, 1503},
                       {750, 0, 0, 752.25},   // 3 x 4 x 0.25 x 0.75
                       {2250, 0, 0, 2252.25}, // back up, still below the peak
                       {3000, 0, 0, 3000},
                       {4000, 0, 0, 4000}, // a new peak
                       {3000, 0, 0, 3002.25},
                       {0, 0, 0, 0},
                       {1500, 0, 0, 1500}, // after the empty platform, going up again
                       {-10, 0, 0, -10},
                       {750, 0, 0, 750}}},
        CellErrorCase{"Creep",
                      [](LoadCell &c) { c.setCreep(1, 10); },
                      {{2000, 0, 0, 1980},                     // 1 % of the change still to come
                       {2000, 0, 10, 2000 - kLeftAfterOneTau}, // one time constant later
                       {2000, 0, 1000, 2000},                  // settled
                       {0, 0, 1000, 20},                       // off again: 20 g still to go
                       {0, 0, 1000 + 20 * std::log(2.0), 5},   // a quarter left
                       {500, 0, 2000, 495}}},
        // A change made before the last one settled: what is left of both.
        CellErrorCase{"CreepOfChangesThatOverlap",
                      [](LoadCell &c) { c.setCreep(1, 10); },
                      {{2000, 0, 0, 1980}, {1000, 0, 10, 1000 - kLeftAfterOneTau + 10}}},
        CellErrorCase{"CreepTheOtherWay",
                      [](LoadCell &c) { c.setCreep(-0.5, 4); },
                      {{2000, 0, 0, 2010}, {2000, 0, 4, 2000 + 10 * std::exp(-1.0)}}},
        // Moving the same load to another corner is no change of load.
        CellErrorCase{"CreepIgnoresTheCorner",
                      [](LoadCell &c) { c.setCreep(1, 10); },
                      {{2000, 0, 0, 1980}, {2000, 2, 0, 1980}}},
        CellErrorCase{
            "CreepWithoutTimeConstant", [](LoadCell &c) { c.setCreep(1, 0); }, {{2000, 0, 0, 2000}}},
        // A clock that goes back holds the creep where it was.
        CellErrorCase{"CreepWithTimeGoingBack",
                      [](LoadCell &c) { c.setCreep(1, 10); },
                      {{2000, 0, 100, 1980}, {2000, 0, 50, 1980}}},
        CellErrorCase{"AllTogether",
                      [](LoadCell &c) {
                          c.setNonlinearity(2);
                          c.setCornerError(2, 1);
                          c.setHysteresis(4);
                          c.setCreep(1, 10);
                      },
                      // 1000 x 1.01 = 1010, + 2 x 1.01^2 = 1012.0402, - 10 of creep
                      {{1000, 2, 0, 1002.0402},
                       // 505 + 0.51005 + 4 (half the peak) + 5 of this change's creep, less what
                       // is left of the first change's 10
                       {500, 2, 10, 505 + 2 * 0.505 * 0.505 + 4 + 5 - 10 * std::exp(-1.0)}}}),
    [](const testing::TestParamInfo<CellErrorCase> &info) { return info.param.name; });

// With no error set the cell is the linear one, whatever the corner, the direction or the time.
TEST(LoadCell, WithoutErrorsReadsTheLoadAlone)
{
    LoadCell cell;
    EXPECT_EQ(cell.errors(), CellErrors{});
    const double loads[] = {0, 2000, 3000, 1500, 0.4, 2999.9, 0, -41, 1e6};
    double at = 0;
    for (const double grams : loads) {
        for (int corner = 0; corner <= kCorners; ++corner) {
            cell.setLoad(grams, corner, Seconds(at));
            at += 7;
            EXPECT_EQ(cell.seenGrams(Seconds(at)), grams);
            EXPECT_EQ(cell.steadyReading(8000, Seconds(at)), 8000 + std::llround(grams * 5));
        }
    }
}

// Settings a model cannot mean are refused and change nothing.
TEST(LoadCell, RefusesCornersAndTimesThatDoNotExist)
{
    LoadCell cell;
    cell.setLoad(1000, 2);
    EXPECT_THROW(cell.setLoad(500, 5), std::invalid_argument);
    EXPECT_THROW(cell.setLoad(500, -1), std::invalid_argument);
    EXPECT_EQ(cell.load(), 1000);
    EXPECT_EQ(cell.corner(), 2);

    EXPECT_THROW(cell.setCornerError(0, 1), std::invalid_argument); // the centre is the reference
    EXPECT_THROW(cell.setCornerError(5, 1), std::invalid_argument);
    EXPECT_THROW(cell.setCornerError(1, -100), std::invalid_argument);
    EXPECT_THROW(cell.setCreep(1, -1), std::invalid_argument);
    EXPECT_EQ(cell.errors(), CellErrors{});
    cell.setCornerError(1, -99.5);
    EXPECT_EQ(cell.errors().cornerPercent[1], -99.5);
}

// Errors on huge loads stay numbers: the reading is pinned at its limit, never garbage.
TEST(LoadCell, ErrorsOnHugeLoadsDoNotOverflow)
{
    LoadCell cell(1e6);
    cell.setNonlinearity(2);
    cell.setHysteresis(1);
    cell.setCreep(50, 1);
    cell.setLoad(1e300, 0, Seconds(0));
    EXPECT_GT(cell.read(0, Seconds(0)), 0);
    cell.setLoad(-1.7e308, 0, Seconds(1));
    cell.setLoad(1.7e308, 0, Seconds(2));
    EXPECT_GT(cell.read(0, Seconds(2)), 0);
    cell.setLoad(0, 0, Seconds(3));
    EXPECT_EQ(cell.read(0, Seconds(1e9)), 0);
}

} // namespace
