// The geometry and skeleton readers over chunks the model writer makes, sound and damaged, and
// the collision stream's readers.
#include <cstring>

#include "base/rtl/Bytes.h"
#include "base/rtl/File.h"
#include "base/testing/TestFiles.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/amet/Amet.h"
#include "tools/model/ModelWriter.h"

namespace {

// One textureless material and one triangle.
MdwGeometry TriangleGeometry() {
    // The other tests start from this geometry and add or damage one thing at a time, so it has to
    // read cleanly as it stands. MDL_LOAD_OK on the untouched triangle is what ties a later
    // failure to the damage.
    MdwGeometry g;
    MdwLayeredMtl mtl;
    MdwLayer layer;
    layer.flags = 0x11;   // no texture
    mtl.layers.push_back(layer);
    g.layeredMtls.push_back(mtl);
    MdwGeoset geoset;
    // Three vertices, so 0 to 2 are the valid indices; the damage tests use 3 as the first one out
    // of range.
    geoset.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    geoset.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Just level 0 gets indices. The levels left empty take this same list when read, which the
    // section test checks by comparing the index pointers of levels 0 and 2.
    geoset.indices[0] = {0, 1, 2};
    // One group holding node 3, not node 0, so that the node reference count has something to
    // show: the highest node named plus one gives 4.
    geoset.groupNodes = {{3}};
    g.geosets.push_back(geoset);
    return g;
}

// Fixture that hands a chunk to a reader as a begin and end pointer and keeps the resulting object
// for the checks. The overloads taking a description first run it through the model writer; those
// taking bytes let a test patch or cut the chunk in between.
class MdlReadTest : public GrTest {
protected:
    // Each call replaces m_geometry with a fresh object, so nothing of an earlier or failed read
    // carries over. References and pointers taken from the previous geometry dangle after the next
    // Read.
    uint32_t Read(const std::vector<uint8_t>& chunk) {
        m_geometry = std::make_unique<ModelGeometry>(u"g");
        return MdlReadGeometry(m_geometry.get(), chunk.data(), chunk.data() + chunk.size());
    }
    // The written chunk is a temporary that is gone when this returns. Checks made on m_geometry
    // afterwards therefore need the geometry to stand without the chunk's memory.
    uint32_t Read(const MdwGeometry& g) { return Read(MdwWriteGeometry(g)); }
    // Works as Read does, with m_skeleton as the object that is replaced, so a test can hold a
    // geometry and a skeleton at once.
    uint32_t ReadSkeleton(const std::vector<uint8_t>& chunk) {
        m_skeleton = std::make_unique<ModelSkeleton>(u"s");
        return MdlReadSkeleton(m_skeleton.get(), chunk.data(), chunk.data() + chunk.size());
    }
    uint32_t ReadSkeleton(const MdwSkeleton& s) { return ReadSkeleton(MdwWriteSkeleton(s)); }

    std::unique_ptr<ModelGeometry> m_geometry;
    std::unique_ptr<ModelSkeleton> m_skeleton;
};

}   // namespace

// Fills the sections together in one chunk and checks a few converted values of each. Because a
// geometry must use up its chunk to the last byte, a section read with the wrong length would
// upset the result even where its own values are not checked.
TEST_F(MdlReadTest, ReadsAGeometryWithEverySection) {
    MdwGeometry g = TriangleGeometry();
    g.classFlags = 0x1000 | 0x8000;
    g.lights.push_back({1, 10, 20, 30, 2.0f, 5.0f, 50.0f, {0, 0, -1}});
    MdwLightAnim anim;
    // Times are in seconds here and in ticks of 1/100000 s once read: 0.5 becomes 50000. The
    // second is -1.5 ticks, which tells truncation (-1) from rounding down (-2).
    anim.colorTimes = {0.5f, -0.000015f};
    // Three colour values for each of the two key times, so six in all.
    anim.colors = {1, 2, 3, 4, 5, 6};
    // Index 0 is one of several separate value tracks, each with its own times and as many values.
    anim.times[0] = {1.0f};
    anim.values[0] = {3.0f};
    g.lightAnims.push_back(anim);
    g.collisionLayers.push_back({{0, 1, 2}, {0, 0, 0, 10, 0, 0, 0, 10, 0}});
    g.streaks.push_back({0, 0, 2, 0});
    // A streak needs at least one emitter: the same section without emitters is a failure case in
    // the damage test below.
    g.streakEmitters.resize(1);
    // Each entry is a kind and an index. Kind 0 names a geoset, so index 0 is the one valid choice
    // here; kind 5 still reads, while kind 6 is refused in the damage test.
    g.visLists.push_back({{0, 0}, {5, 1}});
    MdwCloud cloud;
    cloud.slot = -1;
    cloud.emitters.resize(2);
    // The link points are given in falling order, 3 then 1, so that the checks can tell the sorted
    // order from the order in the file.
    cloud.emitters[0].linkPoint = 3;
    cloud.emitters[1].linkPoint = 1;
    cloud.obstacles.resize(1);
    // A type the reader does not know. It is turned into 0 and does not fail the read.
    cloud.obstacles[0].type = 9;
    g.clouds.push_back(cloud);
    // Stops the test on failure, since the checks below index arrays that only a complete read
    // fills.
    ASSERT_EQ(Read(g), MDL_LOAD_OK);
    const ModelGeometry& geometry = *m_geometry;
    EXPECT_EQ(geometry.m_lightCount, 1u);
    EXPECT_EQ(geometry.m_lights[0].farDistance, 50.0f);
    // Light key times as ticks, truncated toward zero.
    const uint8_t* times = geometry.m_lightAnims.records[0] + 24;
    // The key times begin 24 bytes into the animation record and take four bytes each, so the
    // second one is at 24 + 4.
    EXPECT_EQ(int32_t(BytesGetLe32(times)), 50000);
    EXPECT_EQ(int32_t(BytesGetLe32(times + 4)), -1);
    MdlGeoset geoset = MdlGetGeoset(&geometry, 0);
    EXPECT_EQ(geoset.grFvf, 0x0005u);
    // Level 2 was not given any indices, yet it reports the three of level 0. The next check shows
    // that the list is shared by pointer and not duplicated.
    EXPECT_EQ(geoset.indexCounts[2], 3u);
    EXPECT_EQ(geoset.indices[2], geoset.indices[0]);
    // Node 3 of the geoset and slot 2 of the streak: the root slot is 4.
    EXPECT_EQ(geometry.m_nodeRefCount, 4u);
    EXPECT_EQ(geometry.m_collisionCount, 1u);
    EXPECT_NE(geometry.m_collisionGeosets[0], nullptr);
    // The cloud: its emitters by link point, its material marked, the unknown obstacle type 0.
    EXPECT_EQ(geometry.m_emitters[16], 1u);
    // Ordinals count a cloud's emitters after the sort. Link point 1 was written second but comes
    // first and gets 0; numbering by place in the file would give 1 and then 0.
    EXPECT_EQ(geometry.m_emitterOrdinals[0], 0u);
    EXPECT_EQ(geometry.m_emitterOrdinals[1], 1u);
    EXPECT_EQ(BytesGetLe32(geometry.m_obTypes), 0u);
    EXPECT_EQ(geometry.m_layeredMtls[0].sortOrder, 15u);
    EXPECT_EQ(geometry.m_layeredMtls[0].stageFlags & 0x8, 0x8u);
    // Compares the whole word, so a flag set without cause fails here just as a missing one does.
    EXPECT_EQ(geometry.m_geometryFlags, 0x1u | 0x2u | 0x4u | 0x20u);
}

// The two readers differ in how strict they are at the end of the chunk: the geometry reader wants
// every byte accounted for, the skeleton reader accepts what is left over.
TEST_F(MdlReadTest, ASpareByteFailsTheGeometryButNotTheSkeleton) {
    std::vector<uint8_t> geometry = MdwWriteGeometry(TriangleGeometry());
    ASSERT_EQ(Read(geometry), MDL_LOAD_OK);
    geometry.push_back(0);
    EXPECT_EQ(Read(geometry), MDL_LOAD_SPARE_BYTES);
    std::vector<uint8_t> skeleton = MdwWriteSkeleton(MdwSkeleton{});
    skeleton.push_back(0);
    EXPECT_EQ(ReadSkeleton(skeleton), MDL_LOAD_OK);
    // One byte less than the 84-byte header, so there is not enough to read even the counts.
    std::vector<uint8_t> shortChunk(83);
    EXPECT_EQ(Read(shortChunk), MDL_LOAD_SHORT);
}

// Checks the conversion functions directly first, then the same rules through a whole geometry,
// where they meet the layer and material fields they act on.
TEST_F(MdlReadTest, ConvertsLayersAndMaterials) {
    struct Case {
        uint32_t code, pathWord, slot;
    };
    // Codes are one higher than the slots they name, so 1 gives slot 0, and 6 is the result for a
    // layer without a slot. Code 5 depends on bit 0x80 of the path word. Bit 0x20 passes through
    // with a valid slot, as 0x21 gives 0x20, but is dropped when the rest names none, as 0x3F
    // gives 6.
    for (const Case& c : {Case{0, 0, 6}, Case{1, 0, 0}, Case{5, 0, 6}, Case{5, 0x80, 4},
                          Case{6, 0, 5}, Case{7, 0, 6}, Case{0x21, 0, 0x20}, Case{0x3F, 0, 6}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(MdlConvertTextureSlot(c.code, c.pathWord), c.slot);
    }
    // File op 12 still has a renderer op of its own, while 13 falls back to op 0.
    EXPECT_EQ(AmetConvertTextureOp(12), 6u);
    EXPECT_EQ(AmetConvertTextureOp(13), 0u);
    // Bit by bit, then the pairs that cancel.
    EXPECT_EQ(AmetConvertTextureFlags(0x1 | 0x4), 0x9u);
    // Adding 0x2 to the pair above clears both result bits, so the flags cannot be converted one
    // by one and then joined: the combinations have to be looked at after the single bits.
    EXPECT_EQ(AmetConvertTextureFlags(0x1 | 0x2 | 0x4), 0x0u);
    EXPECT_EQ(AmetConvertTextureFlags(0x1), 0x0u);
    EXPECT_EQ(AmetConvertTextureFlags(0x10000 | 0x2 | 0x800), 0x80012u);

    MdwGeometry g = TriangleGeometry();
    g.slotColumnFlag = 1;
    g.layeredMtls[0].flags = 0x6;
    g.layeredMtls[0].shader = 0x80 | 8;
    // Code 5 with no 0x80 in the path word, so it ends as 6, no slot, just as in the table above.
    g.layeredMtls[0].layers[0].slot = 5;
    g.layeredMtls[0].layers[0].flags = 0x11 | 0x8;   // 0x20 at run time: stage flag 1
    ASSERT_EQ(Read(g), MDL_LOAD_OK);
    const MdlLayeredMtl& mtl = m_geometry->m_layeredMtls[0];
    EXPECT_EQ(mtl.renderFlags, 0x20000u | 0x80000u | 0x40000u);
    EXPECT_EQ(mtl.stageFlags, 0x2u | 0x1u);
    // The 8 in the shader value alone leads to sort group 11, and bit 0x80 beside it does not
    // disturb that. The texture test below gets the same group from a plain 8.
    EXPECT_EQ(mtl.sortOrder, 11u);
    EXPECT_EQ(m_geometry->m_layers[0].slot, 6u);
}

// Values that only a damaged file holds end the read with the section's code instead of an
// assertion, an endless read or a read past the chunk.
TEST_F(MdlReadTest, DamagedSectionsFailWithTheirCodes) {
    // The damage functions are lambdas without captures, which is what lets them convert to a
    // plain function pointer. They can reach nothing but the geometry passed in.
    struct Case {
        const char* what;
        void (*damage)(MdwGeometry& g);
        uint32_t code;
    };
    const Case cases[] = {
        {"index at the vertex count", [](MdwGeometry& g) { g.geosets[0].indices[0][2] = 3; },
         MDL_LOAD_GEOSETS},
        {"level-1 index past the vertices",
         [](MdwGeometry& g) { g.geosets[0].indices[1] = {0, 1, 2, 0, 1, 9}; }, MDL_LOAD_GEOSETS},
        {"collision index at the vertex count",
         [](MdwGeometry& g) {
             // The collision layer has three positions of its own, so index 3 is the first one
             // past them: the bound is exclusive, as it is for the drawn triangles.
             g.collisionLayers.push_back({{0, 1, 3}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
         },
         MDL_LOAD_GEOSETS},
        {"geoset material that does not exist",
         [](MdwGeometry& g) { g.geosets[0].materialIndex = 1; }, MDL_LOAD_GEOSETS},
        {"generated coordinates below -3",
         [](MdwGeometry& g) { g.layeredMtls[0].layers[0].texArray = -4; }, MDL_LOAD_MATERIALS},
        {"pixel shader 8 on a layered material",
         [](MdwGeometry& g) { g.layeredMtls[0].pixelShader = 8; }, MDL_LOAD_MATERIALS},
        {"pixel shader 3, which no material composes",
         [](MdwGeometry& g) { g.layeredMtls[0].pixelShader = 3; }, MDL_LOAD_MATERIALS},
        {"a layered material of 16 layers",
         [](MdwGeometry& g) { g.layeredMtls[0].layers.resize(16, g.layeredMtls[0].layers[0]); },
         MDL_LOAD_MATERIALS},
        {"generated coordinates with a transform",
         [](MdwGeometry& g) {
             // Either setting alone is a different matter; here it is the pair that is refused, a
             // layer whose coordinates are generated and that names a transform as well.
             g.layeredMtls[0].layers[0].texArray = -1;
             g.layeredMtls[0].layers[0].transformHash = 7;
         },
         MDL_LOAD_MATERIALS},
        {"texture name out of range",
         [](MdwGeometry& g) { g.layeredMtls[0].layers[0].flags = 0x1; }, MDL_LOAD_MATERIALS},
        {"visibility kind 6",
         [](MdwGeometry& g) {
             g.visLists.push_back({{6, 0}});
         },
         MDL_LOAD_VISIBILITY_LISTS},
        {"light animation of light 2 of 1",
         [](MdwGeometry& g) {
             // Light animations name their light starting from 1. With one light, 1 is the only
             // valid id, so this 2 is just past the end and the 0 in the next case is just before
             // the start.
             g.lights.resize(1);
             g.lightAnims.resize(1);
             g.lightAnims[0].lightId = 2;
         },
         MDL_LOAD_LIGHTS},
        {"light animation of light 0",
         [](MdwGeometry& g) {
             g.lights.resize(1);
             g.lightAnims.resize(1);
             g.lightAnims[0].lightId = 0;
         },
         MDL_LOAD_LIGHTS},
        {"streaks without emitters", [](MdwGeometry& g) { g.streaks.resize(1); }, MDL_LOAD_STREAKS},
        {"cloud material that does not exist",
         [](MdwGeometry& g) { g.clouds[0].materialIndex = 1; }, MDL_LOAD_CLOUDS},
        {"negative cloud scale", [](MdwGeometry& g) { g.clouds[0].scale = -1; }, MDL_LOAD_CLOUDS},
        {"flipbook fields without cells", [](MdwGeometry& g) { g.clouds[0].flipbook[3] = 4; },
         MDL_LOAD_CLOUDS},
        {"particle lifetime of 0", [](MdwGeometry& g) { g.clouds[0].lifetime[0] = 0; },
         MDL_LOAD_CLOUDS},
        {"particle lifetime min above max", [](MdwGeometry& g) { g.clouds[0].lifetime[0] = 3; },
         MDL_LOAD_CLOUDS},
        {"emitter period of 0", [](MdwGeometry& g) { g.clouds[0].emitters[0].period = 0; },
         MDL_LOAD_CLOUDS},
        {"particle mass of NaN", [](MdwGeometry& g) { g.clouds[0].emitters[0].mass[0] = NAN; },
         MDL_LOAD_CLOUDS},
        {"emitter range min above max",
         [](MdwGeometry& g) { g.clouds[0].emitters[0].ranges[1][0] = 2; }, MDL_LOAD_CLOUDS},
        {"cloth rigidness 0", [](MdwGeometry& g) { g.cloths[0].rigidness = 0; }, MDL_LOAD_CLOTHS},
        {"cloth rigidness 32", [](MdwGeometry& g) { g.cloths[0].rigidness = 32; }, MDL_LOAD_CLOTHS},
        {"cloth mass 0", [](MdwGeometry& g) { g.cloths[0].mass = 0; }, MDL_LOAD_CLOTHS},
        {"cloth mass of NaN", [](MdwGeometry& g) { g.cloths[0].mass = NAN; }, MDL_LOAD_CLOTHS},
        {"streak emitter of a streak that does not exist",
         [](MdwGeometry& g) {
             // The streak and its emitter both exist, so the section is whole and only the
             // reference is wrong: with one streak, index 0 is the last valid one.
             g.streaks.resize(1);
             g.streakEmitters.resize(1);
             g.streakEmitters[0].streak = 1;
         },
         MDL_LOAD_STREAKS},
        {"streak emitter living 0 s",
         [](MdwGeometry& g) {
             // The emitter is there for the same reason as above: without it the section would
             // fail for lack of emitters, with the same code, and the lifetime would not be
             // tested.
             g.streaks.resize(1);
             g.streakEmitters.resize(1);
             g.streakEmitters[0].lifeTime = 0;
         },
         MDL_LOAD_STREAKS},
        {"lightning with 33 targets",
         [](MdwGeometry& g) {
             g.lightnings.resize(1);
             g.lightnings[0].targetCount = 33;
         },
         MDL_LOAD_LIGHTNINGS},
        {"visibility of a geoset that does not exist",
         [](MdwGeometry& g) {
             // Kind 0 names geosets counted from 0, and the triangle geometry has one, so index 1
             // does not exist.
             g.visLists.push_back({{0, 1}});
         },
         MDL_LOAD_VISIBILITY_LISTS},
        {"lightning section without lightnings or sources",
         [](MdwGeometry& g) {
             g.lightnings.resize(1);
             g.lightnings[0].sourceCount = 0;
         },
         MDL_LOAD_LIGHTNINGS},
    };
    // Each case starts from a new geometry, reads it undamaged first and then damaged. The first
    // read proves that the added cloud and cloth are valid, so the code of the second comes from
    // the damage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MdwGeometry g = TriangleGeometry();
        // The cloud, its emitter and the cloth must exist for every case, because the damage
        // functions index clouds[0], emitters[0] and cloths[0] without checking.
        g.clouds.resize(1);
        g.clouds[0].emitters.resize(1);
        g.cloths.push_back({0, 1, 8, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 2}, 1});
        ASSERT_EQ(Read(g), MDL_LOAD_OK);
        c.damage(g);
        EXPECT_EQ(Read(g), c.code);
    }
    // Group node counts that miss the node list: groups {1, 1} over two nodes, the first
    // group's count raised to 2.
    MdwGeometry g = TriangleGeometry();
    g.geosets[0].groupNodes = {{0}, {1}};
    // One vertex in the first group and two in the second, which together cover the three of the
    // geoset.
    g.geosets[0].groupVertexCounts = {1, 2};
    std::vector<uint8_t> chunk = MdwWriteGeometry(g);
    ASSERT_EQ(Read(chunk), MDL_LOAD_OK);
    // The chunk ends with the two group counts and the two nodes, four bytes each, so the first
    // count lies 16 bytes before the end. With it raised to 2 the counts add up to 3 over a list
    // of two nodes.
    BytesPutLe32(chunk.data() + chunk.size() - 16, 2);
    EXPECT_EQ(Read(chunk), MDL_LOAD_GEOSETS);
}

// A binary material brings its own texture references, constants and transforms, while the header
// holds the totals for the whole chunk. The reader has to find both in agreement.
TEST_F(MdlReadTest, BinaryMaterialsNeedTheirCountsToAddUp) {
    MdwGeometry g = TriangleGeometry();
    MdwBinaryMtl binary;
    binary.texRefs.push_back({0x11, 0, 0});
    binary.constants.push_back({2, 0x1234, "testConstantA"});
    binary.transforms.push_back({0, 0});
    g.binaryMtls.push_back(binary);
    std::vector<uint8_t> chunk = MdwWriteGeometry(g);
    ASSERT_EQ(Read(chunk), MDL_LOAD_OK);
    const auto& mtls = m_geometry->m_binaryMtls;
    EXPECT_EQ(mtls.mtls[0].stageFlags & 1, 1u);
    EXPECT_STREQ(mtls.consts[0].name, "testConstantA");
    // The constant is also known to the renderer by an id, and looking the name up again through
    // that id shows that the registration used the right text.
    EXPECT_STREQ(GrMaterialConstantGetName(mtls.consts[0].shaderConstantId), "testConstantA");
    EXPECT_EQ(mtls.consts[0].tableId, 0x1234u);
    EXPECT_EQ(m_geometry->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM,
              MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM);
    // The header says two constants while the material names one.
    std::vector<uint8_t> damaged = chunk;
    // The header's 16-bit constant count is at byte 26. Only the failure is checked, not its code.
    BytesPutLe16(damaged.data() + 26, 2);
    EXPECT_NE(Read(damaged), MDL_LOAD_OK);
    // A constant name that runs to the chunk end.
    damaged = MdwWriteGeometry([&] {
        MdwGeometry h = g;
        // Transforms and geosets are dropped because they would follow the name. Without them the
        // name is the last thing in the chunk, and removing one byte takes its terminator away, so
        // a search for the end of the name must stop at the chunk end.
        h.binaryMtls[0].transforms.clear();
        h.geosets.clear();
        return h;
    }());
    damaged.pop_back();
    EXPECT_EQ(Read(damaged), MDL_LOAD_MATERIALS);
}

// Counts from the file times their record sizes are counted in 64 bits: a count whose product
// wraps 32 bits must not pass as a short tail.
TEST_F(MdlReadTest, ACountWhoseSizeWraps32BitsFails) {
    // One light and an animation with one colour key, the smallest chunk in which the colour key
    // count can be patched.
    MdwGeometry g = TriangleGeometry();
    g.lights.resize(1);
    MdwLightAnim anim;
    anim.colorTimes = {0.0f};
    anim.colors = {0, 0, 0};
    g.lightAnims.push_back(anim);
    // Lights begin right after the 84-byte header and one takes 28 bytes; the colour key count is
    // 8 bytes into the animation that follows, hence 84 + 28 + 8 = 120. A key is a 4-byte time and
    // 3 colour bytes, which is the 7 in the product below.
    std::vector<uint8_t> chunk = MdwWriteGeometry(g);
    ASSERT_EQ(Read(chunk), MDL_LOAD_OK);
    // 7 x 0x24924925 is 0x100000003: 3 bytes in 32 bits.
    BytesPutLe32(chunk.data() + 84 + 28 + 8, 0x24924925u);
    // The real key leaves 7 bytes of data, so a wrapped size of 3 would look as if it fitted. The
    // full product is over 4 GB and cannot.
    EXPECT_EQ(Read(chunk), MDL_LOAD_LIGHTS);
}

// Counts in the header are normally binding, but a cloud section with nothing behind it is
// accepted as empty. All three counts must then read as 0, or later code would walk records that
// are not there.
TEST_F(MdlReadTest, ACloudSectionOfNoBytesHasNoClouds) {
    MdwGeometry g = TriangleGeometry();
    std::vector<uint8_t> chunk = MdwWriteGeometry(g);
    BytesPutLe32(chunk.data() + 56, 3);   // cloud count
    BytesPutLe32(chunk.data() + 60, 5);   // emitter count
    BytesPutLe32(chunk.data() + 64, 2);   // obstacle count
    ASSERT_EQ(Read(chunk), MDL_LOAD_OK);
    EXPECT_EQ(m_geometry->m_cloudCount, 0u);
    EXPECT_EQ(m_geometry->m_emitterCount, 0u);
    EXPECT_EQ(m_geometry->m_obstacleCount, 0u);
    EXPECT_EQ(m_geometry->m_geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS, 0u);
}

TEST_F(MdlReadTest, CloudEmittersMustBelongToTheirClouds) {
    MdwGeometry g = TriangleGeometry();
    g.clouds.resize(2);
    g.clouds[0].emitters.resize(2);
    g.clouds[1].emitters.resize(1);
    // Three emitters over two clouds with link points 9, 0 and 2. Sorting mixes the clouds, giving
    // 0, 2, 9, so each emitter has to carry the index of its cloud along.
    g.clouds[0].emitters[0].linkPoint = 9;
    g.clouds[1].emitters[0].linkPoint = 2;
    std::vector<uint8_t> chunk = MdwWriteGeometry(g);
    ASSERT_EQ(Read(chunk), MDL_LOAD_OK);
    EXPECT_EQ(m_geometry->m_emitterClouds[0], 0u);   // link point 0
    EXPECT_EQ(m_geometry->m_emitterClouds[1], 1u);   // link point 2
    EXPECT_EQ(m_geometry->m_emitterClouds[2], 0u);   // link point 9
    // Link point 9 is the first emitter its cloud lists, yet it gets ordinal 1, because link point
    // 0 of the same cloud comes before it after the sort.
    EXPECT_EQ(m_geometry->m_emitterOrdinals[2], 1u);
    // The first cloud claims one emitter more than the section holds.
    size_t cloudAt = chunk.size() - (2 * 88 + 3 * 80);
    // A cloud record takes 88 bytes and an emitter 80, and the section ends the chunk. The emitter
    // count is 80 bytes into the record; raised from 2 to 3, the clouds claim 3 + 1 = 4 emitters
    // where the section holds 3.
    BytesPutLe32(chunk.data() + cloudAt + 80, 3);
    EXPECT_EQ(Read(chunk), MDL_LOAD_CLOUDS);
}

TEST_F(MdlReadTest, TheExpansionsFlag400SectionIsSteppedOverByItsCount) {
    MdwGeometry g = TriangleGeometry();
    g.extraEntries.push_back({{0, 1, 2, 2, 1, 0}, {0, 0, 0, 1, 1, 1}});
    // An entry whose first list is empty, so that the step over an entry cannot rely on both lists
    // having something in them.
    g.extraEntries.push_back({{}, {5, 5, 5}});
    g.visLists.push_back({{0, 0}});
    // A geometry read leaves no byte over, so success also says that both entries were stepped
    // over by their exact lengths.
    ASSERT_EQ(Read(g), MDL_LOAD_OK);
    EXPECT_EQ(m_geometry->m_visLists.count, 1u);
    std::vector<uint8_t> chunk = MdwWriteGeometry(g);
    // The 16-bit entry count is at byte 78 of the header. It now says three with two written, so
    // the reader takes the bytes after them for another entry.
    BytesPutLe16(chunk.data() + 78, 3);
    EXPECT_NE(Read(chunk), MDL_LOAD_OK);
}

TEST_F(MdlReadTest, ReadsASkeletonWithBoundsSequencesAndTables) {
    MdwSkeleton s;
    s.bits = 0x1 | 0x2;
    // The first value is the set the cylinder belongs to, here 1, followed by radius, top and
    // bottom.
    s.cylinders.push_back({1, 50.0f, 120.0f, -3.0f});
    s.linkPoints.push_back({36543, {1, 2, 3}, 0, 0});
    s.nodes.resize(2);
    // Position and rotation keys are given to node 1 and none to node 0, so a track list attached
    // to the wrong node would show.
    s.nodes[1].positions.push_back({0, {1, 2, 3}});
    s.nodes[1].rotations.push_back({0, {0, 0, 0, 1}});
    s.seqEvents = {{1000, 7}, {2000, 8}, {3000, 9}};
    // The range 1 to 3 excludes its end: it covers the events at index 1 and 2, which makes a
    // count of 2 with value 8 first.
    s.sequences[0] = {0, 0x8985FC38u, 0, 100000, 1, 3, 5000, 1.5f};
    s.colorTables.push_back({0x55, {0, 100}, {1, 2, 3, 4, 5, 6, 7, 8}});
    s.modelEvents.push_back({0x7FFFFFFFu, {1, 2, 3, 4, 5, 6, 7, 8}});
    ASSERT_EQ(ReadSkeleton(s), MDL_LOAD_OK);
    const ModelSkeleton& skeleton = *m_skeleton;
    // Only set 1 is given: every set takes the first cylinder, which is it.
    for (const MdlBounds& bounds : skeleton.m_bounds) {
        EXPECT_EQ(bounds.radius, 50.0f);
        EXPECT_EQ(bounds.top, 120.0f);
        EXPECT_EQ(bounds.bottom, -3.0f);
    }
    EXPECT_EQ(skeleton.m_actionPoints[0].id, 36543u);
    EXPECT_EQ(skeleton.m_nodes[1].tracks[0], 1u);
    EXPECT_EQ(skeleton.m_sequences[0].eventCount, 2u);
    EXPECT_EQ(skeleton.m_sequences[0].firstEvent->value, 8u);
    // Event times are converted to seconds at 100000 ticks each, so 2000 becomes 0.02. The
    // sequence's loop start on the next line stays in ticks.
    EXPECT_FLOAT_EQ(skeleton.m_sequences[0].firstEvent->seconds, 0.02f);
    EXPECT_EQ(skeleton.m_sequences[0].loopStart, 5000);
    EXPECT_EQ(skeleton.m_colorTables.count, 1u);
    EXPECT_EQ(skeleton.m_modelEventCount, 1u);
    // Two of the flags go with the bits set at the top. ANIMATED is not among those bits: it
    // follows from the content, and a second node is already enough for it.
    EXPECT_EQ(skeleton.m_skeletonFlags,
              uint32_t(MODEL_SKELETON_FLAG_COMPOSITED | MODEL_SKELETON_FLAG_IMPOSTOR |
                       MODEL_SKELETON_FLAG_ANIMATED));
    EXPECT_EQ(skeleton.m_linkScale, 1.0f);
    EXPECT_FLOAT_EQ(skeleton.m_impostorDistance, 3000.0f);
}

// The plain skeleton has one sequence and one node and counts as still. Each case then adds a
// single thing and expects the flag, so every cause is tested without help from another.
TEST_F(MdlReadTest, OnlyAnythingThatMovesMakesASkeletonAnimated) {
    ASSERT_EQ(ReadSkeleton(MdwSkeleton{}), MDL_LOAD_OK);
    EXPECT_FALSE(m_skeleton->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED);
    // Without any cylinder the bounds still get a usable default radius instead of 0.
    EXPECT_EQ(m_skeleton->m_bounds[2].radius, 36.0f);
    struct Case {
        const char* what;
        void (*change)(MdwSkeleton& s);
    };
    const Case cases[] = {
        {"two sequences", [](MdwSkeleton& s) { s.sequences.resize(2); }},
        {"a visibility track", [](MdwSkeleton& s) { s.visTracks.resize(1); }},
        {"two nodes", [](MdwSkeleton& s) { s.nodes.resize(2); }},
        {"a scale key",
         [](MdwSkeleton& s) {
             s.nodes[0].scales.push_back({0, {1, 1, 1}});
         }},
        {"a negative node word", [](MdwSkeleton& s) { s.nodeWord = -1; }},
        {"a colour table", [](MdwSkeleton& s) { s.colorTables.resize(1); }},
        {"a texture animation", [](MdwSkeleton& s) { s.texAnims.resize(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MdwSkeleton s;
        c.change(s);
        ASSERT_EQ(ReadSkeleton(s), MDL_LOAD_OK);
        EXPECT_TRUE(m_skeleton->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED);
    }
}

// First tests values that are present but wrong, each with the code of its section, and then a
// skeleton with its optional sections filled that is cut off at each possible length.
TEST_F(MdlReadTest, DamagedSkeletonSectionsFailWithTheirCodes) {
    struct Case {
        const char* what;
        void (*damage)(MdwSkeleton& s);
        uint32_t code;
    };
    const Case cases[] = {
        {"no sequences", [](MdwSkeleton& s) { s.sequences.clear(); }, MDL_LOAD_SEQUENCES},
        {"no nodes", [](MdwSkeleton& s) { s.nodes.clear(); }, MDL_LOAD_NODES},
        // A reversed range would hand out a wrapped event count.
        {"reversed event range",
         [](MdwSkeleton& s) {
             // The end comes before the start, 2 to 1, although both lie within the table of two
             // events. Subtracted in 32 bits, 1 - 2 would be 0xFFFFFFFF events.
             s.seqEvents = {{0, 1}, {1, 2}};
             s.sequences[0].firstEvent = 2;
             s.sequences[0].endEvent = 1;
         },
         MDL_LOAD_SEQUENCES},
        {"event range past the table",
         [](MdwSkeleton& s) {
             // The table has one event, so an end of 1 would be the highest valid value and 2 is
             // one past it.
             s.seqEvents = {{0, 1}};
             s.sequences[0].firstEvent = 0;
             s.sequences[0].endEvent = 2;
         },
         MDL_LOAD_SEQUENCES},
        {"sequence of an ancestor that is not listed",
         [](MdwSkeleton& s) { s.sequences[0].skeletonIndex = 1; }, MDL_LOAD_SEQUENCES},
        {"sound event without its name", [](MdwSkeleton& s) { s.soundEvents.resize(1); },
         MDL_LOAD_SOUND_EVENTS},
        {"link point on a node that does not exist",
         [](MdwSkeleton& s) {
             // Link points count nodes from 0. The default skeleton has one node, so node 1 does
             // not exist.
             s.linkPoints.push_back({1, {0, 0, 0}, 1, 0});
         },
         MDL_LOAD_LINK_POINTS},
        {"deformer set naming node 0",
         [](MdwSkeleton& s) {
             // Deformer sets, unlike link points, count nodes from 1. With one node, 1 is the only
             // valid entry, so 0 here and 2 in the next case lie on either side of it.
             s.deformerSets.push_back({{0, 0, 0}, {0}});
         },
         MDL_LOAD_DEFORMER_SETS},
        {"deformer set naming node 2 of 1",
         [](MdwSkeleton& s) {
             s.deformerSets.push_back({{0, 0, 0}, {2}});
         },
         MDL_LOAD_DEFORMER_SETS},
        {"sound file event without its name", [](MdwSkeleton& s) { s.soundFileEvents.resize(1); },
         MDL_LOAD_SOUND_EVENTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MdwSkeleton s;
        c.damage(s);
        EXPECT_EQ(ReadSkeleton(s), c.code);
    }
    // Truncated at every section boundary and inside each: a code, never a read past the end.
    MdwSkeleton full;
    full.cylinders.resize(1);
    full.linkPoints.resize(1);
    full.visTracks.push_back({1, 1, {0, 5}});
    full.seqEvents = {{0, 1}};
    full.deformerSets.push_back({{0, 0, 0}, {1}});
    full.texAnims.resize(1);
    // The three tables have one key each and differ in the size of a value: 4, 1 and 16 bytes.
    full.scaleTables.push_back({1, {0}, {0, 0, 0x80, 0x3f}});
    full.byteTables.push_back({1, {0}, {7}});
    full.vectorTables.push_back({1, {0}, std::vector<uint8_t>(16)});
    full.modelEvents.push_back({0, {}});
    std::vector<uint8_t> chunk = MdwWriteSkeleton(full);
    ASSERT_EQ(ReadSkeleton(chunk), MDL_LOAD_OK);
    // The full length is left out, as it reads successfully just above. Every shorter length has
    // to fail, even though the skeleton reader tolerates bytes that are left over.
    for (size_t length = 0; length < chunk.size(); ++length) {
        // A vector of exactly the cut length, so a read past its end leaves the vector's data and
        // cannot quietly find the rest of the chunk. At length 0 both pointers passed to the
        // reader are equal.
        std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + length);
        EXPECT_NE(ReadSkeleton(cut), MDL_LOAD_OK) << length;
    }
}

TEST_F(MdlReadTest, TruncatedGeometriesNeverReadPastTheEnd) {
    MdwGeometry g = TriangleGeometry();
    g.slotColumnFlag = 1;
    g.lights.resize(1);
    g.lightAnims.resize(1);
    // Keys in track 1, where the section test uses track 0, so another of the value tracks is cut
    // as well.
    g.lightAnims[0].times[1] = {0.5f};
    g.lightAnims[0].values[1] = {2.0f};
    g.binaryMtls.resize(1);
    g.binaryMtls[0].texRefs.push_back({0x11, 0, 0});
    g.binaryMtls[0].constants.push_back({0, 0, "c"});
    g.cloths.push_back({0, 1, 8, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 2}, 1});
    g.lightnings.resize(1);
    g.collisionLayers.push_back({{0, 1, 2}, {0, 0, 0, 10, 0, 0, 0, 10, 0}});
    g.streaks.resize(1);
    g.streakEmitters.resize(1);
    g.visLists.push_back({{0, 0}});
    g.clouds.resize(1);
    g.clouds[0].emitters.resize(1);
    g.clouds[0].obstacles.resize(1);
    std::vector<uint8_t> chunk = MdwWriteGeometry(g);
    ASSERT_EQ(Read(chunk), MDL_LOAD_OK);
    // Confirms that the cloth and the lightning really were read, so that the cuts below go
    // through them.
    EXPECT_EQ(m_geometry->m_cloths.count, 1u);
    EXPECT_EQ(m_geometry->m_lightningCount, 1u);
    // Same approach as for the skeleton: lengths from 0 to one byte short of the whole. Any
    // failure code will do, as it depends on the section the cut falls in.
    for (size_t length = 0; length < chunk.size(); ++length) {
        std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + length);
        EXPECT_NE(Read(cut), MDL_LOAD_OK) << length;
    }
}

namespace {

// These readers work on an open file and not on a chunk in memory, so the fixture installs the
// test file layer around each test and removes it again afterwards.
class MdlCollisionReadTest : public testing::Test {
protected:
    void SetUp() override { TestFilesInstall(); }
    void TearDown() override { TestFilesRemove(); }

    // The caller owns the handle and releases it. All calls use the same file name, so a test
    // releases one handle before it opens the next content.
    static HFile Open(const std::vector<uint8_t>& content) {
        TestFilesAdd(u"c.mdl", content);
        HFile file = FileOpen(u"c.mdl", FILE_OPEN_READ, nullptr);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_NE(file, nullptr);
        return file;
    }
};

}   // namespace

TEST_F(MdlCollisionReadTest, ReadsClassFlagsPathPointsAndCylinders) {
    MdwCollision c;
    c.geometryClassFlags = 0x40;
    c.skeletonClassFlags = 0x200;
    c.pathPoints.push_back({0x3, 4, {1, 2, 3}});
    c.cylinders.push_back({0, 10, 20, 0});
    c.cylinders.push_back({1, 11, 21, 1});
    HFile file = Open(MdwWriteCollision(c));
    // Both start at 1, a bit that neither expected value contains, so outputs left untouched or
    // merely added to would be noticed.
    uint32_t skeletonFlags = 1, geometryFlags = 1;
    TArray<MdlPathPoint> points;
    TArray<MdlCylinder> cylinders;
    ModelReadCollision(file, &skeletonFlags, &geometryFlags, &points, &cylinders);
    HandleRelease(file);
    EXPECT_EQ(skeletonFlags, 0x200u);
    EXPECT_EQ(geometryFlags, 0x40u);
    ASSERT_EQ(points.Count(), 1u);
    EXPECT_EQ(points[0].flags, 3u);
    EXPECT_EQ(points[0].position.z, 3.0f);
    ASSERT_EQ(cylinders.Count(), 2u);
    EXPECT_EQ(cylinders[1].radius, 11.0f);

    // Records that do not fit their chunk leave it unread.
    std::vector<uint8_t> damaged = MdwWriteFile({{MDL_CHUNK_CYLINDERS, {1, 0, 0, 0, 2, 0, 0, 0}}});
    file = Open(damaged);
    // Empties the two cylinders of the first read, so that a count of 0 afterwards can only mean
    // that nothing was added.
    cylinders.Release();
    // The outputs the caller does not want are passed as null. The chunk consists of two 32-bit
    // words with no record behind them.
    ModelReadCollision(file, nullptr, nullptr, nullptr, &cylinders);
    HandleRelease(file);
    EXPECT_EQ(cylinders.Count(), 0u);
}

// Hulls are read up to the first damaged one: a kind above 4 or planes past the chunk end.
TEST_F(MdlCollisionReadTest, HullsStopAtTheFirstDamagedHull) {
    MdwCollision c;
    c.hulls.push_back({0, {0, 0, 1, 0}});
    // Kind 4 is the highest one accepted. The two planes have different distances, 5 and 6, so
    // their order can be checked.
    c.hulls.push_back({4, {1, 0, 0, 5, 0, 1, 0, 6}});
    c.hulls.push_back({5, {0, 0, 1, 0}});
    // A sound hull after the damaged one. It must not turn up in the result, which shows that
    // reading ends at the damage and does not skip over it.
    c.hulls.push_back({3, {0, 0, 1, 0}});
    struct Case {
        const char* what;
        bool cutLast;
        uint32_t hulls;
    };
    for (const Case& cs : {Case{"kind 5", false, 2}, Case{"planes past the end", true, 1}}) {
        SCOPED_TRACE(cs.what);
        MdwCollision hulls = c;
        if (cs.cutLast) {
            // Keeps the first two hulls and cuts the second to four floats, one plane. Its count
            // is then raised by hand, since the writer derives it from the planes given.
            hulls.hulls.resize(2);
            hulls.hulls[1].planes.resize(4);
        }
        // Eight bytes come before the hulls. The first hull takes 24, a kind, a count and one
        // plane of 16 bytes, and the second one's count follows its kind, so it is at 8 + 24 + 4 =
        // 36.
        std::vector<uint8_t> chunk = MdwCollisionChunks(hulls).back().second;
        if (cs.cutLast)
            BytesPutLe32(chunk.data() + 8 + 24 + 4, 2);   // two planes, one written
        HFile file = Open(MdwWriteFile({{MDL_CHUNK_HULLS, chunk}}));
        TArray<uint32_t> flags, planeCounts;
        TArray<Plane> planes;
        ModelReadCollisionHulls(file, &flags, &planeCounts, &planes);
        HandleRelease(file);
        // Must stop the case on a mismatch, because the hull arrays are indexed right after.
        ASSERT_EQ(flags.Count(), cs.hulls);
        // The kind from the file is translated into flags and not stored as it is: kind 0 gives 12
        // and kind 4 gives 8.
        EXPECT_EQ(flags[0], 12u);
        if (cs.hulls == 2) {
            EXPECT_EQ(flags[1], 8u);
            EXPECT_EQ(planeCounts[1], 2u);
            // The planes of all hulls lie in one array, one after the other. The first hull has 1
            // and the second 2, so index 2 is the second hull's last plane, with distance 6.
            EXPECT_EQ(planes.Count(), 3u);
            EXPECT_EQ(planes[2].d, 6.0f);
        }
    }
}
