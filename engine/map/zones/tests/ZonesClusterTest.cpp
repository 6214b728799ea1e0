// The ground cover: packing the textures into the atlas, finding a model's atlas entry, and the
// clusters of level 0's blocks with their distance fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/gr/GrModel.h"
#include "engine/map/Map.h"
#include "engine/map/MapVis.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/zones/ZonesInt.h"
#include "tools/map/ZonesWriter.h"
#include "tools/model/ModelWriter.h"

namespace {

constexpr RectF CLUSTER_MAP_RECT = {-6144, -6144, 6144, 6144};

struct CPacked {
    bool fits;
    Coord2u atlas;
    std::vector<Coord2u> positions;
};

CPacked Pack(const std::vector<Coord2u>& sizes) {
    CPacked packed{false, {0, 0}, std::vector<Coord2u>(sizes.size())};
    packed.fits = ZonesPackAtlas(uint32_t(sizes.size()), sizes.data(), packed.positions.data(),
                                 &packed.atlas);
    return packed;
}

// The size a texture takes in the atlas: as it is, or 8 x 8 when it is no packable shape.
Coord2u Counted(Coord2u s) {
    const bool ok =
        s.x >= 8 && s.y >= 8 && s.x <= 512 && s.y <= 512 && s.x >= s.y && s.x <= 2 * s.y;
    return ok ? s : Coord2u{8, 8};
}

TEST(ZonesAtlas, TheAtlasIsTheSmallestClassThatHoldsEveryTexture) {
    struct Case {
        std::vector<Coord2u> sizes;
        Coord2u atlas;
    };
    const std::vector<Coord2u> sixteen(16, Coord2u{512, 512});
    for (const Case& c :
         {Case{{{512, 512}}, {512, 512}}, Case{{{8, 8}, {8, 8}, {8, 8}}, {16, 16}},
          Case{{{64, 16}}, {8, 8}},   // wider than twice its height
          Case{{{1024, 1024}}, {8, 8}}, Case{{{16, 8}}, {16, 8}}, Case{sixteen, {2048, 2048}}}) {
        SCOPED_TRACE(testing::Message() << c.sizes.size() << " x " << c.sizes[0].x);
        const CPacked packed = Pack(c.sizes);
        EXPECT_TRUE(packed.fits);
        EXPECT_EQ(packed.atlas.x, c.atlas.x);
        EXPECT_EQ(packed.atlas.y, c.atlas.y);
    }
}

// Every texture lies inside the atlas and no two overlap, whatever the mix of sizes.
TEST(ZonesAtlas, PlacedTexturesNeverOverlap) {
    const std::vector<Coord2u> sizes = {{32, 16}, {16, 16},  {8, 8},   {8, 8},  {8, 8},
                                        {64, 64}, {128, 64}, {64, 16}, {16, 8}, {256, 256}};
    const CPacked packed = Pack(sizes);
    ASSERT_TRUE(packed.fits);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const Coord2u a = packed.positions[i], sa = Counted(sizes[i]);
        EXPECT_LE(a.x + sa.x, packed.atlas.x) << i;
        EXPECT_LE(a.y + sa.y, packed.atlas.y) << i;
        for (size_t j = 0; j < i; ++j) {
            const Coord2u b = packed.positions[j], sb = Counted(sizes[j]);
            const bool apart =
                a.x + sa.x <= b.x || b.x + sb.x <= a.x || a.y + sa.y <= b.y || b.y + sb.y <= a.y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

TEST(ZonesAtlas, SeventeenLargeTexturesExceedTheBudget) {
    CTestLogLines log;
    const CPacked packed = Pack(std::vector<Coord2u>(17, Coord2u{512, 512}));
    EXPECT_FALSE(packed.fits);
    EXPECT_EQ(packed.atlas.x, 2048u);
    EXPECT_EQ(packed.atlas.y, 2048u);
    for (const Coord2u& at : packed.positions)
        EXPECT_TRUE(at.x == 0 && at.y == 0);
    bool logged = false;
    for (const std::u16string& line : log.Take())
        logged |= line.find(u"Maximum groundcover texture budget exceeded") != std::u16string::npos;
    EXPECT_TRUE(logged);
}

// A meadow of two ground-cover models (level 0, pattern 4, density 1) over a square of 2400
// units at the origin; the texture record names them in the other order, with other sizes.
struct ZonesClusterTest : testing::Test {
    Zones* zones = nullptr;
    void SetUp() override {
        ZonesWriterChunk chunk;
        chunk.defs.push_back({1, u"", {{1, 4.0f, 0.0f, 1.0f, 0.0f, 4, {0.5f, 1.0f}, {1, 1}}}});
        chunk.textures = {{1, 4}, {0, 2}};   // flower 32 x 32, grass 16 x 16
        chunk.zones.push_back(
            {1, 5, 32768, 0, {{-1200, -1200}, {-1200, 1200}, {1200, 1200}, {1200, -1200}}, 0, {}});
        TArray<uint8_t> stripped, bloated;
        ZonesWrite(MAP_STAGE_STRIP, chunk, &stripped);
        ASSERT_TRUE(ZonesBloat(CLUSTER_MAP_RECT, 0, stripped.Count(), stripped.Ptr(), &bloated));
        zones = ZonesLoad(CLUSTER_MAP_RECT, 0, bloated.Count(), bloated.Ptr(), u"grass\0flower\0");
        ASSERT_NE(zones, nullptr);
        MapVisInitGrids();
        MapVisFillVisible();
    }
    void TearDown() override {
        ZonesDestroy(zones);
        MapVisInitGrids();
    }
    const IZones::AtlasEntry& EntryOf(const char16_t* name) {
        for (const IZones::TextureEntry& entry : zones->textures)
            if (std::u16string(entry.name) == name)
                return zones->map.atlas[zones->map.textureAtlas[uint32_t(entry.index)]];
        ADD_FAILURE() << "no texture entry";
        return zones->map.atlas[0];
    }
};

// The texture entries come in the record's order, the atlas in the definitions' order: each model
// finds its own rectangle by its name. Missing model files stand as white quads.
TEST_F(ZonesClusterTest, AtlasEntriesAreFoundByName) {
    ASSERT_EQ(zones->map.atlas.Count(), 3u);
    ASSERT_NE(zones->map.atlasTexture, nullptr);
    // 32 x 32 and 16 x 16 pack into 32 x 32 + 16 x 16 -> a 64 x 32 atlas.
    const IZones::AtlasEntry& grass = EntryOf(u"grass");
    const IZones::AtlasEntry& flower = EntryOf(u"flower");
    EXPECT_FLOAT_EQ(grass.u[0] * 64, 16.0f);
    EXPECT_FLOAT_EQ(grass.v[1] * 32, 16.0f);
    EXPECT_FLOAT_EQ(flower.u[0] * 64, 32.0f);
    EXPECT_FLOAT_EQ(flower.v[1] * 32, 32.0f);
    EXPECT_NE(grass.mesh, nullptr);
    EXPECT_NE(flower.mesh, nullptr);
}

// Blocks with ground cover become one model each, listed when visible and faded with distance as
// a whole; a block without any gets no model and is never listed.
TEST_F(ZonesClusterTest, BlocksWithGroundCoverAreDrawnAsOneFadingModel) {
    ZonesUpdate(zones, {0, 0, -500}, {0, 500, 0});
    const IZones::Cluster* inside = nullptr;
    const IZones::Cluster* outside = nullptr;
    for (const IZones::Cluster& cluster : zones->map.clusters) {
        if (cluster.bx == 0 && cluster.by == 0)
            inside = &cluster;
        if (cluster.bx == 5 && cluster.by == 5)
            outside = &cluster;
    }
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(outside, nullptr);
    ASSERT_NE(inside->model, nullptr);
    EXPECT_EQ(outside->model, nullptr);   // cells 20 to 23 lie past the zone's edge at 1200
    EXPECT_FLOAT_EQ(inside->x, 192.0f);
    EXPECT_FLOAT_EQ(inside->y, 192.0f);
    EXPECT_EQ(inside->opacity, 255);
    const uint32_t listed = zones->map.normalClusters.Count();
    EXPECT_GT(listed, 0u);
    for (const IZones::Cluster* cluster : zones->map.normalClusters)
        EXPECT_NE(cluster->model, nullptr);
    TArray<HHandle> models;
    ZonesCollectModels(zones, 0, 0.1f, 1.0f, 1, &models);
    EXPECT_EQ(models.Count(), listed);
    // From x = -1500 the nearest blocks lie within the full radius (1920 + 288 - 768 = 1440),
    // farther ones fade and those past 2208 are left out.
    ZonesUpdate(zones, {-1500, 0, -500}, {-1500, 500, 0});
    models.SetCount(0);
    ZonesCollectModels(zones, 0, 0.1f, 1.0f, 2, &models);
    uint32_t full = 0, fading = 0, gone = 0;
    for (const IZones::Cluster* cluster : zones->map.normalClusters) {
        full += cluster->opacity == 255;
        fading += cluster->opacity > 0 && cluster->opacity < 255;
        gone += cluster->opacity == 0;
    }
    EXPECT_GT(full, 0u);
    EXPECT_GT(fading, 0u);
    EXPECT_GT(gone, 0u);
    EXPECT_EQ(models.Count(), full + fading);
}

// A zone model's sizes come from its collision data: the bounds records give size and fade
// (clamped to 3000..16000, the last one deciding), the collision cylinder radius and size; bit 6
// of the geometry's class flags keeps it from fading when it hides the player. Without the data
// an entry keeps fade 3000 and no radius.
TEST(ZonesModelBounds, EntriesReadTheModelsCollisionData) {
    CTestScratch dir;
    MdwCollision collision;
    collision.geometryClassFlags = 0x40;
    collision.cylinders = {{0, 100, 50, 0}, {1, 30, 80, 0}, {0, 2000, 50, 0}};
    dir.Write("tree", MdwWriteCollision(collision));
    collision.geometryClassFlags = 0;
    collision.cylinders = {{0, 100, 50, 0}};
    dir.Write("bush", MdwWriteCollision(collision));
    const std::u16string tree = dir.Path("tree"), bush = dir.Path("bush"), none = dir.Path("none");
    Zones* zones = ZonesCreateObject(CLUSTER_MAP_RECT, 0, false);
    const IZones::ModelEntry* a = ZonesFindModelEntry(zones, tree.c_str());
    EXPECT_EQ(a->collisionRadius, 30.0f);
    EXPECT_EQ(a->size, 80.0f);
    EXPECT_EQ(a->fadeDistance, 16000.0f);
    EXPECT_EQ(a->noSeeThrough, 1);
    const IZones::ModelEntry* b = ZonesFindModelEntry(zones, bush.c_str());
    EXPECT_EQ(b->collisionRadius, 0.0f);
    EXPECT_EQ(b->size, 50.0f);
    EXPECT_EQ(b->fadeDistance, 3000.0f);   // 200 x 5.2083335 / 0.767327 = 1357.5
    EXPECT_EQ(b->noSeeThrough, 0);
    const IZones::ModelEntry* c = ZonesFindModelEntry(zones, none.c_str());
    EXPECT_EQ(c->collisionRadius, 0.0f);
    EXPECT_EQ(c->fadeDistance, 3000.0f);
    EXPECT_EQ(ZonesFindModelEntry(zones, tree.c_str()), a);
    ZonesDestroy(zones);
}

}   // namespace
