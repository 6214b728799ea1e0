#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Str.h"
#include "base/testing/Testing.h"
#include "engine/map/path/PathBuild.h"
#include "engine/map/services/MsChunk.h"

namespace {

using IPath::IBuild;
using IPath::Trapezoid;

PathSegment Seg(double x0, double y0, double x1, double y1, uint16_t map = 0,
                uint16_t portal = PATH_NO_PORTAL) {
    if (y1 > y0 || (y1 == y0 && x1 >= x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}, map, portal};
}

// The closed outline through the points.
std::vector<PathSegment> Loop(const std::vector<PathPoint2d>& points, uint16_t map = 0) {
    std::vector<PathSegment> segments;
    for (size_t i = 0; i < points.size(); ++i) {
        const PathPoint2d& a = points[i];
        const PathPoint2d& b = points[(i + 1) % points.size()];
        segments.push_back(Seg(a.x, a.y, b.x, b.y, map));
    }
    return segments;
}

std::vector<PathPoint2d> Square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

struct Build {
    IPath::PairingTable pairing{HASH_LINK_OFFSET(IPath::PortalLink, link), 8};
    CBlockPool links;
    IBuild build;
    bool inserted;
    explicit Build(const std::vector<PathSegment>& segments, uint32_t map = 0)
        : build(map, &pairing) {
        build.linkPool = &links;
        inserted = PathBuildInsertAll(&build, uint32_t(segments.size()), segments.data());
    }
    ~Build() {
        while (IPath::PortalLink* link = pairing.Head())
            pairing.Unlink(link);
    }
    std::vector<Trapezoid*> Trapezoids() const {
        std::vector<Trapezoid*> all;
        for (Trapezoid* t = build.head; t; t = t->next)
            all.push_back(t);
        return all;
    }
    // Seeds, finishing and writing, as a path map's build runs them.
    bool Finish(const std::vector<PathSeedPoint>& seeds, TArray<uint8_t>* out,
                const std::vector<PathBuildPortal>& portals = {}) {
        build.seeds = seeds;
        PathBuildRemoveZeroHeight(&build);
        if (!PathBuildKeepReachable(&build))
            return false;
        PathBuildMakePortals(&build, portals.data(), uint32_t(portals.size()));
        PathBuildFinishPortals(&build);
        if (!build.failed)
            PathBuildWrite(&build, out);
        return !build.failed;
    }
};

// Every neighbour link has its back link, and neighbours touch along a shared horizontal line.
void ExpectConsistent(const Build& b) {
    std::set<const Trapezoid*> live;
    for (const Trapezoid* t : b.Trapezoids())
        live.insert(t);
    for (const Trapezoid* t : b.Trapezoids()) {
        for (const Trapezoid* n : t->above) {
            if (!n)
                continue;
            ASSERT_TRUE(live.count(n));
            EXPECT_TRUE(n->below[0] == t || n->below[1] == t);
            EXPECT_EQ(n->bottom.y, t->top.y);
        }
        for (const Trapezoid* n : t->below) {
            if (!n)
                continue;
            ASSERT_TRUE(live.count(n));
            EXPECT_TRUE(n->above[0] == t || n->above[1] == t);
        }
        // A point well inside locates the trapezoid itself.
        const double xs[4] = {t->topLeftX, t->topRightX, t->bottomLeftX, t->bottomRightX};
        if (t->top.y - t->bottom.y > 1e-6 && std::isfinite(xs[0] + xs[1] + xs[2] + xs[3])) {
            const double x = (xs[0] + xs[1] + xs[2] + xs[3]) / 4;
            EXPECT_EQ(PathBuildLocate(b.build, {x, (t->top.y + t->bottom.y) / 2}), t)
                << "at " << x << ", " << (t->top.y + t->bottom.y) / 2;
        }
    }
}

std::vector<PathSplit> Splits(const std::vector<PathSegment>& earlier, const PathSegment& s,
                              PathSegment* clipped = nullptr) {
    PathBsp* bsp = PathBspCreate(0);
    std::vector<PathSplit> splits;
    PathSegment c;
    for (const PathSegment& e : earlier) {
        splits.clear();
        PathBspInsert(bsp, e, &c, &splits);
    }
    splits.clear();
    PathBspInsert(bsp, s, &c, &splits);
    if (clipped)
        *clipped = c;
    PathBspDestroy(bsp);
    return splits;
}

bool LogHas(const std::vector<std::u16string>& lines, const char16_t* text) {
    for (const std::u16string& line : lines) {
        if (line.find(text) != std::u16string::npos)
            return true;
    }
    return false;
}

}   // namespace

TEST(PathBuildSeeds, StartPointsRoundThenSnapTowardZeroToFourUnits) {
    struct Case {
        Vector2 start;
        double x, y;
    } cases[] = {{{5.6f, -5.6f}, 4, -4},
                 {{-7, 9}, -4, 8},
                 {{0.4f, -1.6f}, 0, 0},
                 {{-131070, 131070}, -131068, 131068}};
    for (const Case& c : cases) {
        PathSeedPoint seed{};
        ASSERT_TRUE(PathSeedFromStart(c.start, &seed));
        EXPECT_EQ(seed.x, c.x) << c.start.x;
        EXPECT_EQ(seed.y, c.y) << c.start.y;
        EXPECT_EQ(seed.map, 0u);
    }
    for (Vector2 bad : {Vector2{131071, 0}, Vector2{0, -131071}, Vector2{NAN, 0}}) {
        CTestLogLines log;
        PathSeedPoint seed{};
        EXPECT_FALSE(PathSeedFromStart(bad, &seed));
        EXPECT_EQ(log.Take().size(), 1u);
    }
}

TEST(PathBuildInput, CollisionPointsBecomeSegmentsPortalsAndSeeds) {
    // A portal drawn upward with flag 8 is reversed and opens its second side; drawn downward it
    // opens its first. Flag 0x10 mirrors that.
    struct Case {
        float y0, y1;
        uint32_t flags;
        uint8_t sides;
        double startY;
    } cases[] = {{0, 10, 4 | 8, 2, 10},    {10, 0, 4 | 8, 1, 10},        {0, 10, 4 | 0x10, 1, 10},
                 {10, 0, 4 | 0x10, 2, 10}, {0, 10, 4 | 8 | 0x10, 3, 10}, {0, 10, 4, 0, 10}};
    for (const Case& c : cases) {
        const PathCollisionPoint points[2] = {{0, c.y0, 0, 1, c.flags, 9, 2},
                                              {0, c.y1, 0, 1, 2, 0, 0}};
        std::vector<PathSegment> segments;
        std::vector<PathBuildPortal> portals;
        std::vector<PathSeedPoint> seeds;
        PathAddCollisionSegments(points, 2, &segments, &portals, &seeds);
        ASSERT_EQ(segments.size(), 1u);
        ASSERT_EQ(portals.size(), 1u);
        EXPECT_EQ(segments[0].start.y, c.startY);
        EXPECT_EQ(segments[0].vector.y, -10.0);
        EXPECT_EQ(segments[0].map, 1u);
        EXPECT_EQ(segments[0].portal, 0u);
        EXPECT_EQ(portals[0].sides, c.sides) << c.y0 << " " << c.flags;
        EXPECT_EQ(portals[0].otherMap, 2u);
        EXPECT_EQ(portals[0].pairingId, 9u);
    }

    // Portal numbers count from each path map's first record; seeds and breaks add no segment;
    // a point repeated logs the degenerate segment and adds nothing.
    const PathCollisionPoint points[] = {
        {1, 1, 0, 1, 1, 0, 0}, {0, 0, 0, 1, 4, 1, 2}, {0, 5, 0, 1, 4, 2, 2}, {5, 5, 0, 1, 2, 0, 0},
        {0, 0, 0, 2, 4, 3, 1}, {0, 5, 0, 2, 0, 0, 0}, {0, 5, 0, 2, 2, 0, 0},
    };
    std::vector<PathSegment> segments;
    std::vector<PathBuildPortal> portals;
    std::vector<PathSeedPoint> seeds;
    CTestLogLines log;
    PathAddCollisionSegments(points, 7, &segments, &portals, &seeds);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].portal, 0u);
    EXPECT_EQ(segments[1].portal, 1u);
    EXPECT_EQ(segments[2].portal, 0u);   // the first portal of path map 2
    EXPECT_EQ(segments[2].map, 2u);
    ASSERT_EQ(portals.size(), 3u);
    ASSERT_EQ(seeds.size(), 1u);
    EXPECT_EQ(seeds[0].map, 1u);
    const std::vector<std::u16string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(LogHas(lines, u"Degenerate pathing segment at (0, 5)"));
}

TEST(PathBsp, SplitsANewSegmentWhereItMeetsEarlierOnes) {
    const PathSegment vertical = Seg(0, 0, 0, 30);   // (0, 30) down to (0, 0)
    struct Case {
        const char* name;
        std::vector<PathSegment> earlier;
        PathSegment segment;
        std::vector<PathSplit> splits;
    } cases[] = {
        {"first", {}, vertical, {{0, 1}, {1, 1}}},
        {"crossing", {Seg(-10, 15, 10, 15)}, vertical, {{0, 1}, {0.5, 1}, {1, 1}}},
        {"starts on an end point", {Seg(0, 30, 10, 40)}, vertical, {{0, 0}, {1, 1}}},
        {"ends inside another", {Seg(-10, 0, 10, 0)}, vertical, {{0, 1}, {1, 1}}},
        {"lies on a longer one", {Seg(0, -10, 0, 40)}, vertical, {}},
        {"first third shared", {Seg(0, 20, 0, 40)}, vertical, {{1.0 / 3, 0}, {1, 1}}},
        {"middle third shared, crossed inside it",
         {Seg(0, 10, 0, 20), Seg(-5, 15, 5, 15)},
         vertical,
         {{0, 1}, {1.0 / 3, 0}, {2.0 / 3, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<PathSplit> got = Splits(c.earlier, c.segment);
        ASSERT_EQ(got.size(), c.splits.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].t, c.splits[i].t, 1e-12) << c.name << " " << i;
            EXPECT_EQ(got[i].newVertex, c.splits[i].newVertex) << c.name << " " << i;
        }
    }
    PathSegment clipped;
    Splits({Seg(0, 20, 0, 40)}, vertical, &clipped);
    EXPECT_NEAR(clipped.start.y, 20, 1e-12);
    EXPECT_EQ(clipped.end.y, 0);
}

TEST(PathBuildMap, OneSegmentGivesFourTrapezoidsUnderAYRoot) {
    Build b({Seg(0, 10, 0, 0)});
    ASSERT_TRUE(b.inserted);
    const std::vector<Trapezoid*> all = b.Trapezoids();
    ASSERT_EQ(all.size(), 4u);
    ASSERT_EQ(b.build.root->type, Y_NODE);
    EXPECT_EQ(b.build.root->vertex.x, 0);
    EXPECT_EQ(b.build.root->vertex.y, 10);
    const Trapezoid* left = PathBuildLocate(b.build, {-1, 5});
    const Trapezoid* right = PathBuildLocate(b.build, {1, 5});
    ASSERT_NE(left, right);
    EXPECT_EQ(left->right, right->left);
    EXPECT_EQ(left->topLeftX, -INFINITY);
    EXPECT_EQ(right->topLeftX, 0);
    EXPECT_EQ(PathBuildLocate(b.build, {0, 5}), left);   // on the segment: the left piece
    const Trapezoid* top = PathBuildLocate(b.build, {0, 11});
    EXPECT_EQ(top->bottom.y, 10);
    EXPECT_EQ(PathBuildLocate(b.build, {1, 10}), top);   // a vertex's height, right of it: above
    EXPECT_EQ(PathBuildLocate(b.build, {0, -1})->top.y, 0);
    ExpectConsistent(b);
}

TEST(PathBuildMap, VerticesAreQuantisedAndSharedEndsAddedOnce) {
    const PathPoint2d q = PathBuildQuantise({0.019, -0.019});
    EXPECT_EQ(q.x, 0.01);
    EXPECT_EQ(q.y, -0.01);
    Build b({Seg(0.019, -0.019, 10, 10), Seg(10, 10, 20, -0.019)});
    ASSERT_TRUE(b.inserted);
    std::vector<std::pair<double, double>> vertices;
    for (IPath::CVertex* v = b.build.vertices.Head(); v; v = b.build.vertices.Next(v))
        vertices.push_back({v->x, v->y});
    std::vector<std::pair<double, double>> want;
    for (PathPoint2d p : {PathPoint2d{10, 10}, q, PathBuildQuantise({20, -0.019})})
        want.push_back({p.x, p.y});
    EXPECT_EQ(vertices, want);
    ExpectConsistent(b);
}

TEST(PathBuildMap, OverlappingCollinearSegmentsInsertTheSharedStretchOnce) {
    // The third segment shares its lower two thirds with the first, and that stretch passes the
    // second segment's crossing at (0, 10).
    Build b({Seg(0, 20, 0, 0), Seg(-5, 10, 5, 10), Seg(0, 30, 0, 0)});
    ASSERT_TRUE(b.inserted);
    EXPECT_FALSE(b.build.failed);
    EXPECT_EQ(b.build.subsegments.size(), 4u);   // 1, 2 halves, and (0, 30)-(0, 20)
    ExpectConsistent(b);
    // Closing it into a box around the crossing leaves a walkable map.
    Build box({Seg(0, 20, 0, 0), Seg(-5, 10, 5, 10), Seg(0, 30, 0, 0), Seg(-20, -5, 20, -5),
               Seg(20, -5, 20, 40), Seg(20, 40, -20, 40), Seg(-20, 40, -20, -5)});
    ASSERT_TRUE(box.inserted);
    ExpectConsistent(box);
    TArray<uint8_t> out;
    EXPECT_TRUE(box.Finish({{10, 35, 0}}, &out));
}

TEST(PathBuildMap, CrossingOutlinesStayConsistent) {
    // Segments crossing each other in their interiors, inserted in an awkward order.
    std::vector<PathSegment> segments = Loop(Square(0, 0, 100, 100));
    segments.push_back(Seg(-20, 50, 120, 60));
    segments.push_back(Seg(50, -20, 40, 130));
    segments.push_back(Seg(0, 0, 100, 100));   // corner to corner, crossing both
    CTestLogLines log;
    Build b(segments);
    for (const std::u16string& line : log.Take())
        ADD_FAILURE() << std::string(line.begin(), line.end());
    ASSERT_TRUE(b.inserted);
    ExpectConsistent(b);
}

TEST(PathBuildMap, TheSubSegmentStoreRunningOutFailsWithALogLine) {
    // A grid of lines: every vertical one is cut by all horizontal ones before it.
    std::vector<PathSegment> segments;
    for (int i = 0; i < 4; ++i)
        segments.push_back(Seg(0, 10 * i + 5, 100, 10 * i + 5));
    for (int i = 0; i < 4; ++i)
        segments.push_back(Seg(10 * i + 3, 0, 10 * i + 3, 100));
    CTestLogLines log;
    Build b(segments);
    EXPECT_FALSE(b.inserted);
    EXPECT_TRUE(b.build.failed);
    EXPECT_TRUE(LogHas(log.Take(), u"Sub-segment store exhausted"));
}

TEST(PathBuildFinish, KeepsOnlyTheSeededSquare) {
    std::vector<PathSegment> segments = Loop(Square(0, 0, 100, 100));
    for (const PathSegment& s : Loop(Square(200, 0, 300, 100)))
        segments.push_back(s);
    Build b(segments);
    ASSERT_TRUE(b.inserted);
    ExpectConsistent(b);
    TArray<uint8_t> out;
    ASSERT_TRUE(b.Finish({{50, 50, 0}}, &out));
    const std::vector<Trapezoid*> kept = b.Trapezoids();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->top.y, 100);
    EXPECT_EQ(kept[0]->bottom.y, 0);
    EXPECT_EQ(kept[0]->topLeftX, 0);
    EXPECT_EQ(kept[0]->topRightX, 100);
    EXPECT_EQ(PathBuildLocate(b.build, {250, 50}), nullptr);
    // Counts: 1 seed, 8 vertices, 1 trapezoid.
    EXPECT_EQ(BytesGetLe32(out.Ptr() + 5), 1u);
    EXPECT_EQ(BytesGetLe32(out.Ptr() + 9), 8u);
    EXPECT_EQ(BytesGetLe32(out.Ptr() + 13), 1u);
}

TEST(PathBuildFinish, SeedOutsideEveryOutlineFailsOnInfiniteBounds) {
    Build b(Loop(Square(0, 0, 100, 100)));
    CTestLogLines log;
    TArray<uint8_t> out;
    EXPECT_FALSE(b.Finish({{500, 50, 0}}, &out));
    EXPECT_TRUE(LogHas(log.Take(), u"Failure: Infinite trapezoid bounds"));
}

TEST(PathBuildFinish, NoSeedPointFailsWithALogLine) {
    Build b(Loop(Square(0, 0, 100, 100)));
    CTestLogLines log;
    TArray<uint8_t> out;
    EXPECT_FALSE(b.Finish({}, &out));
    EXPECT_FALSE(log.Take().empty());
    EXPECT_EQ(out.Count(), 0u);
}
