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
