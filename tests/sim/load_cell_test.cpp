#include "sim/load_cell.h"

#include <gtest/gtest.h>

#include <set>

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

} // namespace
