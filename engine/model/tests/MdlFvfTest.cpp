// Model vertex formats: the renderer word, building a word, interleaving streams, texture
// coordinate comparison, and the default impostor distance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/GrFvf.h"
#include "engine/model/MdlFvf.h"
#include "engine/model/MdlLoad.h"

// Checks how the vertex format word of a model file maps to the renderer's word, and the functions
// that build and use these words, plus the default impostor distance. Each test passes literal
// values or small float arrays and compares the resulting word, stride, bytes or verdict. Bits 0
// to 3 are the same in both words; bits 4 to 11 of the model word move to 8 to 15, and bits 12 and
// 13 to 4 and 5, so 0x3ff7 becomes 0xff37.
TEST(MdlFvf, ConvertsToTheRendererWordDroppingTheSpareBits) {
    struct Case {
        uint32_t mdl, gr;
    };
    for (const Case& c : {Case{0x0011, 0x0101}, Case{0x3ff7, 0xff37}, Case{0xc001, 0x0001},
                          Case{0x1000, 0x0010}, Case{0x2000, 0x0020}, Case{0x1000f, 0x000f}}) {
        SCOPED_TRACE(c.mdl);
        EXPECT_EQ(MdlFvfToGrFvf(c.mdl), c.gr);
    }
}

TEST(MdlFvf, BuildsAGroupOnlyForSeveralGroupsOrWhenForced) {
    uint32_t fvf = 0, stride = 0;
    // The last two arguments count texture sets and groups. One group needs no index, so the
    // stride is 12 for the position, 12 for the normal and 8 for the set.
    MdlFvfBuild(true, false, false, false, 1, 1, &fvf, &stride);
    EXPECT_EQ(fvf, 0x0015u);
    EXPECT_EQ(stride, 32u);
    MdlFvfBuild(true, false, false, false, 1, 2, &fvf, &stride);
    EXPECT_EQ(fvf, 0x0017u);
    EXPECT_EQ(stride, 36u);
    // The fourth flag forces the group index although there is one group: bit 0x0002 and 4 more
    // bytes.
    MdlFvfBuild(false, false, false, true, 0, 1, &fvf, &stride);
    EXPECT_EQ(fvf, 0x0003u);
    EXPECT_EQ(stride, 16u);
    // Eight sets fill bits 0x0ff0, and the two flags add 0x3000 with 12 bytes each.
    MdlFvfBuild(false, true, true, false, 8, 0, &fvf, &stride);
    EXPECT_EQ(fvf, 0x3ff1u);
    EXPECT_EQ(stride, 12u + 24u + 64u);
}

TEST(MdlFvf, InterleavesAtTheRendererOffsetsWithGroupRuns) {
    // Position, group, normal and two sets: 44 bytes.
    const uint32_t grFvf = 0x0307;
    ASSERT_EQ(GrFvfVertexSize(grFvf), 44u);
    float positions[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float normals[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    float set0[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    float set1[6] = {9, 8, 7, 6, 5, 4};
    const float* sets[2] = {set0, set1};
    // Runs of 0 write nothing; a run list longer than the vertices stops at the last one.
    uint32_t runs[4] = {1, 0, 5, 7};
    // The 0xEE fill makes a group index that was never written differ from the expected 0.
    std::vector<uint8_t> out(3 * 44, 0xEE);
    MdlFvfInterleave(out.data(), grFvf, 44, 3, positions, normals, nullptr, nullptr, sets, 4, runs);
    auto f = [&](uint32_t vertex, uint32_t offset) {
        float v;
        memcpy(&v, out.data() + vertex * 44 + offset, 4);
        return v;
    };
    auto u = [&](uint32_t vertex, uint32_t offset) {
        uint32_t v;
        memcpy(&v, out.data() + vertex * 44 + offset, 4);
        return v;
    };
    EXPECT_EQ(f(1, 0), 4.0f);
    EXPECT_EQ(u(0, 12), 0u);
    // The group written is the run's index, not a count of non-empty runs: run 1 is empty, so
    // vertices 1 and 2 get 2.
    EXPECT_EQ(u(1, 12), 2u);
    EXPECT_EQ(u(2, 12), 2u);
    EXPECT_EQ(f(1, 20), 1.0f);   // the normal's y
    EXPECT_EQ(f(2, 28), 0.5f);
    EXPECT_EQ(f(2, 36), 5.0f);
}

// A format whose texture sets have a gap: the stride counts every set, so every set is written,
// each from its own stream.
TEST(MdlFvf, InterleavesEverySetTheStrideCountsAcrossAGap) {
    const uint32_t grFvf = 0x0001 | 0x0100 | 0x0400;
    uint32_t stride = GrFvfVertexSize(grFvf);
    ASSERT_EQ(stride, 28u);
    float positions[3] = {1, 2, 3};
    float setA[2] = {0.25f, 0.5f};
    float setC[2] = {0.75f, 1.0f};
    // Streams are packed in the order of the sets present, so the set of bit 0x0400 reads entry 1,
    // not entry 2.
    const float* sets[2] = {setA, setC};
    std::vector<uint8_t> out(stride, 0);
    MdlFvfInterleave(out.data(), grFvf, stride, 1, positions, nullptr, nullptr, nullptr, sets, 0,
                     nullptr);
    float written[4];
    memcpy(written, out.data() + 12, 16);
    EXPECT_EQ(written[0], 0.25f);
    EXPECT_EQ(written[1], 0.5f);
    EXPECT_EQ(written[2], 0.75f);
    EXPECT_EQ(written[3], 1.0f);
}

TEST(MdlFvf, TexCoordsEqualWithinOne256th) {
    const uint32_t grFvf = 0x0301;   // position and two sets
    auto vertex = [](float u1, float v1) {
        std::vector<float> v = {0, 0, 0, 0.5f, 0.5f, u1, v1};
        return v;
    };
    std::vector<float> a = vertex(0.25f, 0.5f);
    struct Case {
        float u1, v1;
        bool equal;
    };
    // The limit itself still counts as equal: 0.00390625 is exactly 1/256, and 0.0039063 lies just
    // above it. The first set is the same in both vertices, so the verdict rests on the second.
    for (const Case& c : {Case{0.25f, 0.5f, true}, Case{0.25f + 0.00390625f, 0.5f, true},
                          Case{0.25f, 0.5f - 0.00390625f, true},
                          Case{0.25f + 0.0039063f, 0.5f, false}, Case{0.25f, NAN, false}}) {
        SCOPED_TRACE(c.u1);
        std::vector<float> b = vertex(c.u1, c.v1);
        EXPECT_EQ(MdlFvfTexCoordsEqual(grFvf, 28, a.data(), b.data()), c.equal);
    }
    EXPECT_DEATH(MdlFvfTexCoordsEqual(0x0001, 12, a.data(), a.data()), "GR_FVF_TEXCOORDS");
}

TEST(MdlFvf, DefaultImpostorDistanceClampsTo3000To16000) {
    struct Case {
        MdlBounds bounds;
        float distance;
    };
    // Twice the first bound is the larger extent in the third case, hence 600, giving about 4073.
    // The first two cases come to about 489 and 27150 before clamping, and NaN must end at the
    // lower limit.
    for (const Case& c :
         {Case{{36, 72, 0}, 3000.0f}, Case{{2000, 72, 0}, 16000.0f},
          Case{{300, 100, 0}, 600.0f * 5.2083335f / 0.767327f}, Case{{NAN, NAN, 0}, 3000.0f}}) {
        ModelSkeleton skeleton(u"x");
        skeleton.m_bounds[0] = c.bounds;
        EXPECT_FLOAT_EQ(MdlSkeletonDefaultImpostorDistance(&skeleton), c.distance);
    }
}
