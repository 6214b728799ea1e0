#include "base/rtl/Mem.h"

#include <gtest/gtest.h>

TEST(MemAlloc, ZeroBytesGivesDistinctBlocks) {
    void* a = MEMALLOC(0, 0);
    void* b = MEMALLOC(0, 0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    MemFree(a);
    MemFree(b);
}
