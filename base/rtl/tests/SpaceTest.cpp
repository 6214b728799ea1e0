#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/Space.h"

TEST(Space, SmallBuffersComeBackFromTheSpares) {
    void* a = SpaceAlloc(16376, false);
    memset(a, 0xAB, 16376);
    SpaceFree(a);
    // A spare serves a request of its size or less; zeroing is asked for and done.
    auto* b = static_cast<uint8_t*>(SpaceAlloc(1000, true));
    EXPECT_EQ(b, a);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(b[i], 0) << i;
    // A larger request than any spare gets a new buffer.
    void* c = SpaceAlloc(20000, false);
    EXPECT_NE(c, a);
    SpaceFree(b);
    SpaceFree(c);
    SpaceFree(nullptr);
    // Buffers past 65536 bytes are not kept.
    void* big = SpaceAlloc(100000, true);
    EXPECT_EQ(static_cast<uint8_t*>(big)[99999], 0);
    SpaceFree(big);
    std::vector<void*> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(SpaceAlloc(64, false));
    for (void* buffer : many)
        SpaceFree(buffer);
}
