// Vertex formats: sizes, packing, and the fast paths against the generic conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/gr/GrFvf.h"

namespace {

// The high byte of a format holds one bit per texture set, so 0x03, 0x07 and 0x0f there mean 2, 3
// and 4 sets. Sizes add up by component: 0x0341 is 12 bytes of position, 12 for bit 0x40 and two
// sets of 8, which makes 40.
TEST(GrFvf, SizesAndTexCoordCounts) {
    struct Case {
        uint32_t fvf, size, sets;
    };
    for (const Case& c : {Case{0xff0f, 96, 8}, Case{0x0341, 40, 2}, Case{0x0001, 12, 0},
                          Case{0x0080, 0, 0}, Case{0x0f37, 84, 4}, Case{0x0743, 52, 3}}) {
        SCOPED_TRACE(c.fvf);
        EXPECT_EQ(GrFvfVertexSize(c.fvf), c.size);
        EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(c.fvf), c.sets);
    }
    uint32_t fvf, size;
    // A normal, two sets and three groups give 0x0307, or 12 + 4 + 12 + 16 = 44 bytes. The second
    // call shows that a single group adds no group index to the format.
    GrFvfBuild(true, 2, 3, &fvf, &size);
    EXPECT_EQ(fvf, 0x0307u);
    EXPECT_EQ(size, 44u);
    GrFvfBuild(false, 0, 1, &fvf, &size);
    EXPECT_EQ(fvf, 0x0001u);
}

// A component of -1 packs to 0, 0 to 0x80 and 1 to 0xff, with z in the lowest byte.
TEST(GrFvf, PacksUnitVectorsIntoBytes) {
    EXPECT_EQ(GrFvfPackVector({0, 0, 1}), 0x8080ffu);
    EXPECT_EQ(GrFvfPackVector({-1, -1, -1}), 0u);
    EXPECT_EQ(GrFvfPackVector({1, 1, 1}), 0xffffffu);
}

// Random vertices of a format; group indices stay below the matrix count.
std::vector<uint8_t> RandomVertices(uint32_t fvf, uint32_t count, uint32_t groups,
                                    std::mt19937& random) {
    uint32_t size = GrFvfVertexSize(fvf);
    std::vector<uint8_t> bytes(size_t(size) * count);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // Fills the buffer as if each word were a float, which works because the vertex sizes used
    // here are multiples of 4.
    for (size_t at = 0; at < bytes.size(); at += 4) {
        float f = value(random);
        memcpy(&bytes[at], &f, 4);
    }
    // The group index is an integer right after the 12 bytes of position. The random float bits
    // left there by the loop above would index far past the matrix array, so they must be replaced
    // before any conversion that skins.
    if (fvf & GR_FVF_GROUP) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t group = random() % groups;
            memcpy(&bytes[size_t(i) * size + 12], &group, 4);
        }
    }
    return bytes;
}

std::vector<GrMatrix> RandomMatrices(uint32_t count, std::mt19937& random) {
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<GrMatrix> matrices(count);
    for (GrMatrix& m : matrices) {
        for (auto& row : m.m)
            for (float& f : row)
                f = value(random);
        // Both flags are set because the elements are arbitrary: code that reads the flags must
        // not take a shortcut meant for a simpler matrix.
        m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
    }
    return matrices;
}

TEST(GrFvf, EveryFastPathEqualsTheGenericPath) {
    // Each row is source, dest, transform, while GrFvfHasFastPath and the converters take dest
    // before source. A row without a fast path stops the test at the ASSERT below, as the
    // comparison would then prove nothing.
    const uint32_t keys[][3] = {
        {0x0005, 0x0001, 0}, {0x0001, 0x0005, 0}, {0x0007, 0x0005, 1}, {0x0105, 0x0101, 0},
        {0x0101, 0x0105, 0}, {0x0105, 0x0105, 1}, {0x0103, 0x0101, 1}, {0x0107, 0x0105, 1},
        {0x0305, 0x0301, 0}, {0x0301, 0x0305, 0}, {0x0305, 0x0305, 1}, {0x0307, 0x0305, 1},
        {0x0705, 0x0701, 0}, {0x0701, 0x0705, 0}, {0x0705, 0x0705, 1}, {0x0707, 0x0705, 1},
        {0x0f05, 0x0f01, 0}, {0x0f01, 0x0f05, 0}, {0x0f05, 0x0f05, 1}, {0x0f07, 0x0f05, 1},
        {0x0105, 0x0005, 0}, {0x0305, 0x0005, 0}, {0x0705, 0x0005, 0}, {0x0f05, 0x0005, 0},
        {0x0107, 0x0005, 1}, {0x0307, 0x0005, 1}, {0x0707, 0x0005, 1}, {0x0f07, 0x0005, 1},
        {0x0105, 0x0705, 0}, {0x0305, 0x0705, 0}, {0x0305, 0x0105, 0}, {0x0105, 0x0705, 1},
        {0x0305, 0x0705, 1}, {0x0305, 0x0105, 1}, {0x0135, 0x0141, 0}, {0x0335, 0x0341, 0},
        {0x0337, 0x0341, 1}, {0x0337, 0x0343, 0}, {0x0735, 0x0741, 0}, {0x0737, 0x0741, 1},
        {0x0737, 0x0743, 0}, {0x0f37, 0x0f41, 1}, {0x0f37, 0x0f43, 0}, {0x0f35, 0x0f41, 0},
    };
    // The fixed seed repeats the same data on each run, but the generator is shared by the rows,
    // so inserting a row changes the vertices of those after it.
    std::mt19937 random(7);
    const uint32_t count = 37, groups = 5;
    std::vector<GrMatrix> matrices = RandomMatrices(groups, random);
    for (const auto& key : keys) {
        uint32_t source = key[0], dest = key[1], transform = key[2];
        SCOPED_TRACE(testing::Message()
                     << std::hex << source << " -> " << dest << " " << transform);
        ASSERT_TRUE(GrFvfHasFastPath(dest, source, transform));
        std::vector<uint8_t> in = RandomVertices(source, count, groups, random);
        size_t bytes = size_t(GrFvfVertexSize(dest)) * count;
        // The 8 spare bytes are compared too, so a path that writes past its last vertex shows up
        // as a changed 0xCD.
        std::vector<uint8_t> fast(bytes + 8, 0xCD), generic(bytes + 8, 0xCD);
        // With 0 as the second argument the output has to be packed at the size of dest, since the
        // buffer holds just that and the generic path writes the same layout.
        ConvertFvf(fast.data(), 0, dest, in.data(), source, count, matrices.data(), transform);
        GrFvfConvertGeneric(generic.data(), dest, in.data(), source, count, matrices.data(),
                            transform);
        // The match is bit for bit, so a fast path must round its floats exactly as the generic
        // one does; nearly equal is a failure.
        EXPECT_EQ(fast, generic);
    }
}

TEST(GrFvf, GroupedVerticesLeavingTheirGroupsAreSkinnedWithoutAsking) {
    GrMatrix matrices[2] = {};
    matrices[1].m[0][0] = matrices[1].m[1][1] = matrices[1].m[2][2] = 2.0f;
    matrices[1].m[0][3] = 10.0f;
    // 0x0107: position, group, normal, one set.
    float in[9] = {1, 2, 3, 0, 0, 0, 1, 0.25f, 0.75f};
    uint32_t group = 1;
    memcpy(&in[3], &group, 4);
    float out[8] = {};
    // The transform argument is 0, yet the vertex is skinned because dest drops the group index
    // and the link to the matrix would be lost. Matrix 1 gives x = 2 * 1 + 10 = 12. The normal is
    // scaled to 2 without being moved or normalized again, and the matrix flags, which are 0 here,
    // do not prevent the scaling.
    ConvertFvf(out, 0, 0x0105, in, 0x0107, 1, matrices, 0);
    const float want[8] = {12, 4, 6, 0, 0, 2, 0.25f, 0.75f};
    EXPECT_EQ(memcmp(out, want, sizeof(want)), 0);
}

TEST(GrFvf, MissingComponentsAreZeroAndSameFormatsCopy) {
    float in[3] = {1, 2, 3};
    float out[10];
    // The fill makes sure that the zeros expected below were really written.
    memset(out, 0xCD, sizeof(out));
    ConvertFvf(out, 0, 0x0305, in, 0x0001, 1, nullptr, 0);   // no fast path: generic
    const float want[10] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(out, want, sizeof(want)), 0);

    uint32_t grouped[4] = {1, 2, 3, 77};   // a grouped format to itself is a plain copy
    uint32_t copy[4] = {};
    // Group 77 has no matrix and none are passed, so this conversion must leave the index alone
    // and look nothing up.
    ConvertFvf(copy, 0, 0x0003, grouped, 0x0003, 1, nullptr, 0);
    EXPECT_EQ(memcmp(copy, grouped, sizeof(copy)), 0);
}

TEST(GrFvf, TexCoordTransformsFollowTheMatrixFlags) {
    struct Case {
        uint32_t flags;
        float m00, m01, m03, m10, m11, m13;
        float u, v;
    };
    // Flags of 0 mean translation only: 1 + 0.5 and 2 + 0.25. With scale alone the off-diagonal 9s
    // must be ignored, giving 2 * 1 + 1 = 3 and 3 * 2 = 6. Rotation uses the full rows: u = -1 * 2
    // = -2 and v = 1 * 1 = 1.
    const Case cases[] = {
        {0, 1, 0, 0.5f, 0, 1, 0.25f, 1.5f, 2.25f},
        {GR_MATRIX_SCALE, 2, 9, 1, 9, 3, 0, 3.0f, 6.0f},
        {GR_MATRIX_ROTATION, 0, -1, 0, 1, 0, 0, -2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        GrMatrix m = {};
        m.m[0][0] = c.m00;
        m.m[0][1] = c.m01;
        m.m[0][3] = c.m03;
        m.m[1][0] = c.m10;
        m.m[1][1] = c.m11;
        m.m[1][3] = c.m13;
        m.flags = c.flags;
        // 0x0305: set 1 lies after position, normal and set 0.
        float vertex[10] = {0, 0, 0, 0, 0, 0, 9, 9, 1, 2};
        GrFvfTransformTexCoords(vertex, 0, 0x0305, 1, 1, m);
        EXPECT_FLOAT_EQ(vertex[8], c.u);
        EXPECT_FLOAT_EQ(vertex[9], c.v);
        EXPECT_EQ(vertex[6], 9.0f);
    }
}

TEST(GrFvf, PlaneDistancesUseEachVertexGroupRow) {
    float vertices[8] = {1, 2, 3, 0, 1, 1, 1, 0};
    uint32_t groups[2] = {1, 0};
    memcpy(&vertices[3], &groups[0], 4);
    memcpy(&vertices[7], &groups[1], 4);
    // Vertex 0 is in group 1 and so uses the second row, z + 5 = 8. Vertex 1 is in group 0 and
    // uses the first, x = 1. The groups run opposite to the vertex order, so indexing the rows by
    // vertex would fail.
    const float rows[8] = {1, 0, 0, 0, 0, 0, 1, 5};
    float out[2];
    GrFvfPlaneDistances(out, vertices, 0x0003, 2, rows);
    EXPECT_FLOAT_EQ(out[0], 8.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
}

}   // namespace
