// The geometry chunk's expansion: packed normals and coordinate runs, the levels of detail, and
// downloaded chunks that must fail without ending the program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "base/rtl/Bytes.h"
#include "engine/gr/GrFvf.h"
#include "engine/model/MdlFvf.h"
#include "engine/model/mdldecomp/MdlDecomp.h"
#include "tools/model/ModelCompress.h"
#include "tools/model/ModelRealm.h"

namespace {

// The outcome of one expansion: the function's result, 1 for success and 0 for failure in these
// tests, with the class flags and bytes it gave out.
struct Expansion {
    int result = 0;
    uint32_t classFlags = 0;
    std::vector<uint8_t> bytes;
};

// Runs the expansion over a copy of a downloaded chunk and moves its output into a plain vector,
// so that tests can compare with ==. The bytes are taken whatever the result was; check result
// before reading offsets in them.
Expansion Expand(const std::vector<uint8_t>& chunk) {
    Expansion e;
    TArray<uint8_t> out;
    e.result =
        IMdlDecompExpandGeometry(chunk.data(), chunk.data() + chunk.size(), &out, &e.classFlags);
    e.bytes.assign(out.begin(), out.end());
    return e;
}

// The fields of an expanded geoset's record, from the first geoset on.
struct GeosetRecord {
    // The eight words after the record's first one, in file order. count1 and count2 are the index
    // counts of the two reduced levels; a count equal to the one before it means that the level
    // shares that list.
    uint32_t indexCount, count1, count2, vertexCount, fvf, groups, nodes, pinned;
    size_t at;   // of the record
    // The size of the geoset from its record to its last pinned entry. Indices take 2 bytes, and a
    // shared list is stored once: counts of 864, 864 and 300 give 864 + 0 + 300 = 1164 indices, or
    // 2328 bytes.
    size_t Bytes() const {
        size_t indices =
            indexCount + (count1 != indexCount ? count1 : 0) + (count2 != count1 ? count2 : 0);
        return 36 + 2 * indices + size_t(vertexCount) * Stride() + 4 * (groups + nodes) +
               12 * pinned;
    }
    uint32_t Stride() const { return GrFvfVertexSize(MdlFvfToGrFvf(fvf)); }
    // Vertices start right after the 36-byte record and the stored index lists, so this must count
    // the lists by the same sharing rule as Bytes().
    size_t VerticesAt() const {
        return at + 36 +
               2 * (indexCount + (count1 != indexCount ? count1 : 0) +
                    (count2 != count1 ? count2 : 0));
    }
};

// Skips the record's first word and reads the eight that follow: 4 + 8 x 4 = 36 bytes. Nothing
// here checks bounds, so the callers assert a successful expansion first.
GeosetRecord RecordAt(const std::vector<uint8_t>& bytes, size_t at) {
    const uint8_t* p = bytes.data() + at + 4;
    return {BytesGetLe32(p),      BytesGetLe32(p + 4),  BytesGetLe32(p + 8),
            BytesGetLe32(p + 12), BytesGetLe32(p + 16), BytesGetLe32(p + 20),
            BytesGetLe32(p + 24), BytesGetLe32(p + 28), at};
}

// A wavy sheet of n x n cells with one texture set (u = x, v = y in [0, 1]), one group.
MdwGeometry Sheet(uint32_t n, float wave, uint32_t seed = 1) {
    // A fixed seed gives the same sheet on each run. A wave of 0 makes the sheet flat; otherwise z
    // stays within plus or minus wave.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
    MdwGeoset g;
    g.texCoords.resize(1);
    // Both loops include n, giving (n + 1) x (n + 1) vertices: Sheet(3) has 16 vertices and 18
    // triangles.
    for (uint32_t j = 0; j <= n; ++j) {
        for (uint32_t i = 0; i <= n; ++i) {
            float x = float(i) / float(n), y = float(j) / float(n);
            // Cells of 10 / n units: wider than the weld tolerance.
            g.positions.insert(g.positions.end(), {10 * x, 10 * y, wave * jitter(random)});
            g.normals.insert(g.normals.end(), {0, 0, 1});
            g.texCoords[0].insert(g.texCoords[0].end(), {x, y});
        }
    }
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
            // Vertices lie row by row. For n = 3 and i = j = 1, a = 5, b = 6, c = 9 and d = 10, so
            // the cell becomes 5 6 10 and 5 10 9, sharing the diagonal a-d. The 16-bit indices
            // limit n to 255.
            uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1);
            uint16_t c = uint16_t(a + n + 1), d = uint16_t(c + 1);
            g.indices[0].insert(g.indices[0].end(), {a, b, d, a, d, c});
        }
    }
    // The one group covers the whole sheet. A test that changes the number of vertices has to
    // change this count with it.
    g.groupVertexCounts = {uint32_t(g.positions.size() / 3)};
    g.seams = {{0, 1, 2}};   // pins the first corner
    MdwGeometry geometry;
    geometry.geosets.push_back(g);
    return geometry;
}

}   // namespace

// Codes with known results first, then vectors packed by the writer. x and y come from the two
// codes, z from what they leave of unit length, and the top bit of b gives its sign. The first
// case keeps x = y = 1, so the decoder does not normalise an overlong pair.
TEST(MdlDecompNormals, UnpacksCodesAndTheirInverse) {
    struct Case {
        uint16_t a, b;
        float x, y, z;
    };
    const Case cases[] = {
        {0xffff, 0x7fff, 1.0f, 1.0f, 0.0f},   // x^2 + y^2 clamped to 1
        {0x7fff, 0x3fff, 0.0f, 0.0f, 1.0f},
        {0x7fff, 0xbfff, 0.0f, 0.0f, -1.0f},   // the top bit turns z down
        {0x0000, 0x3fff, -1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        uint8_t packed[4];
        BytesPutLe16(packed, c.a);
        BytesPutLe16(packed + 2, c.b);
        float out[3];
        IMdlDecompDecodeNormals(1, packed, out);
        // z gets the looser bound because it is a square root: an error of 1e-4 in 1 - x^2 - y^2
        // near zero becomes 1e-2 in z.
        EXPECT_NEAR(out[0], c.x, 1e-4f);
        EXPECT_NEAR(out[1], c.y, 1e-4f);
        EXPECT_NEAR(out[2], c.z, 1e-2f);
    }
    // The writer's packing comes back within its quantisation.
    for (const float* v : {(const float[]){0.6f, -0.48f, 0.64f}, (const float[]){0.0f, 0.8f, -0.6f},
                           (const float[]){-0.36f, 0.48f, -0.8f}}) {
        uint8_t packed[4];
        // The packed word holds a in its low half and b in its high half, so its little-endian
        // bytes match the layout built by hand above.
        BytesPutLe32(packed, MdwPackNormal(v));
        float out[3];
        IMdlDecompDecodeNormals(1, packed, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], v[k], 2e-3f) << k;
    }
}

TEST(MdlDecompGeometry, TextureCoordinatesFollowTheirRuns) {
    // Eight vertices: u of the first three in [0, 1), of the other five in [3, 4): a U run of
    // 3 and one of 5; v all in [2, 3): one run of 8.
    MdwGeometry geometry = Sheet(1, 0.0f);
    MdwGeoset& g = geometry.geosets[0];
    // Sheet(1) has four vertices. The four added here are named by no triangle, which is enough,
    // since the expansion has to write out the unused ones too.
    g.positions.resize(8 * 3, 0.5f);
    g.normals.resize(8 * 3, 0.0f);
    const float us[8] = {0.0f, 0.25f, 0.999f, 3.0f, 3.5f, 3.125f, 3.75f, 3.9f};
    g.texCoords[0].clear();
    // v is derived from u so that each vertex has its own pair: the largest u, 3.9, gives 2.4875,
    // still inside [2, 3).
    for (float u : us)
        g.texCoords[0].insert(g.texCoords[0].end(), {u, 2.0f + u / 8.0f});
    g.groupVertexCounts = {8};
    std::vector<uint8_t> chunk = MdwWriteCompressedGeometry(geometry);

    std::vector<uint16_t> fractions;
    MdwCoordRuns runs;
    // The writer's split is checked by itself first, so that a wrong coordinate further down
    // points at the expansion.
    MdwSplitCoords(std::vector<float>(us, us + 8), &fractions, &runs);
    EXPECT_EQ(runs.lengths, (std::vector<uint16_t>{3, 5}));
    EXPECT_EQ(runs.integers, (std::vector<int16_t>{0, 3}));

    Expansion e = Expand(chunk);
    ASSERT_EQ(e.result, 1);
    // With no section ahead of the geosets, the first record follows the 84-byte header directly.
    GeosetRecord r = RecordAt(e.bytes, 84);
    // The low byte of the format covers what precedes the coordinates, so the size of that part
    // alone is the offset of u.
    uint32_t uvOffset = GrFvfVertexSize(MdlFvfToGrFvf(r.fvf) & 0xff);
    for (uint32_t v = 0; v < 8; ++v) {
        const uint8_t* vertex = e.bytes.data() + r.VerticesAt() + size_t(v) * r.Stride();
        // A coordinate is its run's integer plus a 16-bit fraction: 3.9 is the 3 of the second run
        // and a fraction near 0.9. One step of that fraction is the tolerance.
        EXPECT_NEAR(BytesGetLeF32(vertex + uvOffset), us[v], 1.0f / 65535.0f) << v;
        EXPECT_NEAR(BytesGetLeF32(vertex + uvOffset + 4), 2.0f + us[v] / 8.0f, 1.0f / 65535.0f);
    }
}

// Writes one model both plainly and compressed, and takes the plain form as the reference. What is
// packed with loss, normals and texture coordinates, is compared with a tolerance and the rest of
// each geoset exactly.
TEST(MdlDecompGeometry, CompressedHumanoidExpandsToTheOriginalsCounts) {
    MdwModel humanoid = ModelRealmHumanoid(3, 1, u"skin");
    humanoid.geometry.classFlags = 0x40010;
    std::vector<uint8_t> original = MdwWriteGeometry(humanoid.geometry);
    Expansion e = Expand(MdwWriteCompressedGeometry(humanoid.geometry));
    ASSERT_EQ(e.result, 1);
    EXPECT_EQ(e.classFlags, 0x40010u);
    // Equal sizes let the code below use offsets found in the original on the expanded bytes as
    // well.
    ASSERT_EQ(e.bytes.size(), original.size());
    // The header's counts (from byte 48 on) match; so does every geoset's record, exactly, and
    // its vertices within the packing's steps.
    EXPECT_TRUE(std::equal(original.begin() + 48, original.begin() + 84, e.bytes.begin() + 48));
    // The offset computed next counts none of these sections, so a humanoid that gained one would
    // make it point into the wrong data.
    ASSERT_TRUE(humanoid.geometry.binaryMtls.empty() && humanoid.geometry.lightAnims.empty() &&
                humanoid.geometry.lightnings.empty() && humanoid.geometry.cloths.empty());
    // Steps over the sections between header and geosets, whose counts are read as single bytes.
    // With counts of 1 at bytes 48, 24 and 28 and a zero word at 32, this is 84 + 28 + 8 + 9 =
    // 129.
    size_t at = 84 + 28 * original[48] + 8 * original[24] + 9 * original[28] +
                (BytesGetLe32(original.data() + 32) ? original[28] : 0);
    uint32_t geosets = BytesGetLe32(original.data() + 68);
    // Without a geoset the loop would pass having compared nothing.
    ASSERT_GT(geosets, 0u);
    for (uint32_t k = 0; k < geosets; ++k) {
        SCOPED_TRACE(k);
        GeosetRecord want = RecordAt(original, at), got = RecordAt(e.bytes, at);
        // Asserted before a vertex is read: once the 36 bytes agree, so do the counts, and with
        // them the vertex offsets of both files.
        ASSERT_TRUE(std::equal(original.begin() + long(at), original.begin() + long(at + 36),
                               e.bytes.begin() + long(at)));
        // Fixes the layout that the offsets below rely on: normal at 12, group at 24, coordinates
        // at 28.
        ASSERT_EQ(got.Stride(), 12u + 12u + 4u + 8u);   // position, normal, group, one set
        for (uint32_t v = 0; v < want.vertexCount; ++v) {
            const uint8_t* a = original.data() + want.VerticesAt() + size_t(v) * want.Stride();
            const uint8_t* b = e.bytes.data() + got.VerticesAt() + size_t(v) * got.Stride();
            EXPECT_EQ(std::memcmp(a, b, 12), 0) << "position of " << v;
            for (uint32_t c = 3; c < 6; ++c)
                EXPECT_NEAR(BytesGetLeF32(b + 4 * c), BytesGetLeF32(a + 4 * c), 2e-3f);
            EXPECT_EQ(BytesGetLe32(a + 24), BytesGetLe32(b + 24)) << "group of " << v;
            for (uint32_t c = 7; c < 9; ++c)
                EXPECT_NEAR(BytesGetLeF32(b + 4 * c), BytesGetLeF32(a + 4 * c), 1.0f / 65535.0f);
        }
        // What follows the vertices is not quantised, so it has to match to the byte up to the end
        // of the geoset.
        size_t tail = want.VerticesAt() + size_t(want.vertexCount) * want.Stride();
        size_t end = at + want.Bytes();
        EXPECT_TRUE(std::equal(original.begin() + long(tail), original.begin() + long(end),
                               e.bytes.begin() + long(tail)))
            << "groups, nodes and pinned records";
        at = end;
    }
}

// A reduced level is stored when it has less than nine tenths of the full list's indices;
// otherwise its count falls back to the full one. Here the full list has 12 x 12 x 6 = 864
// indices, so a kept level has at most 777.
TEST(MdlDecompGeometry, LevelsAreKeptOnlyWhenTheySaveATenth) {
    MdwGeometry geometry = Sheet(12, 0.2f);
    uint32_t indexCount = uint32_t(geometry.geosets[0].indices[0].size());
    struct Case {
        const char* name;
        float limits[2];
        uint32_t geosetFlags;
        bool kept1, kept2;
    };
    // The levels are judged separately: in the third case the first keeps the full count while the
    // second shrinks.
    const Case cases[] = {
        {"no limits", {0, 0}, 0, false, false},
        {"limits too small to save a tenth", {1e-9f, 1e-9f}, 0, false, false},
        {"only the second saves", {1e-9f, 1e3f}, 0, false, true},
        {"both save", {1e3f, 1e3f}, 0, true, true},
        {"geoset flags turn both off", {1e3f, 1e3f}, 0x6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdwCompressOptions options;
        options.limits[0] = c.limits[0];
        options.limits[1] = c.limits[1];
        options.geosetFlags = c.geosetFlags;
        Expansion e = Expand(MdwWriteCompressedGeometry(geometry, options));
        ASSERT_EQ(e.result, 1);
        GeosetRecord r = RecordAt(e.bytes, 84);
        EXPECT_EQ(r.indexCount, indexCount);
        EXPECT_EQ(r.count1 < indexCount, c.kept1);
        EXPECT_EQ(r.count2 < indexCount, c.kept2);
        // When the level is not kept, 1e9 makes this check pass for whatever count there is; the
        // line above has already tested that case.
        EXPECT_LT(double(r.count2), c.kept2 ? 0.9 * indexCount : 1e9);
        EXPECT_EQ(r.count1 % 3, 0u);
        EXPECT_EQ(r.count2 % 3, 0u);
        EXPECT_EQ(e.bytes.size(), 84 + r.Bytes());   // the lists that differ, and no more
    }
}

TEST(MdlDecompGeometry, SectionsAroundTheGeosetsExpandToTheOriginal) {
    // The effect prop carries lights, light animations, materials, a cloth (whose constraints
    // the expansion derives), lightnings, collision layers, streaks, visibility lists and clouds.
    MdwGeometry geometry = ModelRealmEffectProp(u"skin").geometry;
    // Geosets are dropped because their normals and coordinates lose precision in packing, which
    // would rule out the byte-for-byte comparison at the end.
    geometry.geosets.clear();
    geometry.collisionLayers.push_back({{0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    // The same corners as the collision layer but in another order, so that exchanging the two
    // lists would show.
    geometry.extraEntries.push_back({{0, 2, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    geometry.visLists.push_back({{1, 2}, {3, 4}});
    std::vector<uint8_t> original = MdwWriteGeometry(geometry);
    Expansion e = Expand(MdwWriteCompressedGeometry(geometry));
    ASSERT_EQ(e.result, 1);
    ASSERT_EQ(e.bytes.size(), original.size());
    // Word 8 holds the section flags of the download, 40 and 44 its cost limits.
    for (size_t at : {8, 40, 44})
        BytesPutLe32(e.bytes.data() + at, BytesGetLe32(original.data() + at));
    EXPECT_EQ(e.bytes, original);
}

TEST(MdlDecompGeometry, DamagedChunksFailWithoutEndingTheProgram) {
    // 16 vertices and 54 indices. Such counts fit in one byte, which is why the cases can damage
    // them by setting a single byte.
    MdwGeometry geometry = Sheet(3, 0.5f);
    MdwCompressOptions reduced;
    reduced.limits[0] = 1.0f;
    reduced.limits[1] = 4.0f;
    struct Case {
        const char* name;
        MdwDamage damage;
        size_t at;   // a byte to set, 0 for none
        uint32_t value;
    };
    // The offset of the first geoset in the downloaded layout, past the geoset count at byte 48.
    // It differs from the 84 used for expanded chunks.
    const size_t geoset = 48 + 4;   // the sheet has no section before its geosets
    const Case cases[] = {
        {"runs that miss an element", MdwDamage::SHORT_RUNS, 0, 0},
        {"an index past the vertices", MdwDamage::INDEX_PAST_VERTICES, 0, 0},
        {"a pinned vertex past the vertices", MdwDamage::PINNED_PAST_VERTICES, 0, 0},
        {"a trailing byte", MdwDamage::TRAILING_BYTE, 0, 0},
        {"standard material count 255", MdwDamage::NONE, 24, 255},
        {"binary material count 255", MdwDamage::NONE, 25, 255},
        {"128 standard textures", MdwDamage::NONE, 28, 128},
        {"address column flag 8", MdwDamage::NONE, 32, 8},
        {"255 geosets", MdwDamage::NONE, 48, 255},
        {"nine texture sets", MdwDamage::NONE, geoset + 16, 9},
        {"no vertices", MdwDamage::NONE, geoset + 12, 0},
        {"an index count that is no multiple of 3", MdwDamage::NONE, geoset + 8, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdwCompressOptions options = reduced;
        options.damage = c.damage;
        std::vector<uint8_t> chunk = MdwWriteCompressedGeometry(geometry, options);
        // An offset of 0 stands for no byte to set, so this table cannot damage byte 0 itself.
        if (c.at)
            chunk[c.at] = uint8_t(c.value);
        EXPECT_EQ(Expand(chunk).result, 0);
    }

    // Every cut of a sound chunk fails, except those too short to hold anything.
    std::vector<uint8_t> chunk = MdwWriteCompressedGeometry(geometry, reduced);
    // Shows that the undamaged chunk expands; otherwise the failures of its cuts would prove
    // nothing.
    ASSERT_EQ(Expand(chunk).result, 1);
    for (size_t size = 0; size < chunk.size(); ++size) {
        // The cut is copied into a vector of its exact size, so a read past its end leaves the
        // data instead of finding the rest of the sound chunk.
        std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + long(size));
        ASSERT_EQ(Expand(cut).result, size <= 4 ? 1 : 0) << size;
    }
    // Bytes changed anywhere either expand or fail; none ends the program.
    std::mt19937 random(3);
    // The result is not checked: a changed byte may fall in a position or a fraction and leave a
    // valid chunk. The fixed seed makes a failing round repeatable.
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> changed = chunk;
        for (int k = 0; k < 3; ++k)
            changed[random() % changed.size()] = uint8_t(random());
        (void)Expand(changed);
    }
}

TEST(MdlDecompLods, ALevelTooLongForTheIndexListsKeepsTheFullList) {
    // A sheet of 45,000 triangles whose first third is flat: that third collapses for nothing,
    // the bumpy rest stays, and the level left holds over 65,535 indices.
    const uint32_t n = 150;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
    std::vector<float> positions;
    // Rows 0 to 50 are flat, which makes 50 x 150 cells or 15,000 triangles cheap to collapse. The
    // other 30,000 triangles hold 90,000 indices: above 65,535, yet below nine tenths of the full
    // 135,000, which is 121,500.
    for (uint32_t j = 0; j <= n; ++j) {
        for (uint32_t i = 0; i <= n; ++i)
            positions.insert(positions.end(),
                             {float(i), float(j), j <= n / 3 ? 0.0f : bump(random)});
    }
    TArray<uint16_t> indices;
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
            // 151 x 151 = 22,801 vertices still fit 16-bit indices; it is the length of the list
            // that gets too large.
            uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1);
            uint16_t c = uint16_t(a + n + 1), d = uint16_t(c + 1);
            for (uint16_t index : {a, b, d, a, d, c})
                indices.Add(index);
        }
    }
    TArray<uint16_t> lod1, lod2;
    uint32_t count1 = 0, count2 = 0;
    IMdlDecompBuildLods(1e-5f, 0.0f, uint32_t(positions.size() / 3), GR_FVF_POSITION, 12,
                        positions.data(), indices, &lod1, &lod2, &count1, &count2, 0, nullptr);
    // The constant is compared with a number of indices here, not triangles.
    ASSERT_GE(lod1.Count(), MDLEXP_GEOSET_MAX_TRIS);
    // Rules out the other ground for refusing a level: this one saves more than a tenth, so its
    // length alone makes both counts fall back to the full list.
    ASSERT_LT(double(lod1.Count()), 0.9 * indices.Count());
    EXPECT_EQ(count1, indices.Count());
    EXPECT_EQ(count2, indices.Count());
}
