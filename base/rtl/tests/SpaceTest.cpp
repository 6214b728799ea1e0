#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/Mem.h"
#include "base/rtl/Space.h"
#include "base/rtl/SpaceInt.h"

TEST(Space, KeepsBuffersUpTo64KiBAsSparesAndReleasesLargerOnes) {
    CSpace space;
    void* kept = space.Alloc(65536, false);
    space.Free(kept);
    EXPECT_EQ(space.SpareCount(), 1u);
    void* large = space.Alloc(65537, false);
    EXPECT_NE(large, kept);   // past 64 KiB the spares are not asked
    space.Free(large);
    EXPECT_EQ(space.SpareCount(), 1u);
    EXPECT_EQ(space.Alloc(10, false), kept);
    space.Free(kept);
}

TEST(Space, SmallRequestsTakeTheLargestSpareAndGrowIt) {
    CSpace space;
    auto* spare = static_cast<uint8_t*>(space.Alloc(4096, false));
    memset(spare, 0xAB, 4096);
    space.Free(spare);
    auto* small = static_cast<uint8_t*>(space.Alloc(100, true));
    EXPECT_EQ(small, spare);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(small[i], 0) << i;
    EXPECT_EQ(small[100], 0xAB);   // only what was asked for is cleared
    space.Free(small);
    // The lone spare is too small: it grows (in place or moved) and no second buffer appears.
    void* grown = space.Alloc(8192, false);
    EXPECT_GE(MemSize(grown), 8192u);
    memset(grown, 1, 8192);
    space.Free(grown);
    EXPECT_EQ(space.SpareCount(), 1u);
    // Above 64 KiB the spare stays where it is.
    void* own = space.Alloc(70000, true);
    EXPECT_NE(own, grown);
    EXPECT_EQ(space.SpareCount(), 1u);
    space.Free(own);
    EXPECT_EQ(space.Alloc(8000, false), grown);
    space.Free(grown);
    space.Free(nullptr);
    EXPECT_EQ(space.SpareCount(), 1u);
}

TEST(Space, ManyBuffersOutAtOnceAllComeBack) {
    CSpace space;
    std::vector<void*> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(space.Alloc(64 + i, false));
    for (void* buffer : many)
        space.Free(buffer);
    EXPECT_EQ(space.SpareCount(), 40u);
    // The process-wide pool behind the free functions behaves the same.
    void* a = SpaceAlloc(16, true);
    SpaceFree(a);
    SpaceFree(nullptr);
}

TEST(SpaceDeathTest, UnknownPointersAndLeaksAssert) {
    EXPECT_DEATH(
        {
            CSpace space;
            int local;
            space.Free(&local);
        },
        "Assertion: space\\s");
    EXPECT_DEATH(
        {
            CSpace space;
            void* buffer = space.Alloc(8, false);
            space.Free(buffer);
            space.Free(buffer);
        },
        "Assertion: space\\s");
    EXPECT_DEATH(
        {
            CSpace space;
            (void)space.Alloc(8, false);
        },
        "Assertion: spaceReleased");
    EXPECT_DEATH((void)SpaceAlloc(0, false), "Assertion: bytes > 0");
}
