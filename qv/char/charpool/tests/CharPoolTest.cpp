// Value pools over time: the rate, the range as the upper bound, the floor at 0, range changes.
#include <gtest/gtest.h>

#include "qv/char/charpool/CharPool.h"

namespace {

CharPool Pool(float value, float range, float rate, uint32_t time) {
    CharPool pool;
    pool.value = value;
    pool.range = range;
    pool.rate = rate;
    pool.time = time;
    return pool;
}

TEST(CharPool, ValuesRunAtTheRateBetweenZeroAndTheRange) {
    CharPool pool;
    EXPECT_EQ(pool.value, 1.0f);
    EXPECT_EQ(pool.range, 1.0f);
    pool.range = 100;
    CharPoolSetFraction(pool, 1000, 0.5f);
    // Settles at the unchanged time, so 50 stays; 3 s at 10 per second then give 80, and 6 s give
    // 110, cut to 100.
    CharPoolSetRate(pool, 1000, 10);
    EXPECT_EQ(CharPoolGetValue(pool, 4000), 80.0f);
    EXPECT_EQ(CharPoolGetValue(pool, 7000), 100.0f);
    EXPECT_EQ(pool.value, 50.0f);   // reading changes nothing
    // 10 - 5 * 4 = -10 stops at 0; the next pool starts below 0 and keeps its -3.
    EXPECT_EQ(CharPoolGetValue(Pool(10, 100, -5, 0), 4000), 0.0f);
    EXPECT_EQ(CharPoolGetValue(Pool(-3, 100, -1, 0), 4000), -3.0f);
    // Across the wrap of the millisecond clock.
    EXPECT_EQ(CharPoolGetValue(Pool(0, 100, 10, 0xFFFFF830), 0x7D0), 40.0f);
    CharPool full = Pool(0, 100, 0, 0);
    CharPoolSetFraction(full, 5, 1.0f);
    EXPECT_EQ(full.value, 100.0f);
    EXPECT_EQ(CharPoolSettle(pool, 4000), 80.0f);
    EXPECT_EQ(pool.time, 4000u);
}

TEST(CharPool, RangeChangesMoveTheValueOnlyWithAdjust) {
    CharPool pool = Pool(80, 100, 0, 0);
    EXPECT_EQ(CharPoolSetRange(pool, 10, 150, true), 1u);
    EXPECT_EQ(pool.value, 130.0f);
    pool = Pool(80, 100, 0, 0);
    // The whole loss of range comes off the value, 80 - 50 = 30, instead of a mere cut to 50.
    EXPECT_EQ(CharPoolSetRange(pool, 10, 50, true), 1u);
    EXPECT_EQ(pool.value, 30.0f);
    pool = Pool(80, 100, 0, 0);
    EXPECT_EQ(CharPoolSetRange(pool, 10, 50, false), 1u);
    // Without adjust the stored value may exceed the range; reading caps it.
    EXPECT_EQ(pool.value, 80.0f);
    EXPECT_EQ(CharPoolGetValue(pool, 10), 50.0f);
    EXPECT_EQ(CharPoolSetRange(pool, 20, 50, true), 0u);
    pool = Pool(90, 100, 0, 0);
    CharPoolSetRange(pool, 10, 105, true);
    EXPECT_EQ(pool.value, 95.0f);
    EXPECT_DEATH(CharPoolSetRange(pool, 0, 0, true), "range > 0");
    EXPECT_DEATH(CharPoolSetFraction(pool, 0, 1.01f), "fraction <= 1.0f");
}

TEST(CharPool, AddsClampAtTheBaseFloorAndRatesSettleFirst) {
    CharPool pool = Pool(10, 100, 0, 0);
    // The base is passed in, so these calls do not build on one another's results.
    EXPECT_EQ(CharPoolAdd(pool, 5, 10, 200, true), 100.0f);
    EXPECT_EQ(CharPoolAdd(pool, 5, 10, -30, true), 0.0f);
    EXPECT_EQ(CharPoolAdd(pool, 5, 10, -30, false), -20.0f);
    // The floor is min(-5, 0) = -5, so the loss of 30 has no effect.
    EXPECT_EQ(CharPoolAdd(pool, 5, -5, -30, true), -5.0f);
    pool = Pool(0, 100, 10, 0);
    EXPECT_EQ(CharPoolSetRate(pool, 2000, 10), 0u);
    // The equal rate above returned before settling, leaving 0 at time 0; this call first credits
    // 2 s at the old rate, 20.
    EXPECT_EQ(CharPoolSetRate(pool, 2000, -10), 1u);
    EXPECT_EQ(pool.value, 20.0f);
    EXPECT_EQ(CharPoolGetValue(pool, 3000), 10.0f);
}

}   // namespace
