// Cloth expansion and validation: constraints, the reduced level with its transitions, soft-lock
// slots after the reorder, and packed records from a server that must fail their chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/testing/Testing.h"
#include "engine/model/mdldecomp/MdlDecompInt.h"
#include "tools/model/ModelCloth.h"
#include "tools/model/ModelCompress.h"

namespace {

// An expanded cloth record read back by its documented layout.
struct Expanded {
    uint32_t flags = 0, vertexCount = 0, indexCount = 0, lockCount = 0, colliderCount = 0;
    uint32_t lodVertexCount = 0, transitionCount = 0, texCoordCount = 0;
    std::vector<uint32_t> vertexGroups;
    std::vector<float> vertices;   // 3 + 2 x texCoordCount per vertex
    // `pairs` and `lengths` are kept by level, 0 for the full mesh and 1 for the reduced one; each
    // length belongs to two entries of `pairs`.
    std::vector<uint16_t> indices, lodIndices, pairs[2], corners;
    std::vector<float> softLocks, lengths[2], barycentric;
    size_t bytes = 0;   // of the record

    // Steps by the record's own stride, three coordinates and two floats for each texture set; the
    // pointer is good only while `vertices` stays unchanged.
    const float* Position(uint32_t v) const { return &vertices[v * (3 + 2 * texCoordCount)]; }
};

Expanded ReadExpanded(const uint8_t* p) {
    Expanded e;
    const uint8_t* at = p + MDL_CLOTH_RECORD_HEADER_BYTES;
    // The three readers share `at` and move it on, so the order of the calls below is the layout
    // of the record; a section that is not needed still has to be stepped over.
    auto u16s = [&](uint32_t n, std::vector<uint16_t>* out) {
        for (uint32_t i = 0; i < n; ++i, at += 2)
            out->push_back(uint16_t(BytesGetLe16(at)));
    };
    auto u32s = [&](uint32_t n, std::vector<uint32_t>* out) {
        for (uint32_t i = 0; i < n; ++i, at += 4)
            out->push_back(BytesGetLe32(at));
    };
    auto f32s = [&](uint32_t n, std::vector<float>* out) {
        for (uint32_t i = 0; i < n; ++i, at += 4)
            out->push_back(BytesGetLeF32(at));
    };
    std::vector<uint32_t> skipped;
    e.flags = p[12];
    e.texCoordCount = p[19];
    e.vertexCount = BytesGetLe16(p + 20);
    e.indexCount = BytesGetLe32(p + 22);
    e.lockCount = BytesGetLe32(p + 26);
    e.colliderCount = BytesGetLe32(p + 30);
    e.lodVertexCount = BytesGetLe16(p + 40);
    // Flag 0x02 marks a record without a reduced level. Otherwise each vertex that level drops has
    // one transition.
    e.transitionCount = (e.flags & 0x02) ? 0 : e.vertexCount - e.lodVertexCount;
    u32s(BytesGetLe32(p) + BytesGetLe32(p + 4), &skipped);
    // Flag 0x40 gives every vertex a group; without it only the locked vertices have one.
    u32s((e.flags & 0x40) ? e.vertexCount : e.lockCount, &e.vertexGroups);
    f32s(e.vertexCount * (3 + 2 * e.texCoordCount), &e.vertices);
    u16s(e.indexCount, &e.indices);
    // Colliders are 36 bytes each and are passed over, not read.
    at += 36 * e.colliderCount;
    f32s(BytesGetLe16(p + 34), &e.softLocks);
    // Each level has its pairs and then its lengths before the next level starts; the two 16-bit
    // counts are at offsets 36 and 38.
    for (uint32_t level = 0; level < 2; ++level) {
        u16s(2 * BytesGetLe16(p + 36 + 2 * level), &e.pairs[level]);
        f32s(BytesGetLe16(p + 36 + 2 * level), &e.lengths[level]);
    }
    u16s(BytesGetLe32(p + 42), &e.lodIndices);
    f32s(3 * e.transitionCount, &e.barycentric);
    u16s(3 * e.transitionCount, &e.corners);
    // The length follows from the walk itself, and it is how Expand finds the next record.
    e.bytes = size_t(at - p);
    return e;
}

struct Result {
    int ok = 0;
    std::vector<Expanded> cloths;
};

// Packs the cloths, expands them and reads all records back. When the expansion fails no record is
// read, and the size check at the end then demands that the output is empty.
Result Expand(const std::vector<MdwPackedCloth>& cloths) {
    CLeWriter writer;
    for (const MdwPackedCloth& cloth : cloths)
        MdwWritePackedCloth(writer, cloth);
    std::vector<uint8_t> packed = writer.Take();
    TArray<uint8_t> out;
    Result r;
    r.ok =
        MdlClothExpand(uint32_t(cloths.size()), packed.data(), packed.data() + packed.size(), &out);
    size_t at = 0;
    while (r.ok && at < out.Count()) {
        r.cloths.push_back(ReadExpanded(out.Ptr() + at));
        at += r.cloths.back().bytes;
    }
    EXPECT_EQ(at, out.Count());   // the records fill the output exactly
    return r;
}

// A flat sheet of n x n cells in the x-z plane, hanging from its top row (vertices 0 .. n, the
// locked ones), with one texture set.
MdwPackedCloth SheetCloth(uint32_t n) {
    // Vertices run row by row from the top, five floats each. For n = 2 that makes 9 vertices, 8
    // triangles and 24 indices, with vertices 0 to 2 locked.
    MdwPackedCloth c;
    for (uint32_t row = 0; row <= n; ++row) {
        for (uint32_t column = 0; column <= n; ++column)
            c.vertices.insert(c.vertices.end(), {float(column), 0.0f, float(n - row),
                                                 float(column) / float(n), float(row) / float(n)});
    }
    for (uint32_t row = 0; row < n; ++row) {
        for (uint32_t column = 0; column < n; ++column) {
            // a and b are the upper corners of the cell, d and e those below them. The diagonal
            // runs from a to e: the first cell for n = 2 gives 0, 1, 4 and 0, 4, 3.
            uint16_t a = uint16_t(row * (n + 1) + column), b = uint16_t(a + 1);
            uint16_t d = uint16_t(a + n + 1), e = uint16_t(d + 1);
            c.indices.insert(c.indices.end(), {a, b, e, a, e, d});
        }
    }
    c.lockCount = uint16_t(n + 1);
    return c;
}

// The packed vertex at the expanded vertex's position.
uint32_t OldIndex(const MdwPackedCloth& packed, const float* position) {
    // Exact comparison works because the tests expect positions to pass through unchanged, and it
    // finds the right vertex only while no two share a position. The stride of 5 assumes one
    // texture set.
    for (uint32_t v = 0; v < packed.vertices.size() / 5; ++v) {
        const float* p = &packed.vertices[5 * v];
        if (p[0] == position[0] && p[1] == position[1] && p[2] == position[2])
            return v;
    }
    // Larger than any 16-bit index, so a vertex that is not found makes the comparisons that
    // follow fail.
    return ~0u;
}

// Checks every pair of one level: the smaller index first, both inside the mesh, not both locked,
// and the rest length equal to the distance between the two positions.
void ExpectConstraintsAreEdges(const Expanded& e, uint32_t level) {
    for (size_t k = 0; k < e.lengths[level].size(); ++k) {
        uint32_t a = e.pairs[level][2 * k], b = e.pairs[level][2 * k + 1];
        ASSERT_LT(a, b);
        ASSERT_LT(b, e.vertexCount);
        EXPECT_FALSE(a < e.lockCount && b < e.lockCount);
        const float *p = e.Position(a), *q = e.Position(b);
        EXPECT_FLOAT_EQ(e.lengths[level][k], std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
    }
}

TEST(MdlClothExpand, WithoutASecondLevelTheVertexOrderAndIndicesStay) {
    struct Case {
        const char* name;
        uint32_t lockCount;
        uint8_t flags;
        uint32_t constraints;   // of a 2 x 2 sheet: 16 edges, 2 of them on the top row
    };
    // A 2 x 2 sheet has 6 horizontal, 6 vertical and 4 diagonal edges. With the top row locked,
    // its 2 edges drop out and 14 remain; with all 9 vertices locked no edge needs a constraint.
    for (const Case& c : {Case{"all locked", 9, 0x00, 0}, Case{"flag 0x02", 3, 0x02, 14}}) {
        SCOPED_TRACE(c.name);
        MdwPackedCloth cloth = SheetCloth(2);
        cloth.lockCount = uint16_t(c.lockCount);
        cloth.flags = c.flags;
        Result r = Expand({cloth});
        ASSERT_EQ(r.ok, 1);
        const Expanded& e = r.cloths[0];
        // In the first case the flag was not in the input, so the expansion has to set it itself
        // when there is nothing to reduce.
        EXPECT_EQ(e.flags, 0x02u);
        EXPECT_EQ(e.vertices, cloth.vertices);
        EXPECT_EQ(e.indices, cloth.indices);
        EXPECT_EQ(e.lengths[0].size(), c.constraints);
        ExpectConstraintsAreEdges(e, 0);
        EXPECT_TRUE(e.lengths[1].empty() && e.lodIndices.empty() && e.barycentric.empty());
        EXPECT_EQ(e.lodVertexCount, 0u);
        EXPECT_TRUE(e.softLocks.empty());   // no soft-lock records, no weights
    }
}

TEST(MdlClothExpand, TheReducedLevelKeepsLockedVerticesFirstAndPlacesDroppedOnesExactly) {
    MdwPackedCloth cloth = SheetCloth(6);
    Result r = Expand({cloth});
    ASSERT_EQ(r.ok, 1);
    const Expanded& e = r.cloths[0];
    ASSERT_EQ(e.flags & 0x02, 0u);
    EXPECT_LT(e.lodVertexCount, e.vertexCount);
    EXPECT_LT(e.lodIndices.size(), cloth.indices.size());
    // Locked vertices keep their places; every triangle of level 0 is one of the packed ones.
    EXPECT_TRUE(std::equal(e.vertices.begin(), e.vertices.begin() + 5 * e.lockCount,
                           cloth.vertices.begin()));
    // Multisets, as the triangles may come out in another order but none may be lost or doubled.
    // The corners are compared in sequence, so a turned winding would show as well.
    std::multiset<std::vector<uint32_t>> packedTriangles, expandedTriangles;
    for (size_t t = 0; t < e.indices.size(); t += 3) {
        packedTriangles.insert({cloth.indices[t], cloth.indices[t + 1], cloth.indices[t + 2]});
        expandedTriangles.insert({OldIndex(cloth, e.Position(e.indices[t])),
                                  OldIndex(cloth, e.Position(e.indices[t + 1])),
                                  OldIndex(cloth, e.Position(e.indices[t + 2]))});
    }
    EXPECT_EQ(expandedTriangles, packedTriangles);
    for (uint16_t index : e.lodIndices)
        EXPECT_LT(index, e.lodVertexCount);
    ExpectConstraintsAreEdges(e, 0);
    ExpectConstraintsAreEdges(e, 1);
    // The smaller index comes first in a pair, as checked just above, so testing the second one
    // covers both.
    for (size_t k = 0; k < e.lengths[1].size(); ++k)
        EXPECT_LT(e.pairs[1][2 * k + 1], e.lodVertexCount);

    // The sheet is flat and its outline kept: each dropped vertex lies in a reduced triangle,
    // whose weights give back its position.
    ASSERT_EQ(e.barycentric.size(), 3 * size_t(e.vertexCount - e.lodVertexCount));
    for (uint32_t k = 0; k < e.transitionCount; ++k) {
        const float* w = &e.barycentric[3 * k];
        // Kept vertices stand before dropped ones, so transition k belongs to vertex
        // lodVertexCount + k.
        const float* p = e.Position(e.lodVertexCount + k);
        EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-5f);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            float placed = 0.0f;
            for (uint32_t j = 0; j < 3; ++j) {
                ASSERT_LT(e.corners[3 * k + j], e.lodVertexCount);
                // The weighted sum of the three reduced corners, one axis at a time.
                placed += w[j] * e.Position(e.corners[3 * k + j])[axis];
            }
            EXPECT_NEAR(placed, p[axis], 1e-4f) << "vertex " << e.lodVertexCount + k;
        }
    }
}

TEST(MdlClothExpand, SoftLocksAndVertexGroupsFollowTheirVerticesThroughTheReorder) {
    MdwPackedCloth cloth = SheetCloth(4);
    cloth.flags = 0x40;
    const uint32_t vertexCount = uint32_t(cloth.vertices.size() / 5);
    // Each group is the vertex's own packed index, which makes it a label that shows where the
    // vertex went.
    for (uint32_t v = 0; v < vertexCount; ++v)
        cloth.vertexGroups.push_back(v);
    // Every other simulated vertex, each with its own weight; the rest stay 0.
    for (uint32_t v = cloth.lockCount; v < vertexCount; v += 2)
        cloth.softLocks.push_back({uint16_t(v), uint8_t(10 * v)});
    Result r = Expand({cloth});
    ASSERT_EQ(r.ok, 1);
    const Expanded& e = r.cloths[0];
    // Without a reduced level the order would stay as it was, and the checks below would say
    // nothing about the reorder.
    ASSERT_EQ(e.flags & 0x02, 0u);   // a reorder happened
    // One weight for each simulated vertex, 25 - 5 = 20 here, although only every other one has a
    // packed record.
    ASSERT_EQ(e.softLocks.size(), vertexCount - cloth.lockCount);
    bool moved = false;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        uint32_t old = OldIndex(cloth, e.Position(v));
        moved |= old != v;
        EXPECT_EQ(e.vertexGroups[v], old);
        if (v >= cloth.lockCount) {
            // Packed vertices 5, 7, 9 and so on were given 10 times their index as a byte. Vertex
            // 7 should come back as 70 / 255 wherever it now stands, and vertex 8 as 0.
            float want = (old - cloth.lockCount) % 2 ? 0.0f : float(10 * old) / 255.0f;
            EXPECT_FLOAT_EQ(e.softLocks[v - cloth.lockCount], want) << "vertex " << v;
        }
    }
    // Guards the test itself: if every vertex had stayed in place, the comparisons above would
    // hold without any remapping.
    EXPECT_TRUE(moved);
}

TEST(MdlClothExpand, AReducedLevelThatLeavesAPieceUnlockedIsDropped) {
    // The sheet and, beside it, a second sheet of its own with no locked vertex.
    MdwPackedCloth cloth = SheetCloth(4);
    // lockCount stays at the first sheet's 5, so all 9 vertices of this piece are simulated and no
    // edge leads from them to a locked one.
    MdwPackedCloth loose = SheetCloth(2);
    uint16_t base = uint16_t(cloth.vertices.size() / 5);
    // Moves the piece along x to 10 .. 12, clear of the first sheet at 0 .. 4.
    for (size_t k = 0; k < loose.vertices.size(); k += 5)
        loose.vertices[k] += 10.0f;
    cloth.vertices.insert(cloth.vertices.end(), loose.vertices.begin(), loose.vertices.end());
    for (uint16_t index : loose.indices)
        cloth.indices.push_back(uint16_t(base + index));
    // Set up before the expansion so that it catches the line logged there.
    CTestLogLines log;
    Result r = Expand({cloth});
    ASSERT_EQ(r.ok, 1);
    const Expanded& e = r.cloths[0];
    // The chunk still succeeds: only the second level is given up, and the full mesh keeps all its
    // triangles.
    EXPECT_EQ(e.flags & 0x02, 0x02u);
    EXPECT_TRUE(e.lengths[1].empty() && e.lodIndices.empty() && e.barycentric.empty());
    EXPECT_EQ(e.indices.size(), cloth.indices.size());
    std::vector<std::u16string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"is not connected to a locked vertex."), std::u16string::npos);
}

TEST(MdlClothConstraints, EdgesOnceAndBendsAcrossSharedEdges) {
    // Two triangles sharing edge 1-2; the first one again backwards adds no edge.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    // `pairs` is compared in order too, so these lists also fix the sequence in which the
    // constraints are made.
    struct Case {
        bool bend;
        uint32_t lockCount;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> pairs;
    };
    const Case cases[] = {
        {false, 0, {0, 1, 2, 2, 1, 3, 2, 1, 0}, {0, 1, 1, 2, 0, 2, 1, 3, 2, 3}},
        {true, 0, indices, {0, 1, 1, 2, 0, 2, 0, 3, 1, 3, 2, 3}},
        {true, 2, indices, {1, 2, 0, 2, 0, 3, 1, 3, 2, 3}},
    };
    MeshAdjacency adjacency;
    for (const Case& c : cases) {
        // The name carries both settings, as the cases have no names of their own.
        SCOPED_TRACE(testing::Message() << "bend " << c.bend << " locked " << c.lockCount);
        (void)MeshBuildAdjacency(12, 4, positions.data(), uint32_t(c.indices.size()),
                                 c.indices.data(), 0.1f, &adjacency);
        TArray<uint16_t> pairs;
        TArray<float> lengths;
        ASSERT_TRUE(MdlClothBuildConstraints(
            4, 12, reinterpret_cast<const uint8_t*>(positions.data()), uint32_t(c.indices.size()),
            c.indices.data(), c.lockCount, adjacency, c.bend, &pairs, &lengths));
        EXPECT_EQ(std::vector<uint16_t>(pairs.begin(), pairs.end()), c.pairs);
        ASSERT_EQ(lengths.Count() * 2, pairs.Count());
        if (c.bend) {
            // The bend joins vertices 0 and 3, which face each other across the edge 1-2 at (0, 0)
            // and (1, 1). It is the fourth pair, or the third once the locked edge 0-1 has been
            // left out.
            EXPECT_FLOAT_EQ(lengths[c.lockCount ? 2 : 3], std::sqrt(2.0f));
        }
    }
    // An edge of no length fails rather than divide the simulation by it.
    std::vector<float> collapsed = positions;
    // Puts vertex 3 at (0, 1.0005, 0), only 0.0005 from vertex 2. The edge 2-3 is thus not exactly
    // zero, but short enough to be refused.
    collapsed[9] = 0.0f, collapsed[10] = 1.0005f;
    (void)MeshBuildAdjacency(12, 4, collapsed.data(), uint32_t(indices.size()), indices.data(),
                             0.1f, &adjacency);
    TArray<uint16_t> pairs;
    TArray<float> lengths;
    EXPECT_FALSE(MdlClothBuildConstraints(4, 12, reinterpret_cast<const uint8_t*>(collapsed.data()),
                                          uint32_t(indices.size()), indices.data(), 0, adjacency,
                                          false, &pairs, &lengths));
}

TEST(MdlClothValidate, EveryEdgeMustReachALockedVertex) {
    struct Case {
        const char* name;
        uint32_t vertexCount, lockCount;
        std::vector<uint16_t> indices;
        bool valid;
        const char16_t* logged;   // null: nothing
    };
    // In the failing triangle 5, 3, 4 the message names its first edge with the smaller index
    // first. The last case fails without a message: its only triangle reaches locked vertex 0, but
    // no index uses locked vertex 1.
    const Case cases[] = {
        {"two triangles, one locked vertex", 4, 1, {0, 1, 2, 2, 1, 3}, true, nullptr},
        {"an edge twice, both ways", 4, 1, {0, 1, 2, 2, 1, 0, 1, 2, 3}, true, nullptr},
        {"a separate triangle",
         6,
         1,
         {0, 1, 2, 5, 3, 4},
         false,
         u"Cloth edge (3, 5) is not connected to a locked vertex."},
        {"locked vertex 1 unused", 4, 2, {0, 2, 3}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestLogLines log;
        EXPECT_EQ(MdlClothValidate(c.vertexCount, uint32_t(c.indices.size()), c.indices.data(),
                                   c.lockCount),
                  c.valid);
        std::vector<std::u16string> lines = log.Take();
        ASSERT_EQ(lines.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_NE(lines[0].find(c.logged), std::u16string::npos);
        }
    }
}

TEST(MdlClothValidate, BrokenPreconditionsAreCheckedAndFalse) {
    const std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    // In record mode a failed assertion is counted, so the test can go on and look at the results.
    ErrAssertSetRecordMode(true);
    // One precondition is broken in each call: no indices, a count of 5 that is not a multiple of
    // 3, and no locked vertex. The count of 3 below expects one assertion from each.
    EXPECT_FALSE(MdlClothValidate(4, 0, indices.data(), 1));
    EXPECT_FALSE(MdlClothValidate(4, 5, indices.data(), 1));
    EXPECT_FALSE(MdlClothValidate(4, 6, indices.data(), 0));
    EXPECT_EQ(ErrAssertRecordedCount(), 3u);
    // Switched back so that a failed assertion in a later test is not merely recorded.
    ErrAssertSetRecordMode(false);
}

// A geometry chunk whose only section is the cloths.
std::vector<uint8_t> ClothChunk(const MdwPackedCloth& cloth,
                                MdwClothDamage damage = MdwClothDamage::NONE) {
    std::vector<MdwPackedCloth> cloths = {cloth};
    MdwCompressOptions options;
    options.cloths = &cloths;
    options.clothDamage = damage;
    // The geometry itself is empty, so the cloth records begin at a known place and tests can
    // change their bytes by offset.
    return MdwWriteCompressedGeometry(MdwGeometry{}, options);
}

int ExpandChunk(const std::vector<uint8_t>& chunk) {
    TArray<uint8_t> out;
    uint32_t classFlags = 0;
    return IMdlDecompExpandGeometry(chunk.data(), chunk.data() + chunk.size(), &out, &classFlags);
}

TEST(MdlClothExpand, DamagedRecordsFailTheirChunkWithoutEndingTheProgram) {
    const size_t record = 48 + 8;   // the cloth section is the chunk's first
    struct Case {
        const char* name;
        MdwClothDamage damage;
        // `change` alters the cloth before it is packed, `damage` is applied by the writer, and
        // `at` with `value` sets a byte of the finished chunk. A case uses one of the three.
        std::function<void(MdwPackedCloth*)> change;
        size_t at;   // a byte of the record to set (with `value`), 0 for none
        uint8_t value;
    };
    const Case cases[] = {
        {"an index past the vertices", MdwClothDamage::INDEX_PAST_VERTICES, {}, 0, 0},
        {"a soft lock on a locked vertex", MdwClothDamage::SOFT_LOCK_ON_LOCKED, {}, 0, 0},
        {"a soft lock past the vertices", MdwClothDamage::SOFT_LOCK_PAST_VERTICES, {}, 0, 0},
        {"a collapsed triangle", MdwClothDamage::COLLAPSED_TRIANGLE, {}, 0, 0},
        {"more vertices than bytes", MdwClothDamage::VERTEX_COUNT_PAST_END, {}, 0, 0},
        {"two vertices at one place", MdwClothDamage::NONE,
         [](MdwPackedCloth* c) { c->vertices[5 * 4] = c->vertices[5 * 5] - 0.0005f; }, 0, 0},
        {"an infinite coordinate", MdwClothDamage::NONE,
         [](MdwPackedCloth* c) { c->vertices[5 * 7] = INFINITY; }, 0, 0},
        {"a vertex no triangle uses", MdwClothDamage::NONE,
         [](MdwPackedCloth* c) {
             // A 17th vertex that no index names, while the rest of the sheet stays valid.
             c->vertices.insert(c->vertices.end(), {9, 9, 9, 0, 0});
         },
         0, 0},
        {"more locked vertices than vertices", MdwClothDamage::NONE, {}, record + 27, 0x10},
        {"nine texture sets", MdwClothDamage::NONE, {}, record + 19, 9},
        {"an index count that is no multiple of 3", MdwClothDamage::NONE, {}, record + 22, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 16 vertices with 0 to 3 locked and 54 indices. A byte of 0x10 at offset 27 thus makes
        // the locked count 0x1004 = 4100, and a 7 at offset 22 turns 54 into 7.
        MdwPackedCloth cloth = SheetCloth(3);
        cloth.softLocks = {{5, 100}};
        if (c.change)
            c.change(&cloth);
        std::vector<uint8_t> chunk = ClothChunk(cloth, c.damage);
        if (c.at)
            chunk[c.at] = c.value;
        EXPECT_EQ(ExpandChunk(chunk), 0);
    }

    // Every cut inside the cloth section fails; bytes changed anywhere in it expand or fail.
    MdwPackedCloth cloth = SheetCloth(3);
    // Vertex groups, bend constraints, soft locks and a collider are all present, so the cuts and
    // changes below also fall in the optional parts.
    cloth.flags = 0x40;
    cloth.bendConstraints = 1;
    cloth.softLocks = {{5, 100}, {9, 200}};
    cloth.colliders.resize(1);
    std::vector<uint8_t> chunk = ClothChunk(cloth);
    // The whole chunk has to expand first; otherwise the failures of the shortened ones would
    // prove nothing.
    ASSERT_EQ(ExpandChunk(chunk), 1);
    // Each size gets a new vector of just that length, so the expander is given the shortened end
    // and not the full chunk behind it.
    for (size_t size = 48; size < chunk.size(); ++size)
        ASSERT_EQ(ExpandChunk(std::vector<uint8_t>(chunk.begin(), chunk.begin() + long(size))), 0)
            << size;
    // The fixed seed makes every run change the same bytes, so a failure can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        // A new copy each round, so that a round has at most two changed bytes and damage does not
        // build up.
        std::vector<uint8_t> changed = chunk;
        for (int k = 0; k < 2; ++k)
            changed[record + random() % (changed.size() - record)] = uint8_t(random());
        (void)ExpandChunk(changed);
    }
}

}   // namespace
