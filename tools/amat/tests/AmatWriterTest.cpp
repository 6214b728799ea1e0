// The material block writer: the layout of the head and of each chunk, byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/amat/AmatWriter.h"

namespace {

uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

TEST(AmatWriter, AHeaderOnlyBlockIsFortyBytesAndStageArraysLieWhereTheirOffsetsSay) {
    // The four leading bytes land at 16 to 19, the two 16-bit values share the word at 20 with the
    // first in the low half, and the last four words fill 24 to 39.
    AmatBlock block;
    block.header = {2, 3, 1, 4, 0x0181, 0x0004, {1, 3, 7, 0}};
    block.layers = {{0, 0, -1, 0x1, 0}, {12, 1, 0, 0x20000, 2}};
    block.shaderData = {9, 8, 7};
    std::vector<uint8_t> bytes = AmatWrite(block);
    ASSERT_EQ(memcmp(bytes.data(), "AMAT", 4), 0);
    EXPECT_EQ(Read32(bytes, 4), AMAT_VERSION);
    // "GRMT": 8 bytes of tag and size, 24 bytes of data; with the head, 40 bytes.
    ASSERT_EQ(memcmp(&bytes[8], "GRMT", 4), 0);
    EXPECT_EQ(Read32(bytes, 12), 24u);
    EXPECT_EQ(bytes[16], 2);
    EXPECT_EQ(bytes[19], 4);
    EXPECT_EQ(Read32(bytes, 20), 0x00040181u);
    EXPECT_EQ(Read32(bytes, 32), 7u);
    size_t stages = 8 + 32;
    ASSERT_EQ(memcmp(&bytes[stages], "GRSN", 4), 0);
    EXPECT_EQ(Read32(bytes, stages + 8), 2u);
    // The layers turned on their side: a row for each field, a column for each layer. The third
    // row is the pair -1 and 0.
    const uint32_t want[5][2] = {{0, 12}, {0, 1}, {0xFFFFFFFF, 0}, {0x1, 0x20000}, {0, 2}};
    for (uint32_t array = 0; array < 5; ++array) {
        // The five offsets follow the chunk's tag, size and layer count, and each counts from its
        // own position.
        size_t field = stages + 12 + array * 4;
        size_t at = field + Read32(bytes, field);
        EXPECT_EQ(Read32(bytes, at), want[array][0]) << array;
        EXPECT_EQ(Read32(bytes, at + 4), want[array][1]) << array;
    }
    size_t shader = stages + 8 + Read32(bytes, stages + 4);
    ASSERT_EQ(memcmp(&bytes[shader], "DX9S", 4), 0);
    EXPECT_EQ(Read32(bytes, shader + 4), 3u);
    // Three bytes of data end the block, with no padding after them.
    EXPECT_EQ(bytes.size(), shader + 8 + 3);
}

TEST(AmatWriter, ChunksMayBeLeftOutOrAddedByHand) {
    AmatBlock block;
    block.hasHeader = false;
    block.hasStages = false;
    std::vector<uint8_t> bytes = AmatWrite(block);
    // The empty shader data yields no chunk either, which leaves just the tag and version.
    EXPECT_EQ(bytes.size(), 8u);
    // 8 bytes of head, 8 of tag and size and 2 of data make 18.
    AmatAppendChunk(&bytes, "XTRA", {1, 2});
    EXPECT_EQ(bytes.size(), 18u);
    EXPECT_EQ(Read32(bytes, 12), 2u);
}

}   // namespace
