// The current map's queries: altitudes on the terrain and on prop layers, segment hits, path
// distances and searches, lines of sight and surface kinds, over the default map's terrain and
// the scripted stand-ins of paths, sight and props.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/map/environment/Env.h"
#include "engine/map/props/PropsInt.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/tests/MapTestSupport.h"
#include "engine/map/tests/MapTesting.h"
#include "tools/map/PropsWriter.h"

namespace {

// The plane number that tests assign to a prop layer; plane 0 is the terrain. The expected call
// strings spell it out as 7, so they must change with it.
constexpr uint32_t PROP_PLANE = 7;

// Runs the map's query functions against real terrain while paths, sight and props answer from
// scripted doubles. A test sets what a double will return, makes the query, and compares the
// result and, where routing matters, the recorded calls. Height grows towards negative z, so the
// flat ground at -100 lies above 0 and a level normal has z = -1. SetUp resets the doubles before
// opening the map, so that no script is left from an earlier test.
class MapQueryTest : public testing::Test {
protected:
    void SetUp() override {
        MapTestingReset();
        MapTestingOpen();
        m_rect = MapGetRect();
        // Drops the calls recorded while the map opened, leaving those of the test itself.
        StubTakeCalls();
    }
    void TearDown() override { MapTestingReset(); }

    static Terrain* Ground() { return MapGetCurrent()->terrain; }
    // The map's props: four of them without models, the fourth answering to id 40.
    static void UseFourProps() {
        PropsWriterChunk chunk;
        chunk.props.resize(4);
        chunk.ids = {{40, 3}};
        TArray<uint8_t> stripped, bloated;
        PropsWriteStripped(chunk, &stripped);
        // The explicit nul and the literal's own one end the list of names with an empty name.
        const char16_t names[] = u"a.mdl\0";
        ASSERT_TRUE(PropsBloat(stripped.Count(), stripped.Ptr(), names, nullptr, &bloated));
        Map* map = MapGetCurrent();
        // The old props are destroyed before the pointer is replaced, and the map holds the new
        // ones from then on.
        PropsDestroy(map->props);
        map->props = PropsImport(MapGetRect(), bloated.Count(), bloated.Ptr(), names, 0);
        ASSERT_NE(map->props, nullptr);
    }
    // Sets the height of each terrain vertex from its grid position. The loops include dims itself
    // because a grid has one more vertex than cells along each side.
    static void SetHeights(const std::function<float(uint32_t i, uint32_t j)>& height) {
        MapMgr& mgr = Ground()->mapMgr;
        for (uint32_t j = 0; j <= mgr.dims.y; ++j)
            for (uint32_t i = 0; i <= mgr.dims.x; ++i) {
                float h = height(i, j);
                memcpy(mgr.heights.Cell(i, j), &h, sizeof(h));
            }
        // The block ranges are derived from the heights, so they must be computed again after the
        // last write.
        MapMgrComputeAllBlockRanges(&mgr);
    }
    // Filters by prefix: "Path" covers both PathFind and PathDir.
    static std::vector<std::string> Calls(const char* prefix) { return MapTestCalls({prefix}); }

    RectF m_rect = {};
};

}   // namespace

TEST_F(MapQueryTest, AltitudeOfTheTerrainAndOfPointsOffTheMap) {
    float altitude = 0;
    Vector3 normal = {};
    EXPECT_TRUE(MapQueryAltitude({10, 20, 0, 0}, 5, &altitude, &normal));
    EXPECT_EQ(altitude, -100);
    EXPECT_NEAR(normal.z, -1, 0.005f);
    EXPECT_EQ(MapGetAltitude({10, 20, 0, 0}, 0), -100);
    EXPECT_EQ(MapQueryTerrainAltitude({10, 20}, 0), -100);

    // A ramp rising along x: a point 10 units left of the map answers as at x0 + 1.
    SetHeights([](uint32_t i, uint32_t) { return -10.0f * float(i); });
    float inside = 0;
    ASSERT_TRUE(MapQueryAltitude({m_rect.x0 + 1, 0, 0, 0}, 0, &inside, nullptr));
    // A ramp height other than 0 makes sure that the comparison below does not pass merely on two
    // zeros.
    EXPECT_NE(inside, 0);
    CTestLogLines log;
    // Left of the map the query still succeeds, but it logs the point it had to pull in.
    EXPECT_TRUE(MapQueryAltitude({m_rect.x0 - 10, 0, 0, 0}, 0, &altitude, nullptr));
    EXPECT_EQ(altitude, inside);
    EXPECT_TRUE(MapTestHas(MapTestLines(&log), "MapQueryAltitude() invalid params point=("));
}

TEST_F(MapQueryTest, OffTheTerrainTheTerrainQueriesLogAndAnswerLevelGround) {
    SetHeights([](uint32_t i, uint32_t) { return -10.0f * float(i); });
    CTestLogLines log;
    // Unlike MapQueryAltitude, this query does not move the point onto the map: it answers 0,
    // though the ramp is far from 0 at that edge.
    EXPECT_EQ(MapQueryTerrainAltitude({m_rect.x1 + 500, 0}, 10), 0);
    Vector3 normal = {};
    MapQueryTerrainNormal({m_rect.x0 - 500, 0, 0, 0}, 10, &normal);
    EXPECT_EQ(normal.z, -1);
    const std::vector<std::string> lines = MapTestLines(&log);
    EXPECT_TRUE(MapTestHas(lines, "MapQueryTerrainAltitude: no terrain under"));
    EXPECT_TRUE(MapTestHas(lines, "outside the terrain"));

    // On a prop plane the normal is straight up whatever the ground.
    normal = {};
    MapQueryTerrainNormal({0, 0, PROP_PLANE, 0}, 200, &normal);
    EXPECT_EQ(normal.x, 0);
    EXPECT_EQ(normal.z, -1);
    MapQueryTerrainNormal({0, 0, 0, 0}, 200, &normal);
    // The ramp climbs 10 units per 96 unit cell, so its normal leans back along x by about 0.1.
    EXPECT_LT(normal.x, -0.05f);
}

// Layer 0 of prop 3 carries the plane, and the double decides whether it has a height at the
// point.
TEST_F(MapQueryTest, OnAPropPlaneTheHigherOfLayerAndTerrainCounts) {
    PathDoubleSetPropPlane(3, 0, PROP_PLANE);
    struct {
        bool found;
        float layer;
        bool result;
        // The smaller z is the higher: -500 beats the ground's -100, while 50 lies below it. With
        // no layer found the query returns false yet still writes the ground's altitude, and
        // MapGetAltitude answers 0.
        float altitude;
    } cases[] = {{true, -500, true, -500}, {true, 50, true, -100}, {false, 0, false, -100}};
    for (const auto& c : cases) {
        PropsDoubleSetLayerHeight(c.found, c.layer);
        float altitude = 1;
        Vector3 normal = {};
        EXPECT_EQ(MapQueryAltitude({0, 0, PROP_PLANE, 0}, 10, &altitude, &normal), c.result);
        EXPECT_EQ(altitude, c.altitude) << c.layer;
        EXPECT_EQ(normal.z, -1);
        EXPECT_EQ(MapGetAltitude({0, 0, PROP_PLANE, 0}, 10), c.result ? c.altitude : 0);
    }
}

TEST_F(MapQueryTest, SegmentsHitTheNearerOfPropAndTerrain) {
    // Straight down from 600 above the ground: the terrain lies at 0.6 of the direction.
    const Vector3 start = {100, 100, -700}, down = {0, 0, 1000};
    Vector3 hit;
    uint32_t plane = 99;
    ASSERT_TRUE(MapIntersectSegment(start, down, &hit, &plane));
    EXPECT_EQ(plane, 0u);
    EXPECT_NEAR(hit.z, -100, 0.01f);

    PathDoubleSetPropPlane(3, 1, PROP_PLANE);
    // The hit at 0.4 of the direction is nearer than the ground at 0.6, and gives z = -700 + 0.4 *
    // 1000 = -300.
    PropsDoubleSetHit(3, 2, 0.4f);   // layer 2 is the path map's layer 1
    ASSERT_TRUE(MapIntersectSegment(start, down, &hit, &plane));
    EXPECT_EQ(plane, PROP_PLANE);
    EXPECT_NEAR(hit.z, -300, 0.01f);

    PropsDoubleReset();
    // Upwards there is nothing to hit, and the outputs are still written: a zero point and plane
    // 0.
    EXPECT_FALSE(MapIntersectSegment(start, {0, 0, -1000}, &hit, &plane));
    EXPECT_EQ(hit.z, 0);
    EXPECT_EQ(plane, 0u);
    float distance = 100000;
    // The direction has length 1 here, so the distance is in world units: from -20100 down to -100
    // is 20000.
    EXPECT_TRUE(MapTerrainIntersectSegment({0, 0, -20100}, {0, 0, 1}, &distance));
    EXPECT_NEAR(distance, 20000, 0.01f);
    // No chunk is built: the line is its two ends.
    TArray<Vector3> line;
    EXPECT_TRUE(MapQueryTerrainLine({0, 0, -5}, {300, 0, -5}, &line));
    ASSERT_EQ(line.Count(), 2u);
    EXPECT_EQ(line[1].x, 300);
}

TEST_F(MapQueryTest, TheNearestPropRenderHitWins) {
    float distance = 2;
    uint32_t prop = 99;
    EXPECT_FALSE(MapIntersectPropsRender({0, 0, 0}, {1, 0, 0}, &distance, &prop));
    // The entry -1 is a miss; taken as a distance it would win over 0.5.
    const float hits[4] = {0.7f, -1, 0.5f, 0.9f};
    PropsDoubleSetRenderHits(hits, 4);
    EXPECT_TRUE(MapIntersectPropsRender({0, 0, 0}, {1, 0, 0}, &distance, &prop));
    EXPECT_EQ(prop, 2u);
    EXPECT_EQ(distance, 0.5f);
}

// The last argument asks for the straight distance when it is 1; with 0 a longer way goes through
// the path search.
TEST_F(MapQueryTest, PathDistanceIsDirectNearbyAndTheSameBothWays) {
    const PathPoint a = {0, 0, 0, 0}, b = {300, 400, 0, 0}, near = {0.3f, 0.4f, 0, 0};
    EXPECT_NEAR(MapPathDistance(a, near, 100, 0), 0.5f, 0.005f);
    EXPECT_TRUE(Calls("PathFind").empty());
    // Straight: the direct distance on any planes.
    EXPECT_NEAR(MapPathDistance(a, {300, 400, 2, 0}, 1000, 1), 500, 3);

    // No route: limit + 1.
    EXPECT_EQ(MapPathDistance(a, b, 100, 0), 101);
    // A route of two corners: the search runs from the same end both ways.
    const PathPoint corners[2] = {{300, 0, 0, 0}, {300, 100, 0, 0}};
    PathDoubleSetFind(corners, 2);
    // Clears the search made just above, so that exactly the two below are counted.
    StubTakeCalls();
    float ab = MapPathDistance(a, b, 2000, 0), ba = MapPathDistance(b, a, 2000, 0);
    EXPECT_EQ(ab, ba);
    const std::vector<std::string> searches = Calls("PathFind");
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0], searches[1]);
    // b (the greater y) first: b, 300/0, 300/100, a.
    EXPECT_NEAR(ab, 400 + 100 + 316.2f, 4);
    EXPECT_EQ(MapPathDistance(a, b, 500, 0), 501);
}

TEST_F(MapQueryTest, FindPathTakesAStraightWalkThatReachesTheGoal) {
    const PathPoint from = {0, 0, 0, 0}, to = {100, 0, 0, 0};
    PathPoint points[9] = {};
    uint32_t count = 0;
    // Start and goal are the same, so the answer is that one point and no path function is called.
    MapFindPath(from, from, 500, 9, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, 0);
    EXPECT_TRUE(Calls("Path").empty());

    // The walk ends past the goal: its end becomes the goal, and a point before it at the goal's
    // place collapses into it, taking its plane.
    const PathPoint walk[3] = {{50, 0, 0, 0}, {100, 0, 5, 0}, {100.5f, 0, 0, 0}};
    PathDoubleSetDir(walk, 3);
    MapFindPath(from, to, 500, 9, &count, points);
    // Three points become two: (50, 0) and the goal. The point at (100, 0) on plane 5 merges with
    // the end moved back from 100.5, so the plane is 0.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(points[1].x, 100);
    EXPECT_EQ(points[1].plane, 0u);
    EXPECT_TRUE(Calls("PathFind").empty());

    // A walk that stops short, or a goal off the path map, goes to the search.
    const PathPoint route[2] = {{60, 30, 0, 0}, {100, 0, 0, 0}};
    PathDoubleSetFind(route, 2);
    // The walk now ends at x = 50, short of the goal at 100, so the route's first point with y =
    // 30 comes back.
    PathDoubleSetDir(walk, 1);
    MapFindPath(from, to, 500, 9, &count, points);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(points[0].y, 30);
    PathDoubleSetDir(walk, 3);
    // The nearest place on the path map is half a unit from the goal, so even a walk that reaches
    // it is not used.
    PathDoubleSetLocate(true, {0.5f, 0});
    MapFindPath(from, to, 500, 9, &count, points);
    EXPECT_EQ(points[0].y, 30);
    EXPECT_EQ(Calls("PathFind").size(), 2u);
}

TEST_F(MapQueryTest, TraceWalksTheUnitDirectionHalfAUnitFurther) {
    PathPoint points[4] = {};
    uint32_t count = 0;
    const float still[2] = {0, 0}, ahead[2] = {30, 40};
    // A zero direction has no unit vector, so the start itself is returned as the one point.
    MapTracePath({5, 6, 0, 0}, still, 0, 4, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].y, 6);
    StubTakeCalls();
    MapTracePath({5, 6, 0, 0}, ahead, 1, 4, &count, points);
    EXPECT_EQ(count, 0u);
    // The direction (30, 40) has length 50: it is passed as (0.6, 0.8) with a distance of 50.5,
    // followed by the flag and the point limit.
    EXPECT_EQ(Calls("PathDir"),
              std::vector<std::string>{"PathDir(5.00,6.00,0 0.600,0.800 50.50 1 4)"});
}

TEST_F(MapQueryTest, LineOfSightAddsTheTerrainOnlyWhenAsked) {
    float distance = 7;
    // Equal ends count as a clear line without asking the sight code.
    EXPECT_FALSE(MapQueryLineOfSight({1, 2, 3}, {1, 2, 3}, 0x10, &distance, 0));
    EXPECT_TRUE(Calls("SightQuery").empty());

    // The ground lies at 0.4 of the line.
    const Vector3 from = {0, 0, -500}, to = {0, 0, 500};
    struct {
        uint32_t flags;
        bool blocked;
        float sightDistance;
        bool result;
        float distance;
    } cases[] = {
        {0x10, false, 0, true, 0.4f},
        {0, false, 0, false, 9},
        {0x10, true, 0.2f, true, 0.2f},
        {0x10, true, 0.7f, true, 0.4f},
    };
    for (const auto& c : cases) {
        PathDoubleSetSight(c.blocked, c.sightDistance);
        distance = 9;
        EXPECT_EQ(MapQueryLineOfSight(from, to, c.flags, &distance, 0), c.result);
        EXPECT_NEAR(distance, c.distance, 0.001f) << c.flags << c.blocked << c.sightDistance;
    }
}

TEST_F(MapQueryTest, PropLayersOpenAndCloseThroughThePathMap) {
    Map* map = MapGetCurrent();
    // Id 40 stands for index 3, so the map needs four props for the sequence calls to land on a
    // real one.
    UseFourProps();
    PropsDoubleSetId(40, 3);
    PathDoubleSetPropPlane(3, 1, PROP_PLANE);
    MapSetPropLayerOpen(40, 1, false);
    MapSetPropLayerOpen(40, 1, true);
    MapSetPropLayerOpen(41, 1, true);   // no such prop
    MapSetPropLayerOpen(40, 0, true);   // no such layer
    // Of the four calls above, a single one enables a plane; the unknown prop id and the layer
    // without a plane are passed over.
    EXPECT_EQ(Calls("PathEnableMap"), std::vector<std::string>{"PathEnableMap(7)"});
    StubTakeCalls();
    MapSetPropLayerOpen(40, 1, false);
    EXPECT_EQ(Calls("PathDisableMap"), std::vector<std::string>{"PathDisableMap(7)"});
    {
        // The default environment has no tags: the fade reaches it and finds none.
        CTestLogLines log;
        MapFadeEnvironment(1, 2, 3);
        EXPECT_TRUE(MapTestHas(MapTestLines(&log), "could not find tagged environment 2"));
    }
    MapPropPlaySequence(40, 5, 2);
    MapPropPlaySequence(41, 5, 2);
    EXPECT_EQ(map->props->propArray[3]->sequence, 5u);
    EXPECT_EQ(map->props->propArray[3]->sequenceFlags, 2u);
    MapSetPropSightState(40, 2);
    EXPECT_EQ(Calls("SightSetState"), std::vector<std::string>{"SightSetState(40, 2)"});
    EXPECT_TRUE(MapPathIsFlagClear());
    EXPECT_TRUE(MapPathContainsPoint({0, 0, 0, 0}));
    // A point one unit from the nearest path still counts as contained, but not as lying on the
    // path.
    PathDoubleSetLocate(true, {1, 0});
    EXPECT_TRUE(MapPathContainsPoint({0, 0, 0, 0}));
    EXPECT_FALSE(MapIsPointOnPath({0, 0, 0, 0}));
    PathDoubleSetLocate(false);
    EXPECT_FALSE(MapPathContainsPoint({0, 0, 0, 0}));
    MapClose();   // the server's flags may come before a map
    StubTakeCalls();
    EXPECT_TRUE(MapPathIsFlagClear());
    EXPECT_EQ(MapGetCubeTexture(1), nullptr);
    MapFadeEnvironment(1, 2, 3);
    MapFireworksStop();
    // Without a map the fade and the fireworks stop return before reaching the environment.
    EXPECT_TRUE(Calls("Env").empty());
}

TEST_F(MapQueryTest, SurfaceKindsComeFromTheTileValues) {
    EXPECT_EQ(MapGetSurfaceType({0, 0, 0, 0}), 4u);   // tile value 0
    const uint32_t value = 0x57;
    // A single value now covers the tiles, replacing the 0 that gave kind 4.
    MapMgrSetTileValues(&Ground()->mapMgr, 1, &value);
    EXPECT_EQ(MapGetSurfaceType({0, 0, 0, 0}), 0x14u);
    EXPECT_EQ(MapGetSurfaceType({m_rect.x1 + 100, 0, 0, 0}), 0u);
    UseFourProps();
    PathDoubleSetPropPlane(3, 0, PROP_PLANE);
    EXPECT_EQ(MapGetSurfaceType({0, 0, PROP_PLANE, 0}), 0u);   // a prop without a model
    EXPECT_EQ(MapGetElementSize(1).x, 96);
    // A chunk is 32 cells of 96 units along a side: 32 * 96 = 3072.
    EXPECT_EQ(MapGetElementSize(0).y, 3072);
    EXPECT_EQ(MapGetVertexRect().x1, Ground()->dims.x + 1);
    // Each height spells out its own vertex, so a swap of row and column would show: the rectangle
    // starts at i = 3, j = 2, which gives 2003 and not 3002.
    SetHeights([](uint32_t i, uint32_t j) { return float(1000 * j + i); });
    GridCursor cursor;
    MapTerrainIterateRect(&cursor, {3, 2, 5, 4});
    float h;
    memcpy(&h, cursor.cell, sizeof(h));
    EXPECT_EQ(h, 2003);
}

// Bad arguments must end the program with a message naming the broken condition: an element or
// lighting type past the last valid one, room for no points, and a missing output rectangle.
TEST_F(MapQueryTest, DeathTest) {
    const float direction[2] = {1, 0};
    uint32_t count = 0;
    EXPECT_DEATH(MapGetElementSize(2), "element < MAP_ELEMENTS");
    EnvLighting lighting;
    EXPECT_DEATH(MapGetLighting(2, &lighting), "No valid case for switch variable 'type'");
    EXPECT_DEATH(MapTracePath({0, 0, 0, 0}, direction, 0, 0, &count, nullptr), "maxCount");
    EXPECT_DEATH(MapWorldRectToVertexRect({0, 0, 1, 1}, 1, nullptr, nullptr, nullptr),
                 "vertexRect");
}
