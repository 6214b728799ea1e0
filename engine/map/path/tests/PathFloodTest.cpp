#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "base/rtl/Rand.h"
#include "base/testing/Testing.h"
#include "engine/map/path/PathFlood.h"

namespace {

using FloodLoop = std::vector<PathFloodVertex>;

// Height samples, row by row; z grows downward, so a wall is a strongly negative height.
struct Heights {
    uint32_t dims[2];
    std::vector<float> z;
    Heights(uint32_t w, uint32_t h) : dims{w, h}, z(size_t(w) * h, 0.0f) {}
    float& At(uint32_t i, uint32_t j) { return z[size_t(j) * dims[0] + i]; }
    // A wall along sample column i.
    Heights& WallAt(uint32_t i) {
        for (uint32_t j = 0; j < dims[1]; ++j)
            At(i, j) = -1000.0f;
        return *this;
    }
};

// With the origin at (0, 0), grid tile (c, r) spans x 96(c - 1) .. 96c, y -96r .. -96(r - 1).
constexpr Vector2 kOrigin = {0.0f, 0.0f};
Vector2 TileCentre(uint32_t c, uint32_t r) {
    return {96.0f * float(c) - 48.0f, 48.0f - 96.0f * float(r)};
}

struct Flood {
    PathFlood flood;
    std::vector<uint32_t> loopsAfter;   // loops traced so far, after each start point

    Flood(const Heights& h, const std::vector<Vector2>& starts,
          const std::vector<Vector2>& portals = {}, uint32_t groundFlag = 0, uint32_t mapType = 0) {
        PathFloodInit(&flood, mapType, h.dims, h.z.data(), kOrigin, groundFlag,
                      uint32_t(starts.size()), starts.data(), uint32_t(portals.size()),
                      portals.data());
        for (const Vector2& start : starts) {
            uint32_t triangle = 0;
            EXPECT_TRUE(PathFloodTileOfPoint(flood, start, &triangle));
            PathFloodFill(&flood, triangle);
            PathFloodTrace(&flood);
            loopsAfter.push_back(uint32_t(Loops().size()));
        }
    }
    std::vector<FloodLoop> Loops() const {
        std::vector<FloodLoop> loops(1);
        for (const PathFloodVertex& v : flood.vertices) {
            if (v.flags & PATH_FLOOD_LOOP_END)
                loops.emplace_back();
            else
                loops.back().push_back(v);
        }
        loops.pop_back();
        return loops;
    }
    bool Reached(uint32_t c, uint32_t r, uint32_t k) const {
        return flood.grid[r * 2 * flood.columns + 2 * c + k].flags & PATH_FLOOD_REACHED;
    }
};

// Twice the signed area; negative for a loop that keeps its inside on the right.
double Area2(const FloodLoop& loop) {
    double sum = 0;
    for (size_t i = 0; i + 1 < loop.size(); ++i)
        sum += double(loop[i].x) * loop[i + 1].y - double(loop[i + 1].x) * loop[i].y;
    return sum;
}

bool SamePoints(const FloodLoop& a, const FloodLoop& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PathFloodVertex& p, const PathFloodVertex& q) {
                          return p.x == q.x && p.y == q.y;
                      });
}

std::vector<PathSegment> FloodSegments(const Heights& h, const std::vector<Vector2>& starts,
                                       bool* ok = nullptr) {
    TArray<PathSegment> segments;
    bool result = PathFloodTerrain(0, h.dims, h.z.data(), kOrigin, 0, uint32_t(starts.size()),
                                   starts.data(), 0, nullptr, &segments);
    if (ok)
        *ok = result;
    else
        EXPECT_TRUE(result);
    return {segments.begin(), segments.end()};
}

using SegmentKey = std::tuple<double, double, double, double>;
std::multiset<SegmentKey> SegmentSet(const std::vector<PathSegment>& segments) {
    std::multiset<SegmentKey> set;
    for (const PathSegment& s : segments)
        set.insert({s.start.x, s.start.y, s.end.x, s.end.y});
    return set;
}
void AddLoopSegments(const FloodLoop& loop, std::multiset<SegmentKey>* set) {
    for (size_t i = 0; i + 1 < loop.size(); ++i) {
        PathFloodVertex p = loop[i], q = loop[i + 1];
        if (q.y > p.y || (q.y == p.y && q.x > p.x))
            std::swap(p, q);
        set->insert({p.x, p.y, q.x, q.y});
    }
}

}   // namespace

TEST(PathFlood, FlatGroundTracesOneLoopInsideTheBorderRing) {
    Heights flat(8, 8);   // 7 x 7 terrain tiles and the copied column and row: x 0..768
    Flood run(flat, {TileCentre(4, 4)});
    for (uint32_t r = 0; r < run.flood.rows; ++r) {
        for (uint32_t c = 0; c < run.flood.columns; ++c) {
            bool border = r == 0 || c == 0 || r + 1 == run.flood.rows || c + 1 == run.flood.columns;
            EXPECT_EQ(run.Reached(c, r, 0), !border) << c << ", " << r;
            EXPECT_EQ(run.Reached(c, r, 1), !border) << c << ", " << r;
        }
    }
    const std::vector<FloodLoop> loops = run.Loops();
    ASSERT_EQ(loops.size(), 1u);
    const FloodLoop& loop = loops[0];
    ASSERT_GE(loop.size(), 5u);
    EXPECT_TRUE(loop.front().x == loop.back().x && loop.front().y == loop.back().y);
    // Corners are only cut inward: every point stays on the walkable square, which the loop
    // still nearly covers, walkable ground on its right.
    for (const PathFloodVertex& v : loop) {
        EXPECT_TRUE(v.x >= 0 && v.x <= 768 && v.y <= 0 && v.y >= -768) << v.x << ", " << v.y;
    }
    EXPECT_LT(Area2(loop), 0.0);
    EXPECT_GT(-Area2(loop) / 2, 0.9 * 768 * 768);

    // The segments are the loop's sides, each starting at its greater end, in shuffled order.
    const std::vector<PathSegment> segments = FloodSegments(flat, {TileCentre(4, 4)});
    std::multiset<SegmentKey> expected;
    AddLoopSegments(loop, &expected);
    EXPECT_EQ(SegmentSet(segments), expected);
    for (const PathSegment& s : segments) {
        EXPECT_TRUE(s.start.y > s.end.y || (s.start.y == s.end.y && s.start.x > s.end.x));
        EXPECT_EQ(s.vector.x, s.end.x - s.start.x);
        EXPECT_EQ(s.vector.y, s.end.y - s.start.y);
        EXPECT_EQ(s.map, 0);
        EXPECT_EQ(s.portal, PATH_NO_PORTAL);
    }
}

TEST(PathFlood, ShortcutsCutCornersButNotThroughAProtectedTile) {
    // The flat square's corner at (0, 0) is cut when nothing is near it; a start point in the
    // corner tile keeps it.
    Heights flat(8, 8);
    auto hasCorner = [&](const Vector2& start) {
        const std::vector<FloodLoop> loops = Flood(flat, {start}).Loops();
        EXPECT_EQ(loops.size(), 1u);
        return std::any_of(loops[0].begin(), loops[0].end(),
                           [](const PathFloodVertex& v) { return v.x == 0 && v.y == 0; });
    };
    EXPECT_FALSE(hasCorner(TileCentre(4, 4)));
    EXPECT_TRUE(hasCorner(TileCentre(1, 1)));
}

TEST(PathFlood, ASharpCornerMovesOntoItsLongerSide) {
    // Sides too long for any shortcut. The tip at (2000, 0) is sharper than 30 degrees: it moves
    // to the foot of the next point on its longer side. At (1000, 0) the corner is 45 degrees
    // with no short side, and stays.
    struct Case {
        float tipX;
        Vector2 tipAfter;
    };
    for (const Case& test : {Case{2000, {400, 800}}, Case{1000, {1000, 0}}}) {
        SCOPED_TRACE(test.tipX);
        PathFlood flood;
        FloodLoop loop = {{0, 0, 0}, {0, 1000, 0}, {test.tipX, 0, 0}, {0, 0, 0}};
        ASSERT_EQ(PathFloodSimplify(&flood, loop.data(), uint32_t(loop.size())), 4u);
        EXPECT_TRUE(SamePoints(
            loop, {{0, 0, 0}, {0, 1000, 0}, {test.tipAfter.x, test.tipAfter.y, 0}, {0, 0, 0}}));
    }
}

TEST(PathFlood, ACliffSplitsTheGroundAndEachFloodTracesEveryRegionReachedSoFar) {
    Heights cliff(12, 8);
    cliff.WallAt(6);   // blocks grid tile columns 6 and 7
    const std::vector<Vector2> starts = {TileCentre(3, 4), TileCentre(10, 4)};
    Flood run(cliff, starts);
    EXPECT_FALSE(run.Reached(6, 4, 0));
    EXPECT_FALSE(run.Reached(7, 4, 1));
    EXPECT_EQ(run.loopsAfter, (std::vector<uint32_t>{1, 3}));
    const std::vector<FloodLoop> loops = run.Loops();
    ASSERT_EQ(loops.size(), 3u);
    // The second flood traces the first region again before its own.
    EXPECT_TRUE(SamePoints(loops[0], loops[1]));
    EXPECT_FALSE(SamePoints(loops[0], loops[2]));
    for (const PathFloodVertex& v : loops[0])
        EXPECT_LE(v.x, 96.0f * 5) << "the left loop stays off the cliff";
    for (const PathFloodVertex& v : loops[2])
        EXPECT_GE(v.x, 96.0f * 7) << "the right loop stays off the cliff";

    std::multiset<SegmentKey> expected;
    for (const FloodLoop& loop : loops)
        AddLoopSegments(loop, &expected);
    EXPECT_EQ(SegmentSet(FloodSegments(cliff, starts)), expected);
}

TEST(PathFlood, ProtectedTilesOpenTheWayAndTheGroundFlagPassesEverythingBelowZero) {
    // A wall along sample column 6 blocks grid tile columns 6 and 7; the flood starts left of it
    // unless a case says otherwise, and the case looks at one tile.
    const Vector2 left = TileCentre(3, 4);
    struct Case {
        const char* name;
        std::vector<Vector2> starts;
        std::vector<Vector2> portals;
        float wall;
        uint32_t groundFlag;
        uint32_t tile[2];
        bool reached;
    };
    const Case cases[] = {
        {"a wall stops the flood", {left}, {}, -1000.0f, 0, {10, 4}, false},
        {"a portal across the wall opens the tiles it crosses",
         {left},
         {{96.0f * 4, -96.0f * 3.5f}, {96.0f * 9, -96.0f * 3.5f}},
         -1000.0f,
         0,
         {10, 4},
         true},
        {"a start point on the wall makes its tile passable",
         {TileCentre(6, 4)},
         {},
         -1000.0f,
         0,
         {6, 4},
         true},
        {"but not the wall's other tile", {TileCentre(6, 4)}, {}, -1000.0f, 0, {7, 4}, false},
        {"below zero with the ground flag: passable however steep",
         {left},
         {},
         1000.0f,
         1,
         {10, 4},
         true},
        {"below zero without it: blocked", {left}, {}, 1000.0f, 0, {10, 4}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Heights h(12, 8);
        for (uint32_t j = 0; j < 8; ++j)
            h.At(6, j) = test.wall;
        Flood run(h, test.starts, test.portals, test.groundFlag);
        EXPECT_EQ(run.Reached(test.tile[0], test.tile[1], 0), test.reached);
    }
}

TEST(PathFlood, ASteepTriangleIsEnteredOnlyFromASlopeWithinTheStep) {
    // On flat ground, set the slopes of tile columns 4 and 5 by hand: column 5 steep (31.5
    // degrees, between the map's 30 and 35), column 4 as given; the step is 15 degrees.
    struct Case {
        float column4;
        bool reaches5;
    };
    for (const Case& test : {Case{0.0f, false}, Case{0.40f, true}, Case{0.28f, false}}) {
        SCOPED_TRACE(test.column4);
        Heights flat(12, 8);
        PathFlood flood;
        const Vector2 start = TileCentre(2, 4);
        PathFloodInit(&flood, 0, flat.dims, flat.z.data(), kOrigin, 0, 1, &start, 0, nullptr);
        for (uint32_t r = 1; r + 1 < flood.rows; ++r) {
            for (uint32_t k = 0; k < 2; ++k) {
                flood.grid[r * 2 * flood.columns + 8 + k] = {test.column4, 0};
                flood.grid[r * 2 * flood.columns + 10 + k] = {0.55f, PATH_FLOOD_STEEP};
            }
        }
        uint32_t triangle = 0;
        ASSERT_TRUE(PathFloodTileOfPoint(flood, start, &triangle));
        PathFloodFill(&flood, triangle);
        const uint32_t row4 = 4 * 2 * flood.columns;
        EXPECT_TRUE(flood.grid[row4 + 9].flags & PATH_FLOOD_REACHED);
        EXPECT_EQ(bool(flood.grid[row4 + 10].flags & PATH_FLOOD_REACHED), test.reaches5);
        // Flat ground beyond is entered from anything passable.
        EXPECT_EQ(bool(flood.grid[row4 + 12].flags & PATH_FLOOD_REACHED), test.reaches5);
    }
}

TEST(PathFlood, AOneTileRegionSimplifiesAwayWithoutTwoEqualPointsInARow) {
    // Steep slopes all round one flat tile. Its loop's shortcut runs from the first corner along
    // the tile's bottom edge to the third; the closing point then lies in line with the last two
    // and lands on the first. The loop is too small to keep, and nothing else is wrong.
    Heights pocket(6, 6);
    for (float& z : pocket.z)
        z = -1000.0f;
    for (uint32_t j = 2; j <= 3; ++j)
        for (uint32_t i = 2; i <= 3; ++i)
            pocket.At(i, j) = 0.0f;
    const Vector2 start = TileCentre(3, 3);
    Flood run(pocket, {start});
    EXPECT_TRUE(run.Reached(3, 3, 0) && run.Reached(3, 3, 1));
    EXPECT_FALSE(run.Reached(2, 3, 1) || run.Reached(4, 3, 0) || run.Reached(3, 2, 1) ||
                 run.Reached(3, 4, 0));
    EXPECT_EQ(run.loopsAfter, (std::vector<uint32_t>{0}));
    bool ok = false;
    EXPECT_EQ(FloodSegments(pocket, {start}, &ok).size(), 0u);
    EXPECT_TRUE(ok);
}

TEST(PathFlood, EdgesAreFoundByAllFourCoordinatesOnWideGrids) {
    // Over 127 tiles wide, the edge table's hash folds the row into the column sum: edges far
    // apart share it. Every loop must still walk only the edges of the region's boundary, each
    // once, and close on its first point.
    Heights h(300, 12);
    CRandom random;
    random.Seed(7);
    for (uint32_t j = 1; j + 1 < 12; ++j)
        for (uint32_t i = 1; i + 1 < 300; ++i)
            if (random.Range(0, 5) == 0)
                h.At(i, j) = -1000.0f;   // a pit blocks the six triangles around the sample
    std::vector<Vector2> starts;
    for (uint32_t c = 2; c < 300; c += 7)
        starts.push_back(TileCentre(c, 6));

    PathFlood flood;
    PathFloodInit(&flood, 0, h.dims, h.z.data(), kOrigin, 0, uint32_t(starts.size()), starts.data(),
                  0, nullptr);
    using Edge = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
    size_t shared = 0;
    uint32_t loops = 0;
    for (const Vector2& start : starts) {
        uint32_t triangle = 0;
        ASSERT_TRUE(PathFloodTileOfPoint(flood, start, &triangle));
        PathFloodFill(&flood, triangle);
        std::map<Edge, uint32_t> unused;
        std::map<uint32_t, uint32_t> byHash;
        for (IPath::TraceEdge* e = flood.edgeTable.Head(); e; e = flood.edgeTable.Next(e)) {
            unused[{e->start[0], e->start[1], e->end[0], e->end[1]}] = 1;
            shared += ++byHash[e->Hash()] == 2;
        }
        while (flood.edgeTable.Head()) {
            PathFloodTraceLoop(&flood);
            ++loops;
            const TArray<PathFloodLatticePoint>& loop = flood.loop;
            ASSERT_GE(loop.Count(), 4u);
            EXPECT_TRUE(loop[0].x == loop.Top().x && loop[0].y == loop.Top().y);
            for (uint32_t i = 0; i + 1 < loop.Count(); ++i) {
                auto found = unused.find({loop[i].x, loop[i].y, loop[i + 1].x, loop[i + 1].y});
                ASSERT_NE(found, unused.end()) << "loop " << loops << " steps off the boundary at "
                                               << loop[i].x << ", " << loop[i].y;
                ASSERT_EQ(found->second, 1u) << "an edge walked twice";
                found->second = 0;
            }
        }
        for (const auto& [edge, left] : unused)
            EXPECT_EQ(left, 0u);
    }
    EXPECT_GT(shared, 10u) << "the fixture must hold edges whose hashes collide";
    EXPECT_GT(loops, 2u);
}

TEST(PathFlood, StartPointsOffTheGridOrOutOfRangeFailWithALogLine) {
    Heights flat(8, 8);   // grid x -96 .. 864, y -864 .. 96
    const Vector2 inside = TileCentre(4, 4);
    const Vector2 bad[] = {{-100.0f, -300.0f}, {300.0f, 97.0f}, {864.0f, -300.0f},
                           {300.0f, -864.5f},  {NAN, -300.0f},  {131071.0f, -300.0f},
                           {1e9f, 1e9f}};
    for (const Vector2& point : bad) {
        SCOPED_TRACE(testing::Message() << point.x << ", " << point.y);
        CTestLogLines log;
        TArray<PathSegment> segments;
        const Vector2 starts[2] = {inside, point};
        EXPECT_FALSE(PathFloodTerrain(0, flat.dims, flat.z.data(), kOrigin, 0, 2, starts, 0,
                                      nullptr, &segments));
        EXPECT_EQ(segments.Count(), 0u);
        EXPECT_EQ(log.Take().size(), 1u);
    }
    // A start on the grid's border ring is on the grid: it floods nothing.
    bool ok = false;
    EXPECT_EQ(FloodSegments(flat, {{-50.0f, 50.0f}}, &ok).size(), 0u);
    EXPECT_TRUE(ok);
}

TEST(PathFlood, TheShuffleSwapsFromTheLastRecordDownWithDrawsOfTheSeedZeroGenerator) {
    // The generator seeded with 0 starts from 123459876 and multiplies by 48271 modulo 2^31 - 1.
    uint64_t state = 123459876;
    uint32_t draws[3];
    for (uint32_t& draw : draws) {
        state = state * 48271 % 2147483647;
        draw = uint32_t(state % 3);
    }
    std::vector<double> expected = {0, 1, 2};
    std::swap(expected[2], expected[draws[0]]);
    std::swap(expected[1], expected[draws[1]]);
    std::swap(expected[0], expected[draws[2]]);

    TArray<PathSegment> segments;
    for (double i = 0; i < 3; ++i)
        *segments.AddNew() = {{i, 1}, {i, 0}, {0, -1}, 0, PATH_NO_PORTAL};
    PathFloodShuffle(&segments);
    std::vector<double> order;
    for (const PathSegment& s : segments)
        order.push_back(s.start.x);
    EXPECT_EQ(order, expected);
}
