// The world map view on world 1 (4 by 8 chunks, two satellite tiles of 256): chunks of the first
// picture come at once, later ones one a tick as their file arrives, fade in and are dropped ten
// seconds after they left; a device that refuses their material turns them off; the satellite's
// alpha shows the explored cells softly, in pieces that stay inside a tile; the layers drawn by
// the detail amount; the markers' direction; the trail from the player's first cell.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "base/rtl/FileId.h"
#include "base/testing/TestFiles.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/tests/support/MapFake.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/map/MapViewInt.h"

namespace {

constexpr uint32_t kViewWorld = 1;
constexpr uint32_t kViewCellsX = 64, kViewCellsY = 128;   // explored cells of world 1
constexpr float kViewAbsent = std::numeric_limits<float>::infinity();

std::u16string MapViewArchivePath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

// An image file that decodes.
std::vector<uint8_t> MapViewImageFile(uint32_t format, uint32_t side) {
    uint8_t** bits = GrImageAlloc(format, {side, side}, 1, nullptr);
    TArray<uint8_t> data;
    EXPECT_TRUE(GrImageWrite(&data, u"dds", bits, nullptr, format, {side, side}, 1));
    GrImageFree(bits);
    return {data.begin(), data.end()};
}

class MapViewTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        GrDeviceSetCurrent(m_device);
        m_char.exploredDims[0] = kViewCellsX;
        m_char.exploredDims[1] = kViewCellsY;
        m_char.exploredBits.assign(kViewCellsX / 32 * kViewCellsY, 0);
        for (uint32_t y = 0; y < 2; ++y) {
            const uint32_t* fileId = ConstWorldMapGetSatelliteFile(kViewWorld, {0, y});
            ASSERT_TRUE(fileId && *fileId);
            TestFilesAdd(MapViewArchivePath(*fileId), MapViewImageFile(GR_FORMAT_DXT3, 256));
        }
    }
    void TearDown() override {
        MapViewDestroy(m_view);
        UiCtlTest::TearDown();
    }

    void AddChunkFiles(uint32_t pollsUntilReady) {
        const std::vector<uint8_t> image = MapViewImageFile(GR_FORMAT_DXT1, 4);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                const uint32_t* fileId = ConstWorldMapGetChunkFile(kViewWorld, {x, y});
                ASSERT_TRUE(fileId && *fileId);
                TestFilesAdd(MapViewArchivePath(*fileId), image, pollsUntilReady);
            }
        }
    }
    void Explore(uint32_t x, uint32_t y) {
        m_char.exploredBits[y * (kViewCellsX / 32) + x / 32] |= 1u << (x % 32);
    }

    void Create(uint32_t flags = 0) {
        m_view = MapViewCreate(kViewWorld, flags);
        MapViewSetTransparency(m_view, 1);
    }
    void Look(const RectF& rect) {
        MapViewSetViewRect(m_view, rect);
        MapViewSetChunkRect(m_view, rect);
    }
    const MapViewChunk* Chunk(uint32_t x, uint32_t y) const {
        return m_view->chunks.table.Find(THashKeyVal<uint64_t>(uint64_t(y) << 32 | x));
    }
    uint32_t ChunkCount() const {
        uint32_t count = 0;
        for (auto* c = m_view->chunks.table.Head(); c; c = m_view->chunks.table.Next(c))
            ++count;
        return count;
    }

    // The colours the draw gave each model it queued, by model (the layers' models in the view).
    std::map<HGrModel, uint32_t> Draw() {
        GrFakeDdiTakeDrawn();
        MapViewDraw(m_view);
        GrDeviceFlush(m_device);
        std::map<uint32_t, uint32_t> byId;
        for (const GrFakeDrawnItem& item : GrFakeDdiTakeDrawn())
            byId[item.item.modelId] = item.item.color;
        std::map<HGrModel, uint32_t> drawn;
        std::vector<HGrModel> models = {
            m_view->parchment,     m_view->satellite,     m_view->paperOverlay, m_view->edgeShade,
            m_view->driftOverlayA, m_view->driftOverlayB, m_view->trailModel};
        for (auto* c = m_view->chunks.table.Head(); c; c = m_view->chunks.table.Next(c))
            models.push_back(c->model);
        for (HGrModel model : models) {
            if (model && byId.count(Model(model)->GetId()))
                drawn[model] = byId[Model(model)->GetId()];
        }
        return drawn;
    }

    // The 4-bit alpha of satellite pixel (x, y) in tile 0 (rows 0 to 255). The device's pull
    // brings the tile's bits up to date; later blits reach them at once.
    uint32_t SatelliteAlpha(uint32_t x, uint32_t y) const {
        const HGrTexture tile = m_view->satelliteTiles[0];
        GrFakeDdiPullTexture(GrDeviceGetCurrentId(), GrTextureGetId(tile));
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        uint8_t* const* bits = nullptr;
        EXPECT_TRUE(GrTextureGetInfo(tile, &format, &dims, &levels, &bits));
        if (!bits)
            return 99;
        EXPECT_EQ(format, uint32_t(GR_FORMAT_DXT3));
        const uint8_t* block = bits[0] + ((y / 4) * (dims.x / 4) + x / 4) * 16;
        const uint32_t nibble = (y % 4) * 4 + x % 4;
        return block[nibble / 2] >> (4 * (nibble % 2)) & 15;
    }

    CCharCliFake m_char;
    CAvFake m_av;
    CMissionCliFake m_mission;
    CGuildCliFake m_guild;
    CMapFake m_map;
    MapView* m_view = nullptr;
};

TEST_F(MapViewTest, TheFirstPictureComesAtOnceLaterChunksOneATickFadingInAndLeaveTenSecondsAfter) {
    AddChunkFiles(2);
    Create();
    Look({0, 0, 600, 400});   // columns 0 to 2, rows 0 and 1
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            const MapViewChunk* chunk = Chunk(x, y);
            ASSERT_TRUE(chunk);
            EXPECT_TRUE(chunk->model);
            EXPECT_EQ(chunk->fade, 0);
        }
    }
    EXPECT_EQ(ChunkCount(), 6u);
    for (const auto& [model, color] : Draw()) {
        EXPECT_EQ(color >> 24, 255u);
    }

    // Column 3 comes into view: its two chunks wait for their files, then build one a tick.
    Look({1100, 0, 1700, 400});
    ASSERT_TRUE(Chunk(3, 0) && Chunk(3, 1));
    uint32_t ticks = 0;
    while (!Chunk(3, 0)->model && ticks < 10) {
        EXPECT_FALSE(Chunk(3, 1)->model);
        MapViewTick(m_view, 0);
        ++ticks;
    }
    EXPECT_GT(ticks, 1u);   // the file was not ready at once
    ASSERT_TRUE(Chunk(3, 0)->model);
    EXPECT_FALSE(Chunk(3, 1)->model);
    EXPECT_EQ(Draw()[Chunk(3, 0)->model] >> 24, 0u);
    MapViewTick(m_view, 0.125f);
    EXPECT_TRUE(Chunk(3, 1)->model);
    EXPECT_NEAR(double(Draw()[Chunk(3, 0)->model] >> 24), 127.0, 1.0);
    MapViewTick(m_view, 0.125f);
    EXPECT_EQ(Draw()[Chunk(3, 0)->model] >> 24, 255u);
    EXPECT_FALSE(m_view->chunks.fading.Head());

    // Away to the bottom rows: the earlier chunks stay ten seconds, then go with their files.
    const uint32_t open = TestFilesOpenNow();
    Look({0, 3200, 600, 3600});
    MapViewTick(m_view, 9.9f);
    EXPECT_FALSE(Chunk(0, 0));   // out of view since column 3 came in
    EXPECT_TRUE(Chunk(2, 0));
    MapViewTick(m_view, 0.2f);
    EXPECT_FALSE(Chunk(2, 0));
    EXPECT_FALSE(Chunk(3, 1));
    EXPECT_TRUE(Chunk(0, 6));
    EXPECT_EQ(ChunkCount(), 6u);
    EXPECT_EQ(TestFilesOpenNow(), open + 6 - 8);
}

TEST_F(MapViewTest, ADeviceThatRefusesTheChunkMaterialTurnsChunksOffForTheViewsLife) {
    AddChunkFiles(0);
    Create();
    GrFakeDdiFailOpcode(DDI_CMD_VALIDATE_PROGRAM, DDI_FAILED);
    Look({0, 0, 600, 400});
    GrFakeDdiFailOpcode(DDI_CMD_VALIDATE_PROGRAM, DDI_OK);
    EXPECT_EQ(m_view->chunks.m_materialFlags, uint32_t(MAP_VIEW_CHUNKS_REFUSED));
    ASSERT_EQ(ChunkCount(), 1u);   // the one that tried; none is made after it
    EXPECT_FALSE(Chunk(0, 0)->model);
    Look({1100, 1100, 1700, 1500});
    MapViewTick(m_view, 0.1f);
    EXPECT_EQ(ChunkCount(), 1u);
    // The rest of the map still draws: parchment and satellite, no chunk.
    MapViewSetDetail(m_view, 0.5f);
    const std::map<HGrModel, uint32_t> drawn = Draw();
    EXPECT_TRUE(drawn.count(m_view->parchment));
    EXPECT_TRUE(drawn.count(m_view->satellite));
}

TEST_F(MapViewTest, TheLayersDrawnFollowTheDetailAmount) {
    AddChunkFiles(0);
    Create(MAP_VIEW_ANIMATED);
    Look({0, 0, 600, 400});
    const HGrModel chunk = Chunk(0, 0)->model;
    struct Case {
        float detail;
        bool chunks, satellite;
        uint32_t chunkAlpha, satelliteAlpha, paper, driftA;
    };
    // Chunks at detail^(1/4), the satellite at 1 - detail; drift overlay A full up to 0.75 and
    // gone from 0.95, the paper and drift B linear.
    for (const Case& c :
         {Case{0, false, true, 0, 255, 0, 255}, Case{0.5f, true, true, 214, 127, 127, 255},
          Case{0.85f, true, true, 244, 38, 216, 127}, Case{1, true, false, 255, 0, 255, 0}}) {
        SCOPED_TRACE(c.detail);
        MapViewSetDetail(m_view, c.detail);
        std::map<HGrModel, uint32_t> drawn = Draw();
        EXPECT_TRUE(drawn.count(m_view->parchment));
        EXPECT_EQ(drawn.count(chunk) == 1, c.chunks);
        EXPECT_EQ(drawn.count(m_view->satellite) == 1, c.satellite);
        if (c.chunks) {
            EXPECT_EQ(drawn[chunk] >> 24, c.chunkAlpha);
        }
        if (c.satellite) {
            EXPECT_EQ(drawn[m_view->satellite] >> 24, c.satelliteAlpha);
        }
        EXPECT_EQ(Model(m_view->paperOverlay)->Submodel(0).color, c.paper * 0x01010101u);
        EXPECT_EQ(Model(m_view->driftOverlayB)->Submodel(0).color, c.paper * 0x01010101u);
        EXPECT_NEAR(double(Model(m_view->driftOverlayA)->Submodel(0).color >> 24), double(c.driftA),
                    1.0);
    }
}

TEST_F(MapViewTest, TheSatelliteAlphaShowsTheExploredCellsSoftly) {
    Explore(10, 20);   // a lone explored cell
    Create();
    // Its own block: 0.25 at every corner; the block to its right fades from its left edge.
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(SatelliteAlpha(40 + c, 80 + r), 3u) << c << "," << r;
    }
    EXPECT_EQ(SatelliteAlpha(44, 80), 3u);
    EXPECT_EQ(SatelliteAlpha(45, 80), 2u);
    EXPECT_EQ(SatelliteAlpha(47, 80), 0u);
    EXPECT_EQ(SatelliteAlpha(52, 80), 0u);
    float corners[4];
    EXPECT_TRUE(MapViewCellCorners(10, 20, corners));
    for (float corner : corners)
        EXPECT_EQ(corner, 0.25f);
    EXPECT_TRUE(MapViewCellCorners(11, 21, corners));
    EXPECT_EQ(corners[0], 0.25f);
    EXPECT_EQ(corners[3], 0);
    EXPECT_FALSE(MapViewCellCorners(12, 20, corners));

    // Newly explored: the update rewrites the alpha there (cell (30, 30) at map pixel 976).
    Explore(30, 30);
    EXPECT_EQ(SatelliteAlpha(121, 121), 0u);
    MapViewUpdateExplored(m_view, {940, 940, 1020, 1020});
    EXPECT_EQ(SatelliteAlpha(121, 121), 3u);

    // A bitmap of another width than the world's is not read: everything is unexplored.
    m_char.exploredDims[0] = 96;
    MapViewUpdateExplored(m_view, {940, 940, 1020, 1020});
    EXPECT_EQ(SatelliteAlpha(121, 121), 0u);
}

TEST_F(MapViewTest, AlphaPiecesArePowersOfTwoInsideOneTile) {
    Create();
    struct Case {
        int32_t x0, y0, x1, y1;
        std::vector<MapViewAlphaPiece> pieces;
    };
    for (const Case& c : {
             // Over the two tiles' border: one piece in each.
             Case{100, 250, 130, 262, {{0, 100, 248, 32, 8}, {1, 100, 256, 32, 8}}},
             // At the tile's right edge a piece moves back inside it.
             Case{244, 0, 300, 4, {{0, 240, 0, 16, 4}}},
             // A single pixel still takes a block.
             Case{7, 9, 8, 10, {{0, 4, 8, 4, 4}}},
             Case{0, 0, 256, 512, {{0, 0, 0, 256, 256}, {1, 0, 256, 256, 256}}},
         }) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0);
        const std::vector<MapViewAlphaPiece> pieces =
            MapViewAlphaPieces(*m_view, c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].tile, c.pieces[i].tile);
            EXPECT_EQ(pieces[i].x0, c.pieces[i].x0);
            EXPECT_EQ(pieces[i].y0, c.pieces[i].y0);
            EXPECT_EQ(pieces[i].w, c.pieces[i].w);
            EXPECT_EQ(pieces[i].h, c.pieces[i].h);
        }
    }
}

TEST_F(MapViewTest, MarkerZeroPointsAwayFromTheMapOrFromThePlayerBetween) {
    Create();
    MapViewSetMapRect(m_view, {0, 0, 100, 100});   // centre (50, 50)
    MapViewSetPlayerPos(m_view, {60, 50});
    MapViewSetMarkers(m_view, 3, {200, 50}, {kViewAbsent, kViewAbsent});
    EXPECT_NEAR(m_view->marker[0].angle, 0, 1e-5);   // along the map's centre to the marker
    MapViewSetMarkers(m_view, 3, {50, 200}, {kViewAbsent, kViewAbsent});
    EXPECT_NEAR(m_view->marker[0].angle, -std::numbers::pi / 2, 1e-5);   // y down on the map
    // Between the map's centre and the player: from the player to the marker.
    MapViewSetPlayerPos(m_view, {150, 50});
    MapViewSetMarkers(m_view, 3, {100, 50}, {kViewAbsent, kViewAbsent});
    EXPECT_NEAR(std::fabs(m_view->marker[0].angle), std::numbers::pi, 1e-5);
    EXPECT_TRUE(Model(m_view->marker[0].model)->Submodel(0).visible);
    EXPECT_FALSE(Model(m_view->marker[1].model)->Submodel(0).visible);

    // Marker 1 turns once in 16 seconds.
    MapViewSetMarkers(m_view, 3, {kViewAbsent, kViewAbsent}, {30, 30});
    MapViewTick(m_view, 4);
    EXPECT_NEAR(m_view->marker[1].angle, 1.5 * std::numbers::pi, 1e-4);

    MapViewClearMarkers(m_view);
    EXPECT_FALSE(Model(m_view->marker[0].model)->Submodel(0).visible);
    EXPECT_FALSE(Model(m_view->marker[1].model)->Submodel(0).visible);
    EXPECT_EQ(m_view->markerOwner, -1);
}

TEST_F(MapViewTest, TheTrailShowsFromThePlayersFirstCellAndIsRebuiltOnlyOnANewCell) {
    Create();
    MapViewSetViewRect(m_view, {0, 0, 600, 400});
    MapViewSetMapRect(m_view, {100, 100, 300, 300});
    MapViewShowTrail(m_view, 1);
    AvMapGrid& grid = m_av.mapGrid;
    grid.width = 3;
    grid.height = 2;
    grid.cells = {0x8000 | 63 << 6, 0, 0, 0, 0, 0x8000 | 63};
    MapViewSetPlayerPos(m_view, {101, 299});   // trail cell (0, 0)
    EXPECT_TRUE(Draw().count(m_view->trailModel));
    EXPECT_EQ(m_view->trailDotCount, 2u);
    // Still in the same cell: the dots are not rebuilt.
    grid.cells[1] = 0x8000;
    MapViewSetPlayerPos(m_view, {102, 298});
    Draw();
    EXPECT_EQ(m_view->trailDotCount, 2u);
    MapViewSetPlayerPos(m_view, {115, 299});   // cell (1, 0)
    Draw();
    EXPECT_EQ(m_view->trailDotCount, 3u);
    MapViewShowTrail(m_view, 0);
    EXPECT_FALSE(Draw().count(m_view->trailModel));
}

TEST_F(MapViewTest, WorldsWithoutFilesShowParchmentOnly) {
    m_view = MapViewCreate(7, 0);
    MapViewSetTransparency(m_view, 1);
    Look({0, 0, 600, 400});
    EXPECT_EQ(ChunkCount(), 6u);   // cached without files or models
    EXPECT_FALSE(m_view->chunks.pending.Head());
    const std::map<HGrModel, uint32_t> drawn = Draw();
    EXPECT_TRUE(drawn.count(m_view->parchment));
    EXPECT_EQ(drawn.size(), 3u);   // parchment, paper and edge shade
}

TEST_F(MapViewTest, AmountsOutsideZeroToOneAreRefused) {
    Create();
    EXPECT_DEATH(MapViewSetTransparency(m_view, 1.5f), "m_transparency >= 0.0f");
    EXPECT_DEATH(MapViewSetDetail(m_view, -0.1f), "amount >= 0.0f");
}

}   // namespace
