// The zones: the chunk's two stages and their damage, the polygon trees' tests and coverage
// masks, and the zone map's windows and camera.
#include <array>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/rtl/Rand.h"
#include "base/testing/Testing.h"
#include "engine/map/Map.h"
#include "engine/map/MapVis.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/services/MsProgress.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/terrain/TrnQuery.h"
#include "engine/map/zones/ZonesInt.h"
#include "tools/map/TrnWriter.h"
#include "tools/map/ZonesWriter.h"

namespace {

constexpr RectF MAP_RECT = {-6144, -6144, 6144, 6144};
constexpr char16_t ZONE_NAMES[] = u"tree\0rock\0grass\0";

std::vector<uint8_t> ZoneBytes(const TArray<uint8_t>& array) {
    return std::vector<uint8_t>(array.begin(), array.end());
}

ZonesWriterLayer TreeLayer() {
    return {0, 40.0f, 80.0f, 1.0f, 0.2f, 4, {0.5f, 1.0f}, {0, 0x800}};
}

// A definition of two models and a square zone a little over 768 units using it.
ZonesWriterChunk Wood() {
    ZonesWriterChunk chunk;
    chunk.defs.push_back({1, u"wood", {TreeLayer()}});
    chunk.zones.push_back(
        {1, 7, 32768, 0.0f, {{-10, -10}, {-10, 778}, {778, 778}, {778, -10}}, 0, {}});
    return chunk;
}

TArray<uint8_t> Bloated(const ZonesWriterChunk& chunk) {
    TArray<uint8_t> stripped, bloated;
    ZonesWrite(MAP_STAGE_STRIP, chunk, &stripped);
    EXPECT_TRUE(ZonesBloat(MAP_RECT, 0, stripped.Count(), stripped.Ptr(), &bloated));
    return bloated;
}

Zones* LoadZones(const TArray<uint8_t>& bloated, const char16_t* names = ZONE_NAMES) {
    return ZonesLoad(MAP_RECT, 0, bloated.Count(), bloated.Ptr(), names);
}

TEST(ZonesChunk, EmptyStrippedChunkBloatsToEmptyRecords) {
    TArray<uint8_t> bloated = Bloated(ZonesWriterChunk{});
    const std::vector<uint8_t> expected = {
        0x20, 0x03, 0x22, 0x59, 10, 0, 0, 0,      // header
        1,    4,    0,    0,    0,  0, 0, 0, 0,   // definitions: none
        2,    1,    0,    0,    0,  0,            // textures, as it stood
        3,    4,    0,    0,    0,  0, 0, 0, 0,   // zones: none
        4,    0,    0,    0,    0,                // no masks
        255,  0,    0,    0,    0};
    EXPECT_EQ(ZoneBytes(bloated), expected);
    Zones* zones = LoadZones(bloated);
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(zones->zones.Count(), 0u);
    ZonesDestroy(zones);
}

// Bloating builds the masks; loading takes definitions by id, names in order, heights rounded.
TEST(ZonesChunk, BloatedZonesLoadWithTheirDefinitionsAndHeights) {
    ZonesWriterChunk chunk = Wood();
    chunk.textures = {{1, 15}, {0, 2}, {1, 0}};   // rock twice: the first size counts
    chunk.zones.push_back({0, 1, 0, 0.0f, {{-500, -500}, {-400, -300}, {-300, -500}}, 0, {}});
    chunk.zones.push_back({1, 2, 65535, 0.0f, {{1000, 0}, {1100, 200}, {1200, 0}}, 0, {}});
    Zones* zones = LoadZones(Bloated(chunk));
    ASSERT_NE(zones, nullptr);
    ASSERT_EQ(zones->zones.Count(), 3u);
    EXPECT_EQ(zones->zones[0]->height, 0.0f);
    EXPECT_EQ(zones->zones[1]->height, -25000.0f);
    EXPECT_EQ(zones->zones[2]->height, 24999.0f);
    EXPECT_EQ(zones->zones[0]->def, zones->defs[1]);
    EXPECT_EQ(zones->zones[1]->def, nullptr);
    EXPECT_EQ(zones->defs[1]->refCount, 2);
    EXPECT_EQ(std::u16string(zones->defs[1]->names[1]), u"rock");
    EXPECT_EQ(zones->defs[1]->layers[0].level, 3);   // radius 40 is past 38.4
    ASSERT_EQ(zones->textures.Count(), 2u);
    EXPECT_EQ(std::u16string(zones->textures[0].name), u"rock");
    EXPECT_EQ(zones->textures[0].width, 2048);
    EXPECT_EQ(zones->textures[0].height, 1024);
    EXPECT_EQ(std::u16string(zones->textures[1].name), u"tree");
    EXPECT_EQ(zones->textures[1].index, 2);
    EXPECT_EQ(zones->textures[1].width, 16);
    EXPECT_EQ(zones->textures[1].height, 16);
    // The square holds four mask cells each way: a level-3 cell is wholly covered, the level-4 cell
    // holding it partly.
    EXPECT_EQ(ZonesCellCoverage(zones, *zones->zones[0], 1, 1, 1), 3u);
    EXPECT_EQ(ZonesCellCoverage(zones, *zones->zones[0], 3, 0, 0), 3u);
    EXPECT_EQ(ZonesCellCoverage(zones, *zones->zones[0], 4, 0, 0), 1u);
    EXPECT_EQ(ZonesCellCoverage(zones, *zones->zones[0], 1, 5, 1), 0u);
    ZonesDestroy(zones);
}

// The map's name list may go once the chunk is loaded.
TEST(ZonesChunk, ZonesKeepTheirOwnNames) {
    std::u16string names(ZONE_NAMES, sizeof(ZONE_NAMES) / sizeof(char16_t));
    Zones* zones = LoadZones(Bloated(Wood()), names.data());
    ASSERT_NE(zones, nullptr);
    names.assign(names.size(), u'x');
    EXPECT_EQ(std::u16string(zones->defs[1]->names[0]), u"tree");
    EXPECT_EQ(std::u16string(zones->defs[1]->names[1]), u"rock");
    ZonesDestroy(zones);
}

TEST(ZonesChunk, ZonesOutsideTheLimitsAreLeftOutAndTheRestLoads) {
    CTestLogLines log;
    ZonesWriterChunk chunk = Wood();
    std::vector<Vector2> many;
    for (int i = 0; i < 101; ++i)
        many.push_back({1000 * std::cos(i * 0.0622f), 1000 * std::sin(i * 0.0622f)});
    chunk.zones.push_back({1, 0, 0, 0, many, 0, {}});                             // 101
    chunk.zones.push_back({1, 0, 0, 0, {many.begin(), many.end() - 1}, 0, {}});   // 100
    chunk.zones.push_back({9, 0, 0, 0, {{0, 0}, {0, 96}, {96, 0}}, 0, {}});       // no def 9
    chunk.zones.push_back({1, 0, 0, 0, {{0, 0}, {0, 96}}, 0, {}});                // no area
    chunk.zones.push_back({1, 0, 0, 0, {{0, 0}, {0, 96}, {96, 0}}, 0, {}});
    TArray<uint8_t> bloated = Bloated(chunk);
    uint32_t at = 8;   // past the header, records 1 and 2
    for (int record = 0; record < 2; ++record)
        at += 5 + BytesGetLe32(bloated.Ptr() + at + 1);
    EXPECT_EQ(BytesGetLe32(bloated.Ptr() + at + 5), 5u);   // the two-vertex zone is gone
    log.Take();
    Zones* zones = LoadZones(bloated);
    ASSERT_NE(zones, nullptr);
    ASSERT_EQ(zones->zones.Count(), 3u);
    EXPECT_EQ(zones->zones[1]->vertexCount, 100u);
    EXPECT_EQ(zones->zones[2]->vertexCount, 3u);
    const std::vector<std::u16string> lines = log.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"Zone vertex count exceeded 100"),
              lines.end());
    ZonesDestroy(zones);

    // A Bloated zone of two vertices is left out as well.
    ZonesWriterChunk two = Wood();
    two.zones[0].vertices.resize(2);
    two.zones.push_back(Wood().zones[0]);
    for (ZonesWriterZone& zone : two.zones)
        std::fill(std::begin(zone.maskRect), std::end(zone.maskRect), 0);
    TArray<uint8_t> body;
    ZonesWrite(MAP_STAGE_BLOAT, two, &body);
    zones = LoadZones(body);
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(zones->zones.Count(), 1u);
    ZonesDestroy(zones);
}

TEST(ZonesChunk, LayerLevelsFollowTheRadius) {
    const std::pair<float, int32_t> cases[] = {{0, 0},     {9.5f, 0},  {9.6f, 1},
                                               {38.4f, 3}, {76.7f, 3}, {80, 4}};
    for (auto [radius, level] : cases)
        EXPECT_EQ(ZonesLayerLevel(radius), level) << radius;
}

// Each damaged Bloated chunk fails the load, and nothing asserts.
TEST(ZonesChunk, DamagedChunksFailTheLoad) {
    struct Case {
        const char* what;
        void (*damage)(ZonesWriterChunk*);
    };
    const Case cases[] = {
        {"taken id", [](ZonesWriterChunk* c) { c->defs.push_back(c->defs[0]); }},
        {"id 0", [](ZonesWriterChunk* c) { c->defs[0].id = 0; }},
        {"id past the limit", [](ZonesWriterChunk* c) { c->defs[0].id = 0x7FFFFFFF; }},
        {"scale", [](ZonesWriterChunk* c) { c->defs[0].layers[0].scale = 0.6f; }},
        {"negative scale", [](ZonesWriterChunk* c) { c->defs[0].layers[0].scale = -0.1f; }},
        {"pattern", [](ZonesWriterChunk* c) { c->defs[0].layers[0].pattern = 5; }},
        {"257 models",
         [](ZonesWriterChunk* c) {
             c->defs[0].layers[0].probabilities.assign(257, 1.0f);
             c->defs[0].layers[0].flags.assign(257, 0);
         }},
        {"names run out",
         [](ZonesWriterChunk* c) {
             c->defs.push_back({2, u"", {TreeLayer(), TreeLayer()}});
         }},
        {"texture index",
         [](ZonesWriterChunk* c) {
             c->textures = {{2, 0}};
         }},
        {"mask past record 4", [](ZonesWriterChunk* c) { c->zones[0].maskOffset = 1; }},
        {"width", [](ZonesWriterChunk* c) { c->zones[0].maskRect[2] = 3; }},
        {"no end", [](ZonesWriterChunk* c) { c->end = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZonesWriterChunk chunk = Wood();
        chunk.zones[0].maskRect[0] = 0;
        chunk.zones[0].maskRect[1] = 0;
        chunk.zones[0].maskRect[2] = 4;
        chunk.zones[0].maskRect[3] = 4;
        chunk.masks.assign(4, 0xFF);
        {
            TArray<uint8_t> sound;
            ZonesWrite(MAP_STAGE_BLOAT, chunk, &sound);
            Zones* zones = LoadZones(sound, u"tree\0rock\0");
            ASSERT_NE(zones, nullptr);
            ZonesDestroy(zones);
        }
        c.damage(&chunk);
        TArray<uint8_t> bloated;
        ZonesWrite(MAP_STAGE_BLOAT, chunk, &bloated);
        EXPECT_EQ(LoadZones(bloated, u"tree\0rock\0"), nullptr);
    }
}

// Counts whose bytes would wrap a 32-bit product, and every cut of a sound chunk.
TEST(ZonesChunk, CountsAreCheckedAgainstTheBytesLeft) {
    TArray<uint8_t> stripped;
    ZonesWrite(MAP_STAGE_STRIP, Wood(), &stripped);
    for (uint32_t cut = 0; cut < stripped.Count(); ++cut) {
        TArray<uint8_t> out;
        EXPECT_FALSE(ZonesBloat(MAP_RECT, 0, cut, stripped.Ptr(), &out)) << cut;
    }
    const TArray<uint8_t> bloated = Bloated(Wood());
    for (uint32_t cut = 0; cut < bloated.Count(); ++cut)
        EXPECT_EQ(ZonesLoad(MAP_RECT, 0, cut, bloated.Ptr(), ZONE_NAMES), nullptr) << cut;

    // A zone of 0x20000000 vertices claims 2^32 bytes, which is 0 in 32 bits.
    ZonesWriterChunk chunk;
    chunk.zones.push_back({0, 0, 0, 0, {}, 0, {}});
    TArray<uint8_t> body;
    ZonesWrite(MAP_STAGE_STRIP, chunk, &body);
    BytesPutLe32(body.Ptr() + body.Count() - 9, 0x20000000);
    TArray<uint8_t> out;
    EXPECT_FALSE(ZonesBloat(MAP_RECT, 0, body.Count(), body.Ptr(), &out));
}

// Damaged bytes anywhere in either stage are refused or loaded, never asserted on.
TEST(ZonesChunk, MutatedChunksNeverAssert) {
    ZonesWriterChunk chunk = Wood();
    chunk.textures = {{0, 3}, {1, 9}};
    chunk.zones.push_back({0, 1, 100, 0, {{-500, -500}, {-400, -300}, {-300, -500}}, 0, {}});
    TArray<uint8_t> stripped;
    ZonesWrite(MAP_STAGE_STRIP, chunk, &stripped);
    const TArray<uint8_t> bloated = Bloated(chunk);
    CRandom random;
    random.Seed(48);
    uint32_t loaded = 0;
    for (uint32_t round = 0; round < 2000; ++round) {
        const TArray<uint8_t>& source = round & 1 ? bloated : stripped;
        TArray<uint8_t> bytes = source;
        for (uint32_t flips = random.Range(1, 4); flips; --flips) {
            uint8_t& byte = bytes[random.Range(0, bytes.Count() - 1)];
            byte = random.Range(0, 3) ? uint8_t(random.Range(0, 255)) : uint8_t(byte ^ 0x80);
        }
        if (round & 1) {
            if (Zones* zones = LoadZones(bytes)) {
                ++loaded;
                ZonesUpdate(zones, {0, 0, -500}, {0, 500, 0});
                TArray<ZonePlacement> placements;
                ZonesGetPlacements(zones, 1, 0, &placements);
                ZonesDestroy(zones);
            }
        } else {
            TArray<uint8_t> out;
            (void)ZonesBloat(MAP_RECT, 0, bytes.Count(), bytes.Ptr(), &out);
        }
    }
    EXPECT_GT(loaded, 0u);
}

// Masks cost memory and time by their area: zones whose masks would cover the map more than 64
// times over are refused.
TEST(ZonesChunk, MasksMayNotCoverTheMapWithoutEnd) {
    constexpr RectF rect = {-3072, -3072, 3072, 3072};
    ZonesWriterChunk chunk;
    for (uint32_t covers : {64u, 65u}) {
        chunk.zones.assign(
            covers,
            {0, 0, 0, 0, {{-4000, -4000}, {-4000, 4000}, {4000, 4000}, {4000, -4000}}, 0, {}});
        TArray<uint8_t> stripped, bloated;
        ZonesWrite(MAP_STAGE_STRIP, chunk, &stripped);
        EXPECT_EQ(ZonesBloat(rect, 0, stripped.Count(), stripped.Ptr(), &bloated), covers == 64);
    }
}

// The polygon trees

struct ZonesBspTest : testing::Test {
    Zones* zones = ZonesCreateObject(MAP_RECT, 0, false);
    IZones::Zone* zone = nullptr;
    void Make(std::vector<Vector2> polygon) {
        zone = ZonesCreateZone(zones, nullptr, polygon.data(), uint32_t(polygon.size()), 0, 0,
                               nullptr, 0);
    }
    ~ZonesBspTest() override { ZonesDestroy(zones); }
};

TEST_F(ZonesBspTest, PointsOnAnEdgeAreOutside) {
    Make({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    EXPECT_TRUE(ZonesBspPointInside(zones, *zone, {50, 50}));
    EXPECT_TRUE(ZonesBspPointInside(zones, *zone, {0.01f, 99.99f}));
    for (Vector2 p : {Vector2{50, 0}, Vector2{100, 50}, Vector2{50, 100}, Vector2{0, 50},
                      Vector2{0, 0}, Vector2{150, 50}, Vector2{-1, 50}})
        EXPECT_FALSE(ZonesBspPointInside(zones, *zone, p)) << p.x << ", " << p.y;
}

TEST_F(ZonesBspTest, TheTreeIsTheSameOnEveryBuild) {
    Make({{0, 0}, {50, 80}, {100, 0}});
    EXPECT_GE(zones->nodes.Count(), 3u);
    const uint32_t first = zones->nodes.Count();
    Make({{0, 0}, {50, 80}, {100, 0}});
    ASSERT_EQ(zones->nodes.Count(), 2 * first);
    for (uint32_t i = 0; i < first; ++i) {
        const IZones::BspNode& a = zones->nodes[i];
        const IZones::BspNode& b = zones->nodes[first + i];
        EXPECT_EQ(a.origin.x, b.origin.x);
        EXPECT_EQ(a.direction.y, b.direction.y);
        EXPECT_EQ(a.front < 0, b.front < 0);
        EXPECT_EQ(a.back < 0, b.back < 0);
    }
}

// An L-shaped zone: the notch's edges run on lines that cross the zone's other arm.
TEST_F(ZonesBspTest, DiscsTouchingAnEdgesLineAreNotInside) {
    Make({{0, 0}, {0, 200}, {100, 200}, {100, 100}, {200, 100}, {200, 0}});
    EXPECT_TRUE(ZonesBspDiscInside(zones, *zone, {50, 50}, 40));
    EXPECT_FALSE(ZonesBspDiscInside(zones, *zone, {50, 50}, 50));    // touches x = 0 and y = 0
    EXPECT_FALSE(ZonesBspDiscInside(zones, *zone, {150, 50}, 60));   // crosses y = 100 off its edge
    EXPECT_FALSE(ZonesBspDiscInside(zones, *zone, {150, 150}, 10));   // in the notch
    EXPECT_FALSE(ZonesBspDiscInside(zones, *zone, {160, 50}, 40));    // touches x = 200
    EXPECT_TRUE(ZonesBspDiscInside(zones, *zone, {160, 50}, 39.9f));
}

// Random star-shaped zones of 16 to 100 vertices and random discs over them, beside the plain
// geometry: a disc the tree calls inside has its centre inside the polygon and is farther than
// its radius from every edge. On a convex zone no edge's line crosses the zone, so the tree's
// answer is exactly that (discs within rounding of touching an edge are left out).
TEST_F(ZonesBspTest, RandomDiscsAgreeWithTheEdgesDistances) {
    struct CDiscEdgesCheck {
        const std::vector<Vector2>& v;
        bool CentreInside(Vector2 p) const {
            bool inside = false;
            for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
                if ((v[i].y > p.y) != (v[j].y > p.y) &&
                    p.x < double(v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
                    inside = !inside;
            return inside;
        }
        double EdgeDistance(Vector2 p) const {
            double least = 1e30;
            for (size_t i = 0; i < v.size(); ++i) {
                const Vector2 a = v[i], b = v[(i + 1) % v.size()];
                const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
                const double t = std::clamp(
                    ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / (dx * dx + dy * dy),
                    0.0, 1.0);
                least = std::min(least, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
            }
            return least;
        }
    };
    CRandom random;
    random.Seed(48);
    uint32_t insideStars = 0, insideConvex = 0;
    for (uint32_t round = 0; round < 20; ++round) {
        const bool convex = round & 1;
        const uint32_t count = random.Range(16, 100);
        std::vector<Vector2> polygon;
        for (uint32_t i = 0; i < count; ++i) {
            const float angle = -6.2831855f * float(i) / float(count);
            const float r = convex ? 3000.0f : 2000.0f + 2000.0f * random.Float();
            polygon.push_back({r * std::cos(angle), r * std::sin(angle)});
        }
        Make(polygon);
        const CDiscEdgesCheck check{polygon};
        for (uint32_t i = 0; i < 400; ++i) {
            const Vector2 centre = {random.Float() * 8000.0f - 4000.0f,
                                    random.Float() * 8000.0f - 4000.0f};
            const float radius = random.Float() * 400.0f;
            SCOPED_TRACE(testing::Message() << "round " << round << " centre " << centre.x << ", "
                                            << centre.y << " radius " << radius);
            const bool inside = ZonesBspDiscInside(zones, *zone, centre, radius);
            const double clear = check.EdgeDistance(centre) - radius;
            if (inside) {
                EXPECT_TRUE(check.CentreInside(centre));
                EXPECT_GT(clear, 0.0);
            }
            if (convex && std::fabs(clear) > 0.01) {
                EXPECT_EQ(inside, check.CentreInside(centre) && clear > 0.0);
            }
            (convex ? insideConvex : insideStars) += inside;
        }
    }
    // Both kinds of zone held discs, so the checks above saw both answers.
    EXPECT_GT(insideStars, 200u);
    EXPECT_GT(insideConvex, 200u);
}

TEST_F(ZonesBspTest, SegmentsAreClassedByTheirPieces) {
    Make({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    struct Case {
        Vector2 origin, direction;
        bool some, all;
    } cases[] = {
        {{10, 10}, {80, 0}, true, true},
        {{-50, 50}, {100, 0}, true, false},
        {{-50, 150}, {300, 0}, false, false},
        {{-50, 50}, {200, 0}, true, false},
    };
    for (const Case& c : cases) {
        bool some, all;
        ZonesBspSegmentClass(zones, *zone, c.origin, c.direction, &some, &all);
        EXPECT_EQ(some, c.some) << c.origin.x << ", " << c.origin.y;
        EXPECT_EQ(all, c.all) << c.origin.x << ", " << c.origin.y;
    }
}

// Mask codes: a zone inside one mask cell, clear of its edges, marks the cell only when the
// cell's lower-left corner lies inside it.
TEST_F(ZonesBspTest, MaskCodesOfSmallZones) {
    auto code = [&](const IZones::Zone& z, uint32_t cell) {
        return (zones->masks[uint32_t(z.maskOffset) + cell / 4] >> (6 - 2 * (cell & 3))) & 3;
    };
    Make({{10, 10}, {10, 100}, {100, 100}, {100, 10}});
    EXPECT_EQ(zone->maskRect.x1 - zone->maskRect.x0, 4);
    EXPECT_EQ(code(*zone, 0), 0u);
    Make({{-10, -10}, {-10, 100}, {100, 100}, {100, -10}});
    EXPECT_EQ(code(*zone, 1), 1u);   // cell (0, 0) is the second of the row from x = -1
}

// The zone map

struct ZoneMapTest : testing::Test {
    Zones* zones = ZonesCreate(MAP_RECT, 0);
    ~ZoneMapTest() override { ZonesDestroy(zones); }
    const IZones::CellRect& Window(uint32_t level) { return zones->map.levels[level].window; }
    void MoveTo(float tileX, float tileY) {
        const Vector3 eye = {tileX * 96 + 1, tileY * 96 + 1, -500};
        ZonesUpdate(zones, eye, {eye.x, eye.y + 500, 0});
    }
};

TEST_F(ZoneMapTest, WindowsSizesFollowTheDetailFactor) {
    const int32_t widths[ZONE_LEVEL_COUNT] = {48, 48, 40, 34, 22};
    for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l)
        EXPECT_EQ(zones->map.levels[l].width, widths[l]);
    EXPECT_EQ(zones->map.levels[0].viewRadius, 2208.0f);
    ZonesSetDetail(2);
    Zones* detailed = ZonesCreate(MAP_RECT, 0);
    ZonesSetDetail(0);
    EXPECT_EQ(detailed->map.levels[0].width, 168);
    EXPECT_EQ(detailed->map.levels[0].viewRadius, 7968.0f);
    ZonesDestroy(detailed);
    EXPECT_EQ(zones->map.levels[0].width, 48);   // a loaded map keeps its factor
}

// Tile -5 centres level 0 on -4 after a step (toward zero) but on -8 after a jump of 33 tiles,
// which recentres every level.
TEST_F(ZoneMapTest, AJumpOfMoreThan32TilesRecentresEveryLevel) {
    MoveTo(28, 0);
    EXPECT_EQ(Window(0).x0, 28 - 24);
    MoveTo(-5, 0);
    EXPECT_EQ(Window(0).x0, -8 - 24);
    EXPECT_EQ(Window(1).x0, -3 - 24);
    MoveTo(27, 0);
    MoveTo(-5, 0);
    EXPECT_EQ(Window(0).x0, -4 - 24);
    EXPECT_EQ(Window(1).x0, -3 - 24);
    MoveTo(-7, 0);   // -7 / 4 is still -1: level 0 stays
    EXPECT_EQ(Window(0).x0, -4 - 24);
    EXPECT_EQ(Window(1).x0, -4 - 24);
    MoveTo(-2, 0);
    EXPECT_EQ(Window(0).x0, 0 - 24);
}

// A move keeps the cells that stay in the window where they are in the ring, through several
// wraps, and frees those that leave it.
TEST_F(ZoneMapTest, CellsThatStayInTheWindowKeepTheirItems) {
    MoveTo(0, 0);
    IZones::Prop marker = {};
    marker.level = 1;
    for (int32_t step = 1; step <= 30; ++step) {
        const IZones::CellRect before = Window(1);
        const int32_t x = before.x1 - 1, y = before.y0;   // stays when moving right and down
        marker.position = {float(step), 0, 0};
        ZoneMapWriteCell(zones, 1, x, y, 1, 1, &marker);
        ZoneMapWriteCell(zones, 1, before.x0, before.y1 - 1, 1, 1, &marker);   // leaves
        MoveTo(float(2 * step), float(-2 * step));
        ASSERT_EQ(Window(1).x0, before.x0 + 1);
        uint32_t count;
        const IZones::Prop* kept = ZoneMapReadCell(zones, 1, x, y, &count, nullptr);
        ASSERT_EQ(count, 1u) << step;
        EXPECT_EQ(kept->position.x, float(step));
    }
    // The 30 kept cells hold a block each; each step's leaving cell gave its block back for the
    // next step's (60 without).
    EXPECT_EQ(zones->map.pools[0].slots.Count(), 31u);
}

TEST_F(ZoneMapTest, WindowsAreClippedAtTheMapsEdge) {
    MoveTo(60, -60);
    EXPECT_EQ(Window(0).x1, 64);
    EXPECT_EQ(Window(0).y0, -64);
    EXPECT_EQ(Window(4).x1, 4);
}

// The target is stored on every update, also while the eye moves; an eye on its target keeps the
// last direction.
TEST_F(ZoneMapTest, TheTargetIsKeptOnEveryUpdate) {
    ZonesUpdate(zones, {0, 0, 0}, {100, 0, 0});
    ZonesUpdate(zones, {10, 0, 0}, {10, 300, 0});
    EXPECT_EQ(zones->map.target.y, 300.0f);
    EXPECT_EQ(zones->map.direction.y, 1.0f);
    EXPECT_EQ(zones->map.distance, 300.0f);
    ZonesUpdate(zones, {10, 0, 0}, {10, 0, 0});
    EXPECT_EQ(zones->map.direction.y, 1.0f);
    EXPECT_EQ(zones->map.distance, 0.0f);
    EXPECT_EQ(zones->map.propsInvalid, 0);
}

TEST_F(ZoneMapTest, CellsReuseTheirBlocks) {
    MoveTo(0, 0);
    IZones::Prop props[2] = {};
    props[0].level = props[1].level = 1;
    props[1].position = {5, 6, 7};
    ZoneMapWriteCell(zones, 1, 0, 0, 2, 0b101, props);
    uint32_t count, flags;
    const IZones::Prop* read = ZoneMapReadCell(zones, 1, 0, 0, &count, &flags);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(flags, 0b101u);
    EXPECT_EQ(read[1].position.y, 6.0f);
    MoveTo(-60, -60);   // the cell leaves the window and frees its block
    MoveTo(0, 0);
    EXPECT_EQ(ZoneMapReadCell(zones, 1, 0, 0, &count, nullptr), nullptr);
    ZoneMapWriteCell(zones, 1, 1, 0, 2, 0b11, props);
    EXPECT_EQ(zones->map.pools[1].slots.Count(), 2u);
    EXPECT_DEATH(ZoneMapWriteCell(zones, 1, 2, 0, 6, 0, props), "propCount <= SLOTS_PER_CHUNK");
    EXPECT_DEATH(ZonesGetPlacements(zones, 5, 1, nullptr), "minMipLevel < ZONE_LEVEL_COUNT");
}

}   // namespace

// Growing items

namespace {

constexpr float HALF_SQRT2 = 0.70710677f;

TEST(ZonesGrow, OrientationFollowsTheFlags) {
    Vector3 forward, up;
    ZonesOrientation(1.5707964f, 0x004, {HALF_SQRT2, 0, -HALF_SQRT2}, &forward, &up);
    EXPECT_NEAR(up.x, 0.0f, 1e-6f);
    EXPECT_NEAR(up.y, HALF_SQRT2, 1e-6f);
    EXPECT_NEAR(up.z, -HALF_SQRT2, 1e-6f);
    ZonesOrientation(0.0f, 0x004, {HALF_SQRT2, 0, -HALF_SQRT2}, &forward, &up);
    EXPECT_NEAR(up.x, HALF_SQRT2, 1e-6f);
    EXPECT_NEAR(up.z, -HALF_SQRT2, 1e-6f);
    // On flat ground a tilt changes nothing but the forward's turn.
    ZonesOrientation(0.5f, 0x004, {0, 0, -1}, &forward, &up);
    EXPECT_NEAR(forward.x, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(forward.y, -std::cos(0.5f), 1e-6f);
    EXPECT_EQ(up.z, -1.0f);
    ZonesOrientation(0.5f, 0, {HALF_SQRT2, 0, -HALF_SQRT2}, &forward, &up);
    EXPECT_EQ(forward.x, std::cos(0.5f));
    EXPECT_EQ(up.z, -1.0f);
    ZonesOrientation(0.5f, 0x008, {0, -0.5f, -0.8f}, &forward, &up);   // faces down the slope
    EXPECT_EQ(forward.y, -1.0f);
}

// A wood of one level-1 layer (radius 10, exclusion 6) in pattern 4 at density 1 over a square
// of 2000 units around the origin.
struct ZonesGrowTest : testing::Test {
    Zones* zones = nullptr;
    void SetUp() override {
        ZonesWriterChunk chunk;
        chunk.defs.push_back({1, u"", {{1, 10.0f, 6.0f, 1.0f, 0.0f, 4, {0.5f, 1.0f}, {0, 0}}}});
        chunk.zones.push_back(
            {1, 3, 32768, 0, {{-1000, -1000}, {-1000, 1000}, {1000, 1000}, {1000, -1000}}, 0, {}});
        zones = LoadZones(Bloated(chunk));
        ASSERT_NE(zones, nullptr);
    }
    void TearDown() override { ZonesDestroy(zones); }
    void MoveTo(float x) { ZonesUpdate(zones, {x, 1, -500}, {x, 501, 0}); }
    std::vector<Vector3> Cell(uint32_t level, int32_t x, int32_t y) {
        uint32_t count;
        const IZones::Prop* props = ZoneMapReadCell(zones, level, x, y, &count, nullptr);
        std::vector<Vector3> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(props[i].position);
        return positions;
    }
};

TEST_F(ZonesGrowTest, PatternFourFillsEverySlotAtItsFarCorner) {
    MoveTo(1);
    const std::vector<Vector3> items = Cell(1, 0, 0);
    ASSERT_EQ(items.size(), 5u);
    const float slots[5][2] = {
        {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
    const float jitter = 0.4f * 192 - 20;
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i].x, slots[i][0] * 192 + jitter + 10) << i;
        EXPECT_EQ(items[i].y, slots[i][1] * 192 + jitter + 10) << i;
    }
    EXPECT_EQ(Cell(1, 10, 0).size(), 0u);   // outside the zone
}

// An item exactly (radius + exclusion) from a larger one stays, a little nearer it goes; the
// cell regrows the same items when it comes back into view.
TEST_F(ZonesGrowTest, RefilledCellsGrowTheSameItemsAndKeepClearOfLargerOnes) {
    MoveTo(1);
    const std::vector<Vector3> first = Cell(1, 0, 0);
    ASSERT_EQ(first.size(), 5u);
    const Vector3 p = first[3];   // slot 3
    IZones::Layer large = {};
    large.exclusion = 6.0f;
    for (float gap : {16.0f, 15.5f}) {
        IZones::Prop blocker = {};
        blocker.level = 2;
        blocker.layer = &large;
        blocker.position = {p.x + gap, p.y, 0};
        ASSERT_EQ(blocker.position.x - p.x, gap);
        ZoneMapWriteCell(zones, 2, 0, 0, 1, 1 << 2, &blocker);
        MoveTo(60 * 96);   // level 1 lets the cell go, level 2 keeps it
        EXPECT_EQ(Cell(2, 0, 0).size(), 1u);
        MoveTo(1);
        const std::vector<Vector3> again = Cell(1, 0, 0);
        if (gap == 16.0f) {
            ASSERT_EQ(again.size(), 5u);
            for (uint32_t i = 0; i < 5; ++i) {
                EXPECT_EQ(again[i].x, first[i].x);
                EXPECT_EQ(again[i].y, first[i].y);
            }
        } else {
            EXPECT_EQ(again.size(), 4u);
        }
        MoveTo(-60 * 96);   // both let it go
        MoveTo(1);
    }
}

// The view pass leaves out items past their level's view radius and fades the far ones; the
// reflection pass takes every listed item as it is.
TEST_F(ZonesGrowTest, OnlyTheViewPassCullsAndFades) {
    MapVisInitGrids();
    MapVisFillVisible();
    ZonesUpdate(zones, {4500, 0, -500}, {4500, 500, 0});
    const uint32_t listed = zones->map.normalProps.Count();
    ASSERT_GT(listed, 0u);
    ASSERT_EQ(zones->map.reflectedProps.Count(), listed);
    TArray<HHandle> models;
    ZonesCollectModels(zones, 0, 0.1f, 1.0f, 7, &models);
    uint32_t updated = 0, faded = 0;
    for (const IZones::Prop* prop : zones->map.normalProps) {
        updated += prop->lastFrame == 7;
        faded += prop->opacity < 1.0f;
    }
    EXPECT_GT(updated, 0u);
    EXPECT_LT(updated, listed);
    EXPECT_GT(faded, 0u);
    ZonesCollectModels(zones, 1, 0.1f, 1.0f, 7, &models);
    for (const IZones::Prop* prop : zones->map.reflectedProps)
        EXPECT_EQ(prop->lastFrame, 7);
    // A change of the camera must be taken in before the next collection.
    ZonesUpdate(zones, {4400, 0, -500}, {4400, 500, 0});
    MapVisInitGrids();
}

// Placements cover the whole map, the same on every call, and leave the windows as they were.
TEST_F(ZonesGrowTest, PlacementsAreGatheredOverTheWholeMap) {
    MoveTo(1);
    const IZones::CellRect window = zones->map.levels[1].window;
    TArray<ZonePlacement> placements, again, none;
    ZonesGetPlacements(zones, 1, 0, &placements);
    ASSERT_GT(placements.Count(), 5u * 100);
    for (const ZonePlacement& placement : placements) {
        EXPECT_GE(placement.position.x, -990.0f);
        EXPECT_LE(placement.position.y, 990.0f);
        EXPECT_EQ(placement.scale, 1.0f);
        EXPECT_EQ(placement.up.z, -1.0f);
    }
    ZonesGetPlacements(zones, 1, 0, &again);
    ASSERT_EQ(again.Count(), placements.Count());
    // Field by field: the record's tail padding is not part of a placement.
    auto same = [](const ZonePlacement& a, const ZonePlacement& b) {
        auto bits = [](const Vector3& v) { return std::array<float, 3>{v.x, v.y, v.z}; };
        return a.modelName == b.modelName && bits(a.position) == bits(b.position) &&
               bits(a.forward) == bits(b.forward) && bits(a.up) == bits(b.up) &&
               a.radius == b.radius && a.scale == b.scale;
    };
    for (uint32_t i = 0; i < placements.Count(); ++i)
        ASSERT_TRUE(same(again[i], placements[i])) << i;
    ZonesGetPlacements(zones, 1, 1, &none);   // no model gives a collision radius here
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(zones->map.levels[1].window.x0, window.x0);
    EXPECT_EQ(zones->map.levels[1].window.x1, window.x1);
    ZonesUpdate(zones, {2, 1, -500}, {2, 501, 0});   // the lists are rebuilt
    TArray<HHandle> models;
    ZonesCollectModels(zones, 0, 0.1f, 1.0f, 1, &models);
}

}   // namespace

// The generated maps' wood grows at levels 2 to 4 inside its ring; the meadow is ground cover.
TEST(ZonesContent, TheWoodAndTheMeadow) {
    constexpr RectF rect = {-12288, -12288, 12288, 12288};
    std::vector<std::u16string> names;
    const ZonesWriterChunk chunk =
        ZonesWriterWoodAndMeadow(rect, {u"tree", u"rock", u"grass", u"flower"}, &names);
    std::u16string list;
    for (const std::u16string& name : names)
        list += name + u'\0';
    TArray<uint8_t> stripped, bloated;
    ZonesWrite(MAP_STAGE_STRIP, chunk, &stripped);
    ASSERT_TRUE(ZonesBloat(rect, 0, stripped.Count(), stripped.Ptr(), &bloated));
    Zones* zones = ZonesLoad(rect, 0, bloated.Count(), bloated.Ptr(), list.c_str());
    ASSERT_NE(zones, nullptr);
    ASSERT_EQ(zones->zones.Count(), 2u);
    std::vector<int32_t> levels;
    for (uint32_t id : {1u, 2u})
        for (const IZones::Layer& layer : zones->defs[id]->layers)
            levels.push_back(layer.level);
    EXPECT_EQ(levels, (std::vector<int32_t>{4, 3, 2, 0}));
    ASSERT_EQ(zones->textures.Count(), 2u);
    EXPECT_EQ(std::u16string(zones->textures[1].name), u"flower");
    TArray<ZonePlacement> placements;
    ZonesGetPlacements(zones, 2, 0, &placements);
    EXPECT_GT(placements.Count(), 100u);
    for (const ZonePlacement& placement : placements) {
        EXPECT_GT(placement.position.x, 0.0f);
        EXPECT_GT(placement.position.y, 0.0f);
    }
    ZonesDestroy(zones);
}

namespace {

// An item hides the target for 2.5 s, then not: 1.5 s held, 0.4 s down to 0.2, 0.5 s wait, 0.2 s
// back to full.
TEST(ZonesFade, SeeThroughHoldsFadesWaitsAndComesBack) {
    float delay = 1.5f, opacity = 1.0f;
    struct Step {
        bool blocked;
        float seconds;
        float delay, opacity;
    } steps[] = {
        {true, 1.0f, 0.5f, 1.0f},  {true, 0.5f, 0.0f, 1.0f},  {true, 0.25f, 0.0f, 0.5f},
        {true, 0.25f, 0.0f, 0.2f}, {true, 0.5f, 0.0f, 0.2f},  {false, 0.25f, 0.25f, 0.2f},
        {false, 0.5f, 0.5f, 0.2f}, {false, 0.1f, 0.5f, 0.6f}, {false, 0.1f, 1.5f, 1.0f},
        {true, 0.1f, 1.4f, 1.0f},
    };
    for (const Step& step : steps) {
        ZonesSeeThroughStep(step.blocked, step.seconds, &delay, &opacity);
        EXPECT_FLOAT_EQ(delay, step.delay) << step.seconds;
        EXPECT_NEAR(opacity, step.opacity, 1e-6f) << step.seconds;
    }
}

}   // namespace

namespace {

// On flat ground whose tiles have no entry in the tile table, items grow as on tiles without
// flags: those that need flag 0x40 do not.
TEST(ZonesGrowGround, TilesPastTheTableHaveNoFlags) {
    ZonesWriterChunk chunk;
    for (uint32_t flags : {0u, 0x400u})
        chunk.defs.push_back(
            {uint32_t(chunk.defs.size() + 1), u"", {{1, 10, 6, 1, 0, 4, {1.0f}, {flags}}}});
    chunk.zones.push_back(
        {1, 3, 65535, 0, {{-1000, -1000}, {-1000, 1000}, {-10, 1000}, {-10, -1000}}, 0, {}});
    chunk.zones.push_back(
        {2, 3, 65535, 0, {{10, -1000}, {10, 1000}, {1000, 1000}, {1000, -1000}}, 0, {}});
    Zones* zones = LoadZones(Bloated(chunk));
    ASSERT_NE(zones, nullptr);
    // Ground at height 0 of tile id 5 everywhere, beside a table of one tile whose value has
    // every flag of a byte list.
    std::vector<float> heights(128 * 128, 0.0f);
    std::vector<uint8_t> ids(128 * 128, 5);
    const uint8_t types[1] = {0}, values[1] = {0x7F};
    TrnStrippedTerrain ground;
    ground.dimsX = ground.dimsY = 128;
    ground.heights = heights.data();
    ground.tileIds = ids.data();
    ground.tileTypes = types;
    ground.tileValues = values;
    ground.tileCount = 1;
    TArray<uint8_t> stripped, bloated;
    ASSERT_TRUE(TrnWriteStripped(ground, &stripped, nullptr));
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    ASSERT_TRUE(TerrainBloat(MAP_RECT, stripped.Count(), stripped.Ptr(), &progress, &bloated));
    Terrain* terrain =
        TerrainCreateFromData(MAP_RECT, 0, bloated.Count(), bloated.Ptr(), u"t\0\0", &progress);
    ASSERT_NE(terrain, nullptr);
    uint32_t tiles;
    TrnMapGetTileTable(terrain, &tiles);
    ASSERT_EQ(tiles, 1u);
    ASSERT_EQ(TrnMapGetTile(terrain, 64, 64), 5u);
    ZonesSetTerrain(zones, terrain);
    ZonesUpdate(zones, {1, 1, -500}, {1, 501, 0});
    uint32_t west, east;
    ZoneMapReadCell(zones, 1, -2, 0, &west, nullptr);
    ZoneMapReadCell(zones, 1, 1, 0, &east, nullptr);
    EXPECT_EQ(west, 5u);
    EXPECT_EQ(east, 0u);
    ZonesDestroy(zones);
    TerrainDestroy(terrain);
}

}   // namespace
