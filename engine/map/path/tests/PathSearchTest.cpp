#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/rtl/Rand.h"
#include "engine/map/path/PathInt.h"
#include "tools/map/PathWriter.h"

namespace pw = pathwriter;

namespace path_search_test {

namespace {

struct PathDeleter {
    void operator()(PathState* path) const { PathDestroy(path); }
};
using PathPtr = std::unique_ptr<PathState, PathDeleter>;

struct Band {
    float x0, x1, y0, y1;
};

// Rectangles stacked upward, each the upper neighbour of the one before, located by a chain of
// height tests at their shared edges and a test against each band's two sides.
pw::Map Stack(const std::vector<Band>& bands) {
    pw::Map map;
    std::vector<uint32_t> located;   // the node that locates inside band i
    for (uint32_t i = 0; i < bands.size(); ++i) {
        const Band& b = bands[i];
        pw::Trapezoid t;
        t.yLow = b.y0;
        t.yHigh = b.y1;
        t.upperLeftX = t.lowerLeftX = b.x0;
        t.upperRightX = t.lowerRightX = b.x1;
        if (i)
            t.below[0] = i - 1;
        if (i + 1 < bands.size())
            t.above[0] = i + 1;
        map.trapezoids.push_back(t);
        map.sinks.push_back(i);
        // Sides run downward: the left of a downward segment is the larger x.
        uint32_t v = uint32_t(map.vertices.size());
        map.vertices.insert(map.vertices.end(),
                            {{b.x0, b.y1}, {b.x0, b.y0}, {b.x1, b.y1}, {b.x1, b.y0}});
        uint32_t x = uint32_t(map.xNodes.size());
        map.xNodes.push_back({v, v + 1, pw::NONE, pw::X + x + 1});
        map.xNodes.push_back({v + 2, v + 3, pw::SINK + i, pw::NONE});
        located.push_back(pw::X + x);
    }
    // Below the lowest band and above the highest: nothing. Then the bands' shared edges.
    uint32_t chain = bands.size() > 1 ? pw::Y + 2 : located[0];
    map.vertices.push_back({bands.front().x0, bands.front().y0});
    map.yNodes.push_back({uint32_t(map.vertices.size() - 1), pw::Y + 1, pw::NONE});
    map.vertices.push_back({bands.back().x1, bands.back().y1});
    map.yNodes.push_back({uint32_t(map.vertices.size() - 1), pw::NONE, chain});
    for (uint32_t i = 1; i < bands.size(); ++i) {
        map.vertices.push_back({bands[i].x0, bands[i].y0});
        uint32_t above = i + 1 < bands.size() ? pw::Y + 2 + i : located[i];
        map.yNodes.push_back({uint32_t(map.vertices.size() - 1), above, located[i - 1]});
    }
    map.rootType = 1;
    return map;
}

PathPtr Load(const pw::Bloated& data) {
    const uint32_t guid[4] = {};
    std::vector<uint8_t> bytes = pw::WriteBloated(data);
    return PathPtr(PathLoad(guid, uint32_t(bytes.size()), bytes.data(), nullptr));
}

PathPtr LoadMaps(std::vector<pw::Map> maps) {
    pw::Bloated data;
    data.maps = std::move(maps);
    return Load(data);
}

// Map 0's square (0,0)-(100,100) opens on its right into map 1's (100,0)-(200,100), with map
// 1's band (100,100)-(300,200) above it.
pw::Bloated PortalMaps(uint8_t sides = 0) {
    pw::Map ground = Stack({{0, 100, 0, 100}});
    ground.trapezoids[0].portalRight = 0;
    ground.refs = {0};
    ground.portals = {{1, 0, 1, 5, sides}};
    pw::Map prop = Stack({{100, 200, 0, 100}, {100, 300, 100, 200}});
    prop.trapezoids[0].portalLeft = 0;
    prop.refs = {0};
    prop.portals = {{1, 0, 0, 5, 0}};
    pw::Bloated data;
    data.maps = {ground, prop};
    return data;
}

PathPoint At(float x, float y, uint32_t map = 0) {
    return {x, y, map, 0};
}

std::vector<PathPoint> Find(PathState* path, PathPoint from, PathPoint to, float limit = 10000,
                            uint32_t maxCount = 16) {
    std::vector<PathPoint> points(maxCount);
    uint32_t count = 99;
    PathFind(path, from, to, limit, maxCount, &count, points.data());
    points.resize(count);
    EXPECT_TRUE(path->nodeCache.IsEmpty());
    EXPECT_EQ(path->openList.Count(), 0u);
    EXPECT_EQ(path->nodes.Count(), 0u);
    return points;
}

std::vector<PathPoint> Walk(PathState* path, PathPoint from, Vector2 direction, float distance,
                            uint32_t stop, uint32_t maxCount = 16) {
    std::vector<PathPoint> points(maxCount);
    uint32_t count = 99;
    PathDir(path, from, direction, distance, stop, maxCount, &count, points.data());
    points.resize(count);
    return points;
}

void ExpectPoints(const std::vector<PathPoint>& got, const std::vector<PathPoint>& want,
                  float tolerance = 0.001f) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        EXPECT_NEAR(got[i].x, want[i].x, tolerance);
        EXPECT_NEAR(got[i].y, want[i].y, tolerance);
        EXPECT_EQ(got[i].plane, want[i].plane);
    }
}

}   // namespace

// Stored graphs may name no node, or loop back on themselves: a tie's other branch is tried
// when the first names no node, and a loop ends at the walk's bound.
TEST(FindTrapezoid, DamagedGraphsTryTheOtherBranchOrGiveUp) {
    pw::Map map = Stack({{0, 100, 0, 100}});
    map.xNodes.clear();
    map.yNodes.clear();
    map.vertices = {{50, 50}, {50, 75}};
    map.yNodes.push_back({0, pw::Y + 1, pw::Y + 0});   // below loops on itself
    map.yNodes.push_back({1, pw::NONE, pw::SINK + 0});
    map.rootType = 1;
    PathPtr path = LoadMaps({map});
    ASSERT_TRUE(path);
    struct Case {
        Vector2 point;
        bool found;
    };
    const Case cases[] = {
        {{50, 60}, true},  {{50, 75}, true},    // on the second vertex: above names nothing
        {{50, 50}, true},  {{50, 80}, false},   // above the second vertex: nothing
        {{50, 40}, false},                      // round the loop until the bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        const PathTrapezoid* t = FindTrapezoid(path.get(), {c.point.x, c.point.y, 0, nullptr});
        EXPECT_EQ(t, c.found ? &path->staticData->map[0].trapezoids[0] : nullptr);
    }
}

// Rows of bricks 100 high whose ends lean by up to 30 either way, odd rows shifted by half a
// brick, located by height tests over the row boundaries (each at a brick end's x) and below each
// row side tests over its brick ends, both halving.
pw::Map LeaningBricks(uint32_t side, uint32_t seed) {
    CRandom random;
    random.Seed(seed);
    pw::Map map;
    const float width = 100.0f * float(side);
    std::vector<std::vector<float>> upper(side), lower(side);
    std::vector<uint32_t> first(side);
    for (uint32_t r = 0; r < side; ++r) {
        const float shift = r % 2 ? 50.0f : 0.0f;
        upper[r] = lower[r] = {0.0f};
        for (uint32_t c = 1; c < side; ++c) {
            upper[r].push_back(100.0f * float(c) + shift + float(random.Range(0, 60)) - 30.0f);
            lower[r].push_back(100.0f * float(c) + shift + float(random.Range(0, 60)) - 30.0f);
        }
        upper[r].push_back(width);
        lower[r].push_back(width);
        first[r] = uint32_t(map.trapezoids.size());
        for (uint32_t c = 0; c < side; ++c) {
            pw::Trapezoid t = pw::Rectangle(0, 100.0f * float(r), 0, 100.0f * float(r + 1));
            t.upperLeftX = upper[r][c];
            t.upperRightX = upper[r][c + 1];
            t.lowerLeftX = lower[r][c];
            t.lowerRightX = lower[r][c + 1];
            map.sinks.push_back(uint32_t(map.trapezoids.size()));
            map.trapezoids.push_back(t);
        }
    }
    auto vertex = [&map](float x, float y) {
        map.vertices.push_back({x, y});
        return uint32_t(map.vertices.size() - 1);
    };
    // Brick ends run downward: their right (first) is the smaller x.
    std::function<uint32_t(uint32_t, uint32_t, uint32_t)> columns = [&](uint32_t r, uint32_t lo,
                                                                        uint32_t hi) {
        if (hi - lo == 1)
            return pw::SINK + first[r] + lo;
        const uint32_t mid = (lo + hi) / 2;
        const uint32_t index = uint32_t(map.xNodes.size());
        map.xNodes.push_back({vertex(upper[r][mid], 100.0f * float(r + 1)),
                              vertex(lower[r][mid], 100.0f * float(r)), 0, 0});
        const uint32_t left = columns(r, lo, mid), right = columns(r, mid, hi);
        map.xNodes[index].firstChild = left;
        map.xNodes[index].secondChild = right;
        return pw::X + index;
    };
    std::function<uint32_t(uint32_t, uint32_t)> rows = [&](uint32_t lo, uint32_t hi) {
        if (hi - lo == 1)
            return columns(lo, 0, side);
        const uint32_t mid = (lo + hi) / 2;
        const uint32_t index = uint32_t(map.yNodes.size());
        map.yNodes.push_back({vertex(lower[mid][side / 2], 100.0f * float(mid)), 0, 0});
        const uint32_t below = rows(lo, mid), above = rows(mid, hi);
        map.yNodes[index].above = above;
        map.yNodes[index].below = below;
        return pw::Y + index;
    };
    rows(0, side);
    map.rootType = 1;
    return map;
}

// Every point is located as the plain walk from the root of map 0 locates it, which the path
// object takes when its map has no grid.
void ExpectAnswersOfTheRoot(PathState* path, const std::vector<Vector2>& points) {
    PathMap& map = path->staticData->map[0];
    const uint32_t columns = map.gridColumns;
    std::vector<const PathTrapezoid*> fromRoot;
    map.gridColumns = 0;
    for (const Vector2& p : points)
        fromRoot.push_back(FindTrapezoid(path, {p.x, p.y, 0, nullptr}));
    map.gridColumns = columns;
    for (size_t i = 0; i < points.size(); ++i) {
        const PathTrapezoid* found = FindTrapezoid(path, {points[i].x, points[i].y, 0, nullptr});
        ASSERT_EQ(found, fromRoot[i]) << points[i].x << ", " << points[i].y;
    }
}

// The walk starts from the point's grid cell and must still answer as the walk from the root
// does, on edges, corners and ties too, and off the grid.
TEST(FindTrapezoid, StartsInTheGridAndAnswersAsFromTheRoot) {
    const float inf = HUGE_VALF, nan = std::nanf("");
    for (uint32_t side : {32u, 100u, 316u}) {
        SCOPED_TRACE(side);
        PathPtr path = LoadMaps({LeaningBricks(side, side)});
        ASSERT_TRUE(path);
        const PathMap& map = path->staticData->map[0];
        ASSERT_GT(map.gridColumns * map.gridRows, map.trapezoidCount);
        uint32_t belowRoot = 0;
        for (uint32_t i = 0; i < map.locateGrid.Count(); ++i)
            belowRoot += map.locateGrid[i] != map.locateRoot;
        EXPECT_GT(belowRoot, map.locateGrid.Count() * 9 / 10);
        const float size = 100.0f * float(side);
        CRandom random;
        random.Seed(side + 1);
        std::vector<Vector2> points = {{nan, 50},   {50, nan},        {-inf, 50},   {inf, 50},
                                       {50, inf},   {0, 0},           {size, size}, {-0.5f, 50},
                                       {50, -0.5f}, {size + 0.5f, 50}};
        for (int i = 0; i < 30000; ++i) {
            const float x = float(random.Range(0, 1 << 20)) / float(1 << 20) * (size + 100) - 50;
            const float y = float(random.Range(0, 1 << 20)) / float(1 << 20) * (size + 100) - 50;
            points.push_back({x, y});
            points.push_back({x, 100.0f * std::round(y / 100)});   // on a row boundary
        }
        for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
            const PathTrapezoid& t = map.trapezoids[i];
            points.push_back({t.upperLeftX, t.yHigh});
            points.push_back({t.lowerRightX, t.yLow});
            points.push_back({0.5f * (t.upperLeftX + t.lowerLeftX), 0.5f * (t.yLow + t.yHigh)});
        }
        for (uint32_t i = 0; i <= map.gridColumns; i += 7)   // on the grid's own lines
            for (uint32_t j = 0; j <= map.gridRows; j += 5)
                points.push_back(
                    {map.gridX + float(i) / map.gridScaleX, map.gridY + float(j) / map.gridScaleY});
        ExpectAnswersOfTheRoot(path.get(), points);
    }
}

// A damaged graph that loops below a cell's start: the shortened walk runs out and the walk from
// the root gives up at the same bound.
TEST(FindTrapezoid, LoopsBelowAGridCellGiveUpAsFromTheRoot) {
    pw::Map map = Stack({{0, 100, 0, 100}, {0, 50, 100, 200}});
    map.xNodes[3].secondChild = pw::Y + 2;   // east of the upper band's right side: back up
    PathPtr path = LoadMaps({map});
    ASSERT_TRUE(path);
    ASSERT_GT(path->staticData->map[0].gridColumns, 0u);
    ExpectAnswersOfTheRoot(
        path.get(), {{75, 150}, {75, 190}, {60, 110}, {25, 150}, {50, 150}, {25, 50}, {50, 100}});
    EXPECT_EQ(FindTrapezoid(path.get(), {75, 150, 0, nullptr}), nullptr);
}

TEST(PathLocatePoint, FindsTheTrapezoidOrTheNearestWithin50) {
    PathPtr path = LoadMaps({Stack({{0, 100, 0, 100}, {0, 300, 100, 200}})});
    ASSERT_TRUE(path);
    const PathMap& map = path->staticData->map[0];
    struct Case {
        Vector2 point;
        int trapezoid;   // -1: none
        Vector2 located;
    };
    const Case cases[] = {
        {{50, 50}, 0, {50, 50}},      {{250, 150}, 1, {250, 150}},
        {{130, 50}, 0, {99.99f, 50}},   // 30 to the right of the lower band: onto its side
        {{50, -20}, 0, {50, 0}},        // below the lower edge
        {{160, 50}, -1, {160, 50}},     // 60 away: nothing
        {{50, 100}, 1, {50, 100}},      // on a shared edge: the nearer of the two, the first found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        PathPoint located;
        bool found = PathLocatePoint(path.get(), At(c.point.x, c.point.y), &located);
        EXPECT_EQ(found, c.trapezoid >= 0);
        EXPECT_NEAR(located.x, c.located.x, 0.001f);
        EXPECT_NEAR(located.y, c.located.y, 0.001f);
        if (c.trapezoid >= 0) {
            EXPECT_EQ(located.extra, map.trapezoids[c.trapezoid].id + 1);
        }
    }
    PathPoint located;
    EXPECT_FALSE(PathLocatePoint(path.get(), At(50, 50, 1), &located));   // no such map
    EXPECT_TRUE(path->nodeCache.IsEmpty());
}

TEST(PathIsPointClear, NeedsATrapezoidAsItStandsAndNoObstacle) {
    pw::Bloated data;
    data.maps = {Stack({{0, 100, 0, 100}})};
    data.columns = data.rows = 1;
    data.cells = {{1, 0}};
    data.obstacles = {{80, 80, 10}};
    PathPtr path = Load(data);
    ASSERT_TRUE(path);
    const RectF rect = {-512, -512, 512, 512};
    EXPECT_TRUE(PathIsPointClear(path.get(), rect, At(50, 50)));
    EXPECT_FALSE(PathIsPointClear(path.get(), rect, At(85, 85)));    // in the obstacle
    EXPECT_FALSE(PathIsPointClear(path.get(), rect, At(120, 50)));   // moved in: not clear
    EXPECT_TRUE(PathIsPointNear(path.get(), At(120, 50)));
    EXPECT_FALSE(PathIsPointNear(path.get(), At(160, 50)));
}

TEST(PathFind, AnswersInsideOneTrapezoidAndNearIt) {
    PathPtr path = LoadMaps({Stack({{0, 100, 0, 100}})});
    ASSERT_TRUE(path);
    ExpectPoints(Find(path.get(), At(10, 10), At(90, 80)), {At(90, 80)});
    // 30 outside: moved in, and still the start's trapezoid.
    ExpectPoints(Find(path.get(), At(10, 10), At(130, 50)), {At(99.99f, 50)});
    // 60 outside: no trapezoid, so the straight walk toward it, stopped at the wall.
    ExpectPoints(Find(path.get(), At(10, 50), At(160, 50)), {At(100, 50.09f)}, 0.01f);
    // A start farther than 50 from every trapezoid has no route at all.
    EXPECT_TRUE(Find(path.get(), At(-60, 50), At(50, 50)).empty());
}

TEST(PathFind, TurnsAtCornersAndLimitsItsLengthAndCount) {
    PathPtr path = LoadMaps({Stack({{0, 100, 0, 100}, {0, 300, 100, 200}})});
    ASSERT_TRUE(path);
    ExpectPoints(Find(path.get(), At(50, 50), At(50, 150)), {At(50, 150)});   // straight on
    ExpectPoints(Find(path.get(), At(50, 50), At(250, 150)), {At(100, 100), At(250, 150)});
    ExpectPoints(Find(path.get(), At(50, 50), At(250, 150), 10000, 1), {At(100, 100)});
    // No route shorter than the limit: the straight walk toward the goal for the limit.
    std::vector<PathPoint> walked = Find(path.get(), At(50, 50), At(250, 150), 40);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_NEAR(std::hypot(walked[0].x - 50, walked[0].y - 50), 40, 0.5f);
}

TEST(PathFind, CrossesPortalsIntoOpenMapsOnly) {
    PathPtr path = Load(PortalMaps());
    ASSERT_TRUE(path);
    // Straight through the portal, and up into the band above: one point on the portal.
    ExpectPoints(Find(path.get(), At(50, 50), At(250, 150, 1)), {At(100, 75, 1), At(250, 150, 1)});
    // Round the portal's upper corner: the corner is the crossing, in the far map.
    ExpectPoints(Find(path.get(), At(50, 50), At(110, 190, 1)), {At(100, 100, 1), At(110, 190, 1)});
    ExpectPoints(Find(path.get(), At(50, 50), At(150, 50, 1)), {At(100, 50, 1), At(150, 50, 1)});

    // A corner of map 0 that is also the portal's lower end: the far map's point takes its place.
    pw::Map ground = Stack({{0, 150, 0, 100}, {0, 100, 100, 200}});
    ground.trapezoids[1].portalRight = 0;
    ground.refs = {1};
    ground.portals = {{1, 0, 1, 5, 0}};
    pw::Map prop = Stack({{100, 200, 100, 200}});
    prop.trapezoids[0].portalLeft = 0;
    prop.refs = {0};
    prop.portals = {{1, 0, 0, 5, 0}};
    PathPtr corner = LoadMaps({ground, prop});
    ASSERT_TRUE(corner);
    ExpectPoints(Find(corner.get(), At(140, 50), At(190, 110, 1)),
                 {At(100, 100, 1), At(190, 110, 1)});

    // Closed to the search, or into a disabled map: never crossed by the search. (The straight
    // walk that answers instead passes an open portal, and stops at a disabled map's.)
    PathPtr closed = Load(PortalMaps(4));
    ASSERT_TRUE(closed);
    std::vector<PathPoint> walked = Find(closed.get(), At(50, 50), At(150, 50, 1), 500);
    ASSERT_FALSE(walked.empty());
    EXPECT_NE(walked.back().x, 150.0f);
    PathDisableMap(path.get(), 1);
    walked = Find(path.get(), At(50, 50), At(150, 50, 1), 500);
    ExpectPoints(walked, {At(100, 50.05f, 0)}, 0.01f);
    PathPoint located;   // a point already on a disabled map is still found there
    EXPECT_TRUE(PathLocatePoint(path.get(), At(150, 50, 1), &located));
    PathEnableMap(path.get(), 1);
    EXPECT_EQ(Find(path.get(), At(50, 50), At(150, 50, 1)).size(), 2u);
}

TEST(PathDir, TiltsAxisDirectionsAndStopsAtTheWall) {
    PathPtr path = LoadMaps({Stack({{0, 100, 0, 100}})});
    ASSERT_TRUE(path);
    // (1, 0) runs as (0.99999899, 0.001): the wall at x 100 is met 0.09 higher.
    ExpectPoints(Walk(path.get(), At(10, 50), {1, 0}, 1000, 1), {At(100, 50.09f)}, 0.001f);
    ExpectPoints(Walk(path.get(), At(10, 50), {0, -1}, 1000, 1), {At(10.05f, 0)}, 0.001f);
    // Short of the wall: the end point; distance 0: the start, moved into the trapezoid.
    ExpectPoints(Walk(path.get(), At(10, 50), {0.6f, 0.8f}, 10, 1), {At(16, 58)});
    ExpectPoints(Walk(path.get(), At(-20, 50), {0.6f, 0.8f}, 0, 1), {At(0.01f, 50)});
    // Nowhere near a trapezoid: nothing.
    EXPECT_TRUE(Walk(path.get(), At(-60, 50), {1, 0}, 10, 1).empty());
}

TEST(PathDir, WritesNoEndFarOutsideTheMap) {
    PathPtr path = LoadMaps({Stack({{3000, 3100, 0, 100}})});   // no current map: rectangle 0
    ASSERT_TRUE(path);
    EXPECT_TRUE(Walk(path.get(), At(3050, 50), {0.6f, 0.8f}, 10, 1).empty());
}

TEST(PathDir, SlidesAlongWallsUntilACornerTurnsAgainstIt) {
    PathPtr path = LoadMaps({Stack({{0, 100, 0, 100}})});
    ASSERT_TRUE(path);
    // Meets the right side at (100, 57.5), then slides up it.
    ExpectPoints(Walk(path.get(), At(50, 20), {0.8f, 0.6f}, 80, 0), {At(100, 57.5f), At(100, 75)});
    // The upper edge turns against the direction: the walk ends in the corner.
    ExpectPoints(Walk(path.get(), At(50, 20), {0.8f, 0.6f}, 500, 0),
                 {At(100, 57.5f), At(100, 100)});

    // The wall bends away where a wider band sits on top: the walk leaves it there.
    PathPtr wide = LoadMaps({Stack({{0, 100, 0, 100}, {0, 300, 100, 200}})});
    ASSERT_TRUE(wide);
    ExpectPoints(Walk(wide.get(), At(50, 20), {0.8f, 0.6f}, 130, 0),
                 {At(100, 57.5f), At(100, 100), At(120, 115)});
}

TEST(PathDir, PassesOpenPortalsIntoTheFarMap) {
    PathPtr path = Load(PortalMaps());
    ASSERT_TRUE(path);
    std::vector<PathPoint> points = Walk(path.get(), At(50, 50), {0.8f, 0.6f}, 100, 1);
    // Through the portal at (100, 87.5), into map 1, on to (130, 110) in its upper band.
    ExpectPoints(points, {At(100, 87.5f, 1), At(130, 110, 1)});
    PathDisableMap(path.get(), 1);
    ExpectPoints(Walk(path.get(), At(50, 50), {0.8f, 0.6f}, 100, 1), {At(100, 87.5f, 0)});
}

TEST(PathFind, FunnelPastItsStepBoundKeepsThePointsSoFar) {
    // A corridor of 3,100 one-unit bands: the funnel walks one band a step.
    std::vector<Band> bands;
    for (int i = 0; i < 3100; ++i)
        bands.push_back({0, 10, float(i), float(i + 1)});
    PathPtr path = LoadMaps({Stack(bands)});
    ASSERT_TRUE(path);
    EXPECT_TRUE(Find(path.get(), At(5, 0.5f), At(5, 3099.5f)).empty());   // nothing to turn at
    ExpectPoints(Find(path.get(), At(5, 0.5f), At(5, 2000.5f)), {At(5, 2000.5f)});
}

}   // namespace path_search_test
