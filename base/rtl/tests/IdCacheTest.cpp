#include <gtest/gtest.h>

#include "base/rtl/IdCache.h"

TEST(IdCache, AddsEachIdOnceAndKeepsThemPastItsCapacity) {
    CIdCache cache;
    cache.Init(4);
    EXPECT_TRUE(cache.IsEmpty());
    for (uint32_t id = 1; id <= 100; ++id)
        EXPECT_EQ(cache.Add(id * 64), 1u) << id;   // same low bits: long probe runs
    for (uint32_t id = 1; id <= 100; ++id) {
        EXPECT_EQ(cache.Add(id * 64), 0u) << id;
        EXPECT_TRUE(cache.Contains(id * 64)) << id;
        EXPECT_FALSE(cache.Contains(id * 64 + 1)) << id;
    }
    EXPECT_EQ(cache.Count(), 100u);
    cache.Clear();
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_FALSE(cache.Contains(64));
    EXPECT_EQ(cache.Add(64), 1u);
}

TEST(IdCache, AddArrayRebuildsPastTwoThirdsWithTheDistinctCount) {
    CIdCache cache;
    cache.Init(8);   // 16 slots
    ASSERT_EQ(cache.SlotCount(), 16u);
    const uint32_t few[] = {1, 2, 3, 4};
    cache.AddArray(4, few);   // (0 + 4) x 3 < 32: one by one
    EXPECT_EQ(cache.SlotCount(), 16u);
    EXPECT_EQ(cache.Count(), 4u);
    // (4 + 8) x 3 reaches 32: rebuilt for all 12 ids (32 slots), which hold 5 distinct ones.
    const uint32_t more[] = {1, 2, 3, 4, 1, 2, 3, 5};
    cache.AddArray(8, more);
    EXPECT_EQ(cache.SlotCount(), 32u);
    EXPECT_EQ(cache.Count(), 5u);
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u})
        EXPECT_TRUE(cache.Contains(id)) << id;
    EXPECT_FALSE(cache.Contains(6));
    // A table never sized takes a batch too.
    CIdCache fresh;
    const uint32_t batch[] = {3, 3, 4};
    fresh.AddArray(3, batch);
    EXPECT_EQ(fresh.Count(), 2u);
    EXPECT_EQ(fresh.SlotCount(), 8u);
}
