/*
 * Checks the raw memory helpers: comparison, copying, filling, system figures and the link between
 * operator new and the allocator behind MemSize. Buffers are small enough to follow by hand.
 */
#include <gtest/gtest.h>
#include <vector>

#include "base/rtl/Mem.h"

TEST(MemCmp, ComparesBytesUnsignedAcrossWordsAndTail) {
    struct Case {
        std::vector<uint8_t> a, b;
        int want;
    };
    // Five-byte inputs leave one byte past a four-byte word. In the fourth case index 2 decides, 0
    // against 1, while comparing the words as little-endian integers would give the opposite sign.
    for (const Case& c : {Case{{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0},
                          Case{{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, -1},   // in the tail
                          Case{{1, 0x80, 3, 4}, {1, 0x7F, 3, 4}, 1},    // unsigned, in a word
                          Case{{0, 0, 0, 1, 9}, {0, 0, 1, 0, 0}, -1},   // first differing byte
                          Case{{}, {}, 0}}) {
        ASSERT_EQ(c.a.size(), c.b.size());
        EXPECT_EQ(MemCmp(c.a.data(), c.b.data(), c.a.size()), c.want);
    }
}

TEST(MemCopy, CopiesFillsAndMovesOverlaps) {
    uint8_t buf[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Source bytes 0 to 5 overlap destination bytes 2 to 7. A plain forward byte copy would reread
    // bytes already overwritten and leave 1 in buf[7] instead of 5.
    MemMove(buf + 2, buf, 6);
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[7], 5);
    MemSet(buf, 0xAB, 3);
    EXPECT_EQ(buf[2], 0xAB);
    MemZero(buf, 10);
    EXPECT_EQ(MemCmp(buf, "\0\0\0\0\0\0\0\0\0\0", 10), 0);
    uint32_t words[3] = {1, 2, 3}, out[3] = {};
    MemCopyDwords(out, words, 3);
    EXPECT_EQ(out[2], 3u);
    MemCopy(out, words, 0);   // null-sized copies are fine
}

TEST(MemStatus, ReportsPlausibleFigures) {
    MemSystemStatus status;
    MemGetSystemStatus(&status);
    EXPECT_GT(status.totalPhys, 0u);
    EXPECT_LE(status.availPhys, status.totalPhys);
    EXPECT_GE(status.totalPageFile, status.totalPhys);
    EXPECT_LE(status.memoryLoad, 100u);
}

TEST(MemOperators, NewGoesThroughTheFrontEnd) {
    auto* values = new uint64_t[4]{1, 2, 3, 4};
    // The allocator may round a block up, so the size is a lower bound.
    EXPECT_GE(MemSize(values), 4 * sizeof(uint64_t));   // a front-end block
    delete[] values;
}
