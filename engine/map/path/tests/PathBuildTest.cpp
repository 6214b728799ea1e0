/*
 * Checks the path map build at three levels: its single steps, the trapezoid map it grows from
 * segments, and whole builds loaded back as a path object. The step tests feed segments to a small
 * build holder, which inserts them on construction and can then run the remaining steps down to
 * the written bytes. The whole-build tests turn height samples and collision outlines into a
 * record body, wrap it in a chunk, load it and ask for locations and routes. Failing input is
 * checked through both the return value and the captured log lines, so the log capture has to
 * exist before the call under test.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/rtl/Rand.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Str.h"
#include "base/testing/Testing.h"
#include "engine/map/path/PathBuild.h"
#include "engine/map/services/MsChunk.h"

namespace {

using IPath::IBuild;
using IPath::Trapezoid;

// Returns the segment with its start at the higher end, and at the right-hand end when it is
// level, whichever way it was given. The vector runs from start to end, so its y is zero or
// negative. Seg(0, 0, 0, 30) therefore starts at (0, 30) with the vector (0, -30), and the split
// parameters expected further down are measured from that upper end.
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
    // The modulo joins the last point back to the first, so n points give n segments. Seg reorders
    // the ends of each one, which means the winding of the points does not survive into the
    // result.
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

// Holds one build together with the pairing table and the link pool it points to. The members are
// destroyed in reverse order, so the build goes first, and both things it refers to outlive it.
struct SegmentBuild {
    // Has to be declared before the build, because members are initialised in declaration order
    // and the build's constructor is handed this table's address.
    IPath::PairingTable pairing{HASH_LINK_OFFSET(IPath::PortalLink, link), 8};
    CBlockPool links;
    IBuild build;
    bool inserted;
    explicit SegmentBuild(const std::vector<PathSegment>& segments, uint32_t map = 0)
        : build(map, &pairing) {
        // Set before the insertion, so the build has its pool from the first step on. The result
        // is kept in a field because a constructor cannot return it, and tests of the failure path
        // need to look at it.
        build.linkPool = &links;
        inserted = PathBuildInsertAll(&build, uint32_t(segments.size()), segments.data());
    }
    // Empties the table by unlinking its head until none is left. This has to happen in the
    // destructor body, while the pool is still alive, since the pool is destroyed before the
    // table.
    ~SegmentBuild() {
        while (IPath::PortalLink* link = pairing.Head())
            pairing.Unlink(link);
    }
    // Walks the build's own list, so the result reflects its present state: calling it after
    // Finish gives just the trapezoids that were kept. The pointers belong to the build.
    std::vector<Trapezoid*> Trapezoids() const {
        std::vector<Trapezoid*> all;
        for (Trapezoid* t = build.head; t; t = t->next)
            all.push_back(t);
        return all;
    }
    // Seeds, finishing and writing, as a path map's build runs them.
    bool Finish(const std::vector<PathSeedPoint>& seeds, TArray<uint8_t>* out,
                const std::vector<PathBuildPortal>& portals = {}) {
        // The order matters: the flood in PathBuildKeepReachable starts from the seeds, so they
        // are set first, and portals are made from the trapezoids that survive it.
        build.seeds = seeds;
        PathBuildRemoveZeroHeight(&build);
        if (!PathBuildKeepReachable(&build))
            return false;
        PathBuildMakePortals(&build, portals.data(), uint32_t(portals.size()));
        PathBuildFinishPortals(&build);
        // Portal finishing reports trouble through the failed flag and not by a return value, so
        // the flag is tested before writing. A failed build leaves the output untouched.
        if (!build.failed)
            PathBuildWrite(&build, out);
        return !build.failed;
    }
};

// Every neighbour link has its back link, and neighbours touch along a shared horizontal line.
void ExpectConsistent(const SegmentBuild& b) {
    // All live trapezoids are collected first so that a neighbour pointer can be checked for
    // membership before it is followed. A link to a removed trapezoid is then reported and not
    // dereferenced.
    std::set<const Trapezoid*> live;
    for (const Trapezoid* t : b.Trapezoids())
        live.insert(t);
    for (const Trapezoid* t : b.Trapezoids()) {
        for (const Trapezoid* n : t->above) {
            if (!n)
                continue;
            ASSERT_TRUE(live.count(n));
            EXPECT_TRUE(n->below[0] == t || n->below[1] == t);
            // Compared exactly, since both sides should carry the same vertex height. The loop
            // over the lower neighbours has no such check, because a lower neighbour is itself
            // visited and compares its top with this one's bottom through its own upper link.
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
        // Summing the four corners tests them all at once: one infinite corner makes the sum
        // infinite, and opposite infinities make it NaN, neither of which is finite. Trapezoids of
        // almost no height are skipped because they have no point well inside.
        if (t->top.y - t->bottom.y > 1e-6 && std::isfinite(xs[0] + xs[1] + xs[2] + xs[3])) {
            // The mean of the four corners is the midpoint between the left and right edges at
            // half height, so the point is inside even when both edges slant. Corners 0 and 10 on
            // top and 4 and 20 below give 8.5, midway between 2 and 15.
            const double x = (xs[0] + xs[1] + xs[2] + xs[3]) / 4;
            EXPECT_EQ(PathBuildLocate(b.build, {x, (t->top.y + t->bottom.y) / 2}), t)
                << "at " << x << ", " << (t->top.y + t->bottom.y) / 2;
        }
    }
}

// Inserts the earlier segments in the order given, then returns the splits of the last one alone.
// The order counts, because each insertion is cut by what the tree already holds. The optional out
// parameter receives the part of the last segment left after clipping.
std::vector<PathSplit> Splits(const std::vector<PathSegment>& earlier, const PathSegment& s,
                              PathSegment* clipped = nullptr) {
    PathBsp* bsp = PathBspCreate(0);
    std::vector<PathSplit> splits;
    PathSegment c;
    for (const PathSegment& e : earlier) {
        splits.clear();
        PathBspInsert(bsp, e, &c, &splits);
    }
    // Drops the splits of the last earlier segment, so the returned list describes s and nothing
    // else.
    splits.clear();
    PathBspInsert(bsp, s, &c, &splits);
    if (clipped)
        *clipped = c;
    PathBspDestroy(bsp);
    return splits;
}

// True when some line contains the text anywhere, so a test can name the telling part of a message
// and leave out the values printed around it.
bool LogHas(const std::vector<std::u16string>& lines, const char16_t* text) {
    for (const std::u16string& line : lines) {
        if (line.find(text) != std::u16string::npos)
            return true;
    }
    return false;
}

}   // namespace

// The value is rounded to a whole number first and then cut to a multiple of four toward zero. For
// 5.6 that is 6 and then 4, and for -1.6 it is -2 and then 0. Cutting toward zero makes positive
// and negative coordinates mirror each other, where rounding down would turn -7 into -8.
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
    // The largest accepted magnitude tried above is 131070, and one unit more is refused on either
    // axis. NaN is refused as well, although comparisons with it are false. Each refusal writes
    // exactly one log line.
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
    // In all six cases the stored segment runs downward from y 10, so the direction in which it
    // was drawn survives only in the side bits. Drawing it the other way swaps bits 1 and 2,
    // having both flags sets both bits, and having neither leaves the portal closed on both sides.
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
    // The seven points give three segments: two between the points of path map 1 and one in path
    // map 2. The first point is just a seed, the breaks end their polylines, and the repeated (0,
    // 5) yields the one logged degenerate stretch.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].portal, 0u);
    EXPECT_EQ(segments[1].portal, 1u);
    EXPECT_EQ(segments[2].portal, 0u);   // the first portal of path map 2
    EXPECT_EQ(segments[2].map, 2u);
    // The portal list runs on across path maps while the number stored in a segment starts again,
    // so segment 2 has number 0 although its portal is the third in the list.
    ASSERT_EQ(portals.size(), 3u);
    ASSERT_EQ(seeds.size(), 1u);
    EXPECT_EQ(seeds[0].map, 1u);
    const std::vector<std::u16string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(LogHas(lines, u"Degenerate pathing segment at (0, 5)"));
}

TEST(PathBsp, SplitsANewSegmentWhereItMeetsEarlierOnes) {
    // A split's t runs from 0 at the upper end to 1 at the lower, so height y here lies at t = (30
    // - y) / 30. The crossing at y 15 gives 0.5, and the shared end at y 20 gives one third. The
    // second value tells whether the point is a new vertex or one already in the tree.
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
    // A stretch shared with an earlier segment is left out, so the splits bound just the remaining
    // parts. In the last case these are y 30 to 20 and y 10 to 0, and the crossing at y 15 yields
    // no split because it falls inside the shared part. A segment lying wholly on a longer one
    // gives an empty list.
    for (const Case& c : cases) {
        const std::vector<PathSplit> got = Splits(c.earlier, c.segment);
        ASSERT_EQ(got.size(), c.splits.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].t, c.splits[i].t, 1e-12) << c.name << " " << i;
            EXPECT_EQ(got[i].newVertex, c.splits[i].newVertex) << c.name << " " << i;
        }
    }
    // The clipped segment has lost the shared part at its upper end: it starts at y 20, where the
    // earlier one ends, and not at its own y 30.
    PathSegment clipped;
    Splits({Seg(0, 20, 0, 40)}, vertical, &clipped);
    EXPECT_NEAR(clipped.start.y, 20, 1e-12);
    EXPECT_EQ(clipped.end.y, 0);
}

// The plane is cut by the heights of the two end points into a piece above, a piece below and a
// middle band, which the segment divides into left and right. The band's outer sides have no
// segment to end on, hence the infinite corner.
TEST(PathBuildMap, OneSegmentGivesFourTrapezoidsUnderAYRoot) {
    SegmentBuild b({Seg(0, 10, 0, 0)});
    ASSERT_TRUE(b.inserted);
    const std::vector<Trapezoid*> all = b.Trapezoids();
    ASSERT_EQ(all.size(), 4u);
    ASSERT_EQ(b.build.root->type, Y_NODE);
    EXPECT_EQ(b.build.root->vertex.x, 0);
    EXPECT_EQ(b.build.root->vertex.y, 10);
    const Trapezoid* left = PathBuildLocate(b.build, {-1, 5});
    const Trapezoid* right = PathBuildLocate(b.build, {1, 5});
    ASSERT_NE(left, right);
    // The two middle pieces refer to the same segment object, one as its right side and the other
    // as its left.
    EXPECT_EQ(left->right, right->left);
    EXPECT_EQ(left->topLeftX, -INFINITY);
    EXPECT_EQ(right->topLeftX, 0);
    // Points on a boundary need a fixed answer, or queries along shared edges would depend on
    // chance. These expectations pin the rule for points on the segment itself and for points
    // level with a vertex.
    EXPECT_EQ(PathBuildLocate(b.build, {0, 5}), left);   // on the segment: the left piece
    const Trapezoid* top = PathBuildLocate(b.build, {0, 11});
    EXPECT_EQ(top->bottom.y, 10);
    EXPECT_EQ(PathBuildLocate(b.build, {1, 10}), top);   // a vertex's height, right of it: above
    EXPECT_EQ(PathBuildLocate(b.build, {0, -1})->top.y, 0);
    ExpectConsistent(b);
}

TEST(PathBuildMap, VerticesAreQuantisedAndSharedEndsAddedOnce) {
    // Quantising cuts to hundredths toward zero, so 0.019 becomes 0.01 and -0.019 becomes -0.01,
    // not -0.02. The exact comparison holds because the result has to be the same double as the
    // literal.
    const PathPoint2d q = PathBuildQuantise({0.019, -0.019});
    EXPECT_EQ(q.x, 0.01);
    EXPECT_EQ(q.y, -0.01);
    SegmentBuild b({Seg(0.019, -0.019, 10, 10), Seg(10, 10, 20, -0.019)});
    ASSERT_TRUE(b.inserted);
    std::vector<std::pair<double, double>> vertices;
    for (IPath::CVertex* v = b.build.vertices.Head(); v; v = b.build.vertices.Next(v))
        vertices.push_back({v->x, v->y});
    std::vector<std::pair<double, double>> want;
    // Three vertices are expected from four end points, in the order of insertion. Seg puts (10,
    // 10) first in both segments, so the second one finds that vertex present and adds just its
    // lower end.
    for (PathPoint2d p : {PathPoint2d{10, 10}, q, PathBuildQuantise({20, -0.019})})
        want.push_back({p.x, p.y});
    EXPECT_EQ(vertices, want);
    ExpectConsistent(b);
}

TEST(PathBuildMap, OverlappingCollinearSegmentsInsertTheSharedStretchOnce) {
    // The third segment shares its lower two thirds with the first, and that stretch passes the
    // second segment's crossing at (0, 10).
    SegmentBuild b({Seg(0, 20, 0, 0), Seg(-5, 10, 5, 10), Seg(0, 30, 0, 0)});
    ASSERT_TRUE(b.inserted);
    EXPECT_FALSE(b.build.failed);
    EXPECT_EQ(b.build.subsegments.size(), 4u);   // 1, 2 halves, and (0, 30)-(0, 20)
    ExpectConsistent(b);
    // Closing it into a box around the crossing leaves a walkable map.
    SegmentBuild box({Seg(0, 20, 0, 0), Seg(-5, 10, 5, 10), Seg(0, 30, 0, 0), Seg(-20, -5, 20, -5),
                      Seg(20, -5, 20, 40), Seg(20, 40, -20, 40), Seg(-20, 40, -20, -5)});
    ASSERT_TRUE(box.inserted);
    ExpectConsistent(box);
    TArray<uint8_t> out;
    // The seed lies in the upper right part of the box, so the flood starts next to the stretch
    // that the third segment added. The finish succeeding shows that the flood stayed within
    // finite bounds.
    EXPECT_TRUE(box.Finish({{10, 35, 0}}, &out));
}

TEST(PathBuildMap, CrossingOutlinesStayConsistent) {
    // Segments crossing each other in their interiors, inserted in an awkward order.
    std::vector<PathSegment> segments = Loop(Square(0, 0, 100, 100));
    segments.push_back(Seg(-20, 50, 120, 60));
    segments.push_back(Seg(50, -20, 40, 130));
    segments.push_back(Seg(0, 0, 100, 100));   // corner to corner, crossing both
    // Capturing starts before the build is constructed, because insertion happens in the
    // constructor. Every captured line then becomes a test failure, so a build that succeeds while
    // complaining is not accepted.
    CTestLogLines log;
    SegmentBuild b(segments);
    for (const std::u16string& line : log.Take())
        ADD_FAILURE() << std::string(line.begin(), line.end());
    ASSERT_TRUE(b.inserted);
    ExpectConsistent(b);
}

// The eight input segments would need 24 pieces: four uncut level ones, and four upright ones cut
// into five pieces each. The build has to stop with its failed flag set, and the constructor's
// stored result must show it.
TEST(PathBuildMap, TheSubSegmentStoreRunningOutFailsWithALogLine) {
    // A grid of lines: every vertical one is cut by all horizontal ones before it.
    std::vector<PathSegment> segments;
    for (int i = 0; i < 4; ++i)
        segments.push_back(Seg(0, 10 * i + 5, 100, 10 * i + 5));
    for (int i = 0; i < 4; ++i)
        segments.push_back(Seg(10 * i + 3, 0, 10 * i + 3, 100));
    CTestLogLines log;
    SegmentBuild b(segments);
    EXPECT_FALSE(b.inserted);
    EXPECT_TRUE(b.build.failed);
    EXPECT_TRUE(LogHas(log.Take(), u"Sub-segment store exhausted"));
}

TEST(PathBuildFinish, KeepsOnlyTheSeededSquare) {
    std::vector<PathSegment> segments = Loop(Square(0, 0, 100, 100));
    for (const PathSegment& s : Loop(Square(200, 0, 300, 100)))
        segments.push_back(s);
    SegmentBuild b(segments);
    ASSERT_TRUE(b.inserted);
    ExpectConsistent(b);
    TArray<uint8_t> out;
    // Three seeds in the same square must not triple anything: the region is kept once, and the
    // square comes out as a single trapezoid because no vertex inside its height cuts it. The
    // other square has no seed and disappears, so locating a point there gives null.
    ASSERT_TRUE(b.Finish({{50, 50, 0}, {10, 10, 0}, {90, 90, 0}}, &out));
    const std::vector<Trapezoid*> kept = b.Trapezoids();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->top.y, 100);
    EXPECT_EQ(kept[0]->bottom.y, 0);
    EXPECT_EQ(kept[0]->topLeftX, 0);
    EXPECT_EQ(kept[0]->topRightX, 100);
    EXPECT_EQ(PathBuildLocate(b.build, {250, 50}), nullptr);
    // Counts: 3 seeds, 8 vertices, 1 trapezoid; the seeds' record states twice its 24 bytes.
    EXPECT_EQ(BytesGetLe32(out.Ptr() + 5), 3u);
    // All eight corners are written, including the four of the removed square, since the flood
    // drops trapezoids and not vertices.
    EXPECT_EQ(BytesGetLe32(out.Ptr() + 9), 8u);
    EXPECT_EQ(BytesGetLe32(out.Ptr() + 13), 1u);
    // The records begin at offset 37, each with one type byte and a four-byte length. Three seeds
    // of eight bytes make 24 bytes, so the next record starts at 37 + 5 + 24 = 66, found from the
    // true size and not from the stated 48.
    EXPECT_EQ(out[37], PATH_RECORD_SEED_POINTS);
    EXPECT_EQ(BytesGetLe32(out.Ptr() + 38), 48u);
    EXPECT_EQ(out[37 + 5 + 24], PATH_RECORD_VERTICES);
}

TEST(PathBuildFinish, APortalKeepsItsTrapezoidsDownToTheFirstGap) {
    // Right of a portal at x = 0, walls cut three seeded rooms, y 70-100, 40-70 and 0-35; the
    // unseeded one between 35 and 40 goes, leaving a gap.
    std::vector<PathSegment> segments = {Seg(0, 100, 0, 0, 1, 0), Seg(10, 100, 10, 0, 1)};
    // Five level walls between x 0 and 10 cut the strip into four rooms. Three of them get a seed
    // below, and the room from 35 to 40 gets none.
    for (double y : {100.0, 70.0, 40.0, 35.0, 0.0})
        segments.push_back(Seg(0, y, 10, y, 1));
    SegmentBuild b(segments, 1);
    ASSERT_TRUE(b.inserted);
    TArray<uint8_t> out;
    ASSERT_TRUE(b.Finish({{5, 85, 1}, {5, 55, 1}, {5, 20, 1}}, &out, {{1, 0, 4, 1}}));
    // The two upper rooms (with the zero-height trapezoids on their walls, which keep the portal
    // and so stay), highest first; nothing of the lowest room.
    ASSERT_GE(b.build.refs.size(), 2u);
    EXPECT_EQ(b.build.refs.front()->top.y, 100);
    // All references are on the right side of the portal, as nothing to the left of x = 0 was
    // seeded. The size is bounded from below and not fixed, because the flat trapezoids on the
    // walls are counted too.
    EXPECT_EQ(b.build.portals[0].count[SIDE_RIGHT], b.build.refs.size());
    std::set<std::pair<double, double>> rooms;
    for (const Trapezoid* t : b.build.refs) {
        EXPECT_GE(t->bottom.y, 40);
        rooms.insert({t->top.y, t->bottom.y});
    }
    EXPECT_TRUE(rooms.count({100, 70}));
    EXPECT_TRUE(rooms.count({70, 40}));
    // The portal's extent is registered for the path maps after this one.
    IPath::PortalLink key{};
    // The key packs the pairing id 4 into the low 16 bits and a 1 above them. The registered
    // extent ends at y 40, the top of the gap, although the portal segment itself runs down to 0.
    key.key = 4 | 1 << 16;
    const IPath::PortalLink* link = b.pairing.Find(key);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->upperY, 100);
    EXPECT_EQ(link->lowerY, 40);
    EXPECT_EQ(link->lowerX, 0);
}

// The region around the square has no segment closing it off, so a flood started at (500, 50)
// reaches trapezoids with infinite corners. That is how a seed in the open is noticed.
TEST(PathBuildFinish, SeedOutsideEveryOutlineFailsOnInfiniteBounds) {
    SegmentBuild b(Loop(Square(0, 0, 100, 100)));
    CTestLogLines log;
    TArray<uint8_t> out;
    EXPECT_FALSE(b.Finish({{500, 50, 0}}, &out));
    EXPECT_TRUE(LogHas(log.Take(), u"Failure: Infinite trapezoid bounds"));
}

TEST(PathBuildFinish, NoSeedPointFailsWithALogLine) {
    SegmentBuild b(Loop(Square(0, 0, 100, 100)));
    CTestLogLines log;
    TArray<uint8_t> out;
    EXPECT_FALSE(b.Finish({}, &out));
    EXPECT_FALSE(log.Take().empty());
    // A failed finish leaves the output empty, because writing is the last step and is skipped.
    EXPECT_EQ(out.Count(), 0u);
}

// ---- The whole build, from height samples and pathing outlines to a loaded path object ----

namespace {

const uint32_t kGuid[4] = {1, 2, 3, 4};

// Lets a unique_ptr release the path through PathDestroy, also when a failed ASSERT leaves the
// test early.
struct PathDeleter {
    void operator()(PathState* path) const { PathDestroy(path); }
};
using PathPtr = std::unique_ptr<PathState, PathDeleter>;

// Height samples of a W x H ground, row 0 at the map's top edge (y = 0) and column 0 at x = 0,
// 96 units apart; z grows downward.
struct Ground {
    uint32_t dims[2];
    std::vector<float> z;
    Ground(uint32_t w, uint32_t h) : dims{w, h}, z(size_t(w) * h, 0.0f) {}
    // Takes the column first and the row second, while the storage is row by row. There is no
    // bounds check.
    float& At(uint32_t i, uint32_t j) { return z[size_t(j) * dims[0] + i]; }
    // N samples span N - 1 cells, so 24 samples cover 23 × 96 = 2208 units. Rows run toward
    // negative y, which puts the sample (i, j) at x = 96i and y = -96j.
    RectF Rect() const { return {0, -96.0f * float(dims[1] - 1), 96.0f * float(dims[0] - 1), 0}; }

    static Ground Flat() { return Ground(24, 24); }
    // A sheer wall along column 12 with no way around it inside the map.
    static Ground Cliff() {
        Ground g(24, 24);
        // Columns 12 to 23 are raised by 3000, since smaller z is higher. The sheer step lies
        // between x 1056 and 1152 and runs through all rows, so the two halves are not connected.
        for (uint32_t j = 0; j < 24; ++j)
            for (uint32_t i = 12; i < 24; ++i)
                g.At(i, j) = -3000.0f;
        return g;
    }
    // A ridge across the middle with a pass at its left end.
    static Ground Ridge() {
        Ground g(24, 24);
        // Only row 12, at y -1152, is raised, and columns 0 to 3 stay level. The pass is therefore
        // about 288 units wide, from x 0 to 288.
        for (uint32_t i = 4; i < 24; ++i)
            g.At(i, 12) = -2000.0f;
        return g;
    }
    // A bowl whose sides grow steeper outward.
    static Ground Bowl() {
        Ground g(24, 24);
        for (uint32_t j = 0; j < 24; ++j)
            for (uint32_t i = 0; i < 24; ++i) {
                // The centre lies between samples, at 11.5 in both directions, so the bowl is
                // symmetric. The height step between neighbours along a row grows from 1.8 next to
                // the centre to 19.8 at the rim (0.9 × (11.5² - 10.5²)).
                const float dx = float(i) - 11.5f, dy = float(j) - 11.5f;
                g.At(i, j) = -0.9f * (dx * dx + dy * dy);
            }
        return g;
    }
};

// The inputs of one build with usable defaults: level ground and one start point on it. A test
// changes just the part it is about.
struct PathInput {
    Ground ground = Ground::Flat();
    std::vector<Vector2> starts = {{300, -300}};
    PathBuildInput build;
};

bool BuildBody(PathInput& in, TArray<uint8_t>* body) {
    // The dimensions and the height pointer are taken from the ground on each call, so changes to
    // the ground or a copied input take effect at the next build. The pointer refers into the
    // input's own vector, which has to stay unchanged in size during the build.
    in.build.dims[0] = in.ground.dims[0];
    in.build.dims[1] = in.ground.dims[1];
    in.build.heights = in.ground.z.data();
    return PathBuildFromInput(0, in.ground.Rect(), 0, uint32_t(in.starts.size()), in.starts.data(),
                              in.build, nullptr, body);
}

// The Bloated chunk around a built record-8 body.
std::vector<uint8_t> Wrap(const PathInput& in, const TArray<uint8_t>& maps) {
    TArray<uint8_t> out;
    for (uint32_t word : {uint32_t(PATH_SIGNATURE), uint32_t(PATH_VERSION), 1u})
        BytesPutLe32(out.Grow(4), word);
    // The length is stated before the content, so it has to match what follows: two bytes of count
    // and eight per point, which is 18 for two starts.
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_START_POINTS,
                       2 + 8 * uint32_t(in.starts.size()), nullptr, &out);
    BytesPutLe16(out.Grow(2), uint16_t(in.starts.size()));
    for (const Vector2& p : in.starts) {
        BytesPutLeF32(out.Grow(4), p.x);
        BytesPutLeF32(out.Grow(4), p.y);
    }
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_MAPS, maps.Count(), nullptr, &out);
    out.Append(maps.Ptr(), maps.Count());
    const std::vector<uint16_t>& props = in.build.propList;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_PROPS, 2 + 2 * uint32_t(props.size()), nullptr,
                       &out);
    BytesPutLe16(out.Grow(2), uint16_t(props.size()));
    for (uint16_t prop : props)
        BytesPutLe16(out.Grow(2), prop);
    PathObstacleGrid grid;
    // An EXPECT is used because the ASSERT macros work only in functions that return void.
    EXPECT_TRUE(PathObstacleBuild(in.ground.Rect(), nullptr, 0, &grid));
    // The obstacle record's size is not known beforehand. It is written as 0 with its position
    // remembered, and MsChunkEndRecord fills in the true length once the content is there.
    uint32_t lengthAt = 0;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_OBSTACLES, 0, &lengthAt, &out);
    PathObstacleWrite(grid, &out);
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthAt, &out);
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_CHECKSUM, 5, nullptr, &out);
    BytesPutLe32(out.Grow(4), 0);
    out.Add(0);
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_END, 0, nullptr, &out);
    return {out.begin(), out.end()};
}

// Builds, wraps and loads in one step. It returns null after reporting a failure, so callers must
// assert the result before using it.
PathPtr BuildAndLoad(PathInput& in) {
    TArray<uint8_t> body;
    if (!BuildBody(in, &body)) {
        ADD_FAILURE() << "the build failed";
        return nullptr;
    }
    const std::vector<uint8_t> bytes = Wrap(in, body);
    PathPtr path(PathLoad(kGuid, uint32_t(bytes.size()), bytes.data(), nullptr));
    EXPECT_TRUE(path) << "the built records do not load";
    return path;
}

PathPoint PointAt(float x, float y, uint32_t plane = 0) {
    return {x, y, plane, 0};
}

// The route's last point, or the start when it has none.
PathPoint RouteEnd(PathState* path, const PathPoint& from, const PathPoint& to) {
    // The search limit of 100000 is far beyond the size of these grounds, so distance does not cut
    // a route short. At most 64 points are returned, and with none the start comes back, which a
    // caller sees as not having moved.
    PathPoint points[64];
    uint32_t count = 0;
    PathFind(path, from, to, 100000.0f, 64, &count, points);
    return count ? points[count - 1] : from;
}

// Path map m's outline: a polyline of points closed back on its first, with seeds after it.
void AddOutline(PathBuildInput* input, uint32_t map, const std::vector<PathCollisionPoint>& ring,
                const std::vector<Vector2>& seeds) {
    // Each corner is copied and given the path map's number, so the map set by Corner does not
    // matter and the caller's ring stays as it was.
    for (PathCollisionPoint p : ring) {
        p.map = map;
        input->collisionPoints.push_back(p);
    }
    // Repeats the first corner to close the outline. Its flags are replaced by the break alone, so
    // a portal flag on the first corner is not applied a second time and the polyline ends here.
    // The ring must hold at least one corner.
    PathCollisionPoint close = ring.front();
    close.map = map;
    close.flags = PATH_POINT_BREAK;
    input->collisionPoints.push_back(close);
    for (const Vector2& seed : seeds)
        input->collisionPoints.push_back({seed.x, seed.y, 0, map, PATH_POINT_SEED, 0, 0});
}

// A portal flag on a corner applies to the segment that starts there and leads to the next corner,
// or back to the first corner for the last one.
PathCollisionPoint Corner(float x, float y, uint32_t flags = 0, uint16_t pairing = 0,
                          uint16_t other = 0) {
    return {x, y, 0, 0, flags, pairing, other};
}

}   // namespace

TEST(PathBuildMaps, SyntheticGroundsBuildLoadAndRoute) {
    struct Case {
        const char* name;
        Ground ground;
        std::vector<Vector2> starts;
        Vector2 goal;
        bool reachable;
    } cases[] = {
        {"flat", Ground::Flat(), {{300, -300}}, {1900, -1900}, true},
        {"cliff, two starts", Ground::Cliff(), {{300, -300}, {1900, -1000}}, {1900, -1900}, false},
        {"ridge with a pass", Ground::Ridge(), {{1500, -300}}, {1500, -1900}, true},
        {"bowl", Ground::Bowl(), {{1100, -1100}}, {1300, -900}, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathInput in;
        in.ground = c.ground;
        // The cliff needs a start on each side: the regions are not connected, and a half without
        // a seed would not be kept. Both points can then be located although no route joins them.
        in.starts = c.starts;
        PathPtr path = BuildAndLoad(in);
        ASSERT_TRUE(path);
        ASSERT_EQ(path->staticData->map.Count(), 1u);
        EXPECT_GT(path->staticData->map[0].trapezoidCount, 1u);
        EXPECT_EQ(path->staticData->map[0].seedCount, c.starts.size());
        for (const Vector2& start : c.starts) {
            PathPoint located;
            EXPECT_TRUE(PathLocatePoint(path.get(), PointAt(start.x, start.y), &located));
        }
        // An unreachable goal is not an error for this check: the route simply ends somewhere
        // else. On the ridge the straight line is blocked, so arriving within one unit proves the
        // detour through the pass at the left end.
        const PathPoint end = RouteEnd(path.get(), PointAt(c.starts[0].x, c.starts[0].y),
                                       PointAt(c.goal.x, c.goal.y));
        const bool arrived = std::fabs(end.x - c.goal.x) < 1 && std::fabs(end.y - c.goal.y) < 1;
        EXPECT_EQ(arrived, c.reachable) << end.x << ", " << end.y;
    }
}

TEST(PathBuildMaps, TheSameInputGivesTheSameBytesAndAChangedHeightOtherBytes) {
    PathInput in;
    in.ground = Ground::Bowl();
    in.starts = {{1100, -1100}, {700, -700}};
    TArray<uint8_t> first, second;
    ASSERT_TRUE(BuildBody(in, &first));
    ASSERT_TRUE(BuildBody(in, &second));
    ASSERT_EQ(std::vector<uint8_t>(first.begin(), first.end()),
              std::vector<uint8_t>(second.begin(), second.end()));
    // The comparison between processes uses a checksum, so that four bytes suffice to carry the
    // child's result through the pipe.
    const uint32_t crc = CrcCompute(0, first.Ptr(), first.Count());

    // Another process (another heap, other addresses) builds the same bytes.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TArray<uint8_t> body;
        uint32_t childCrc = BuildBody(in, &body) ? CrcCompute(0, body.Ptr(), body.Count()) : 0;
        // The child leaves through _exit, so it does not run the test framework's remaining tests
        // or exit handlers a second time. A failed build sends 0, which the parent's comparison
        // reports as a mismatch.
        _exit(write(fds[1], &childCrc, 4) == 4 ? 0 : 1);
    }
    // The parent must give up its own write end before reading. Otherwise a child that dies
    // without writing would leave the read waiting for data and not returning 0.
    close(fds[1]);
    uint32_t childCrc = 0;
    EXPECT_EQ(read(fds[0], &childCrc, 4), 4);
    close(fds[0]);
    int status = 0;
    // Collects the child, so it does not stay behind as a zombie. The result is judged by the
    // bytes received and not by the exit status.
    waitpid(child, &status, 0);
    EXPECT_EQ(childCrc, crc);

    // The bowl's height at this sample is about -22, so -900 makes a sharp spike. It is steep
    // enough to change the outlines, which a slight change of height might not do.
    in.ground.At(8, 8) = -900.0f;
    TArray<uint8_t> changed;
    ASSERT_TRUE(BuildBody(in, &changed));
    EXPECT_NE(CrcCompute(0, changed.Ptr(), changed.Count()), crc);
}

TEST(PathBuildMaps, PropSurfacesMeetThroughAPortalOnTheStretchBothShare) {
    // Prop 7's two surfaces: map 1's portal covers y 20 to 80 of x = 100; map 2's covers all of
    // its left side, 0 to 100, beside two trapezoids (its right side bends at y 50).
    PathInput in;
    const uint32_t portal = PATH_POINT_PORTAL | PATH_POINT_OPEN_FIRST | PATH_POINT_OPEN_SECOND;
    AddOutline(&in.build, 1,
               {Corner(0, 0), Corner(100, 0), Corner(100, 20, portal, 5, 2), Corner(100, 80),
                Corner(100, 100), Corner(0, 100)},
               {{50, 50}});
    AddOutline(&in.build, 2,
               {Corner(100, 0), Corner(200, 0), Corner(230, 50), Corner(200, 100),
                Corner(100, 100, portal, 5, 1)},
               {{150, 50}});
    // The list is indexed by path map: entry 0 is the ground, and maps 1 and 2 both belong to prop
    // 7. Counting a prop's surfaces from 0, its surface 1 is path map 2, as the lookup below
    // expects.
    in.build.propList = {0, 7, 7};
    PathPtr path = BuildAndLoad(in);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->staticData->map.Count(), 3u);
    EXPECT_EQ(PathFindPropMap(path.get(), 7, 1), 2u);
    const PathMap& one = path->staticData->map[1];
    const PathMap& two = path->staticData->map[2];
    ASSERT_EQ(one.portalCount, 1u);
    ASSERT_EQ(two.portalCount, 1u);
    // Pairing joins the two entries by address, so a walk can go from one path map's portal
    // straight to the other's.
    EXPECT_EQ(two.portals[0].pair, &one.portals[0]);
    // Map 2 keeps the portal only between y 20 and 80, on as many trapezoids as meet it there.
    float top = -1, bottom = 1000;
    for (uint32_t i = 0; i < two.portals[0].refCount; ++i) {
        top = std::max(top, two.portals[0].refs[i]->yHigh);
        bottom = std::min(bottom, two.portals[0].refs[i]->yLow);
    }
    EXPECT_EQ(top, 80.0f);
    EXPECT_EQ(bottom, 20.0f);
    EXPECT_EQ(two.portals[0].refCount, 2u);
    // The cuts at 20 and 80, together with the bend at 50, give the bands 0-20, 20-50, 50-80 and
    // 80-100. Just the middle two may name a portal, so a walk cannot enter the strip where map 1
    // has a wall.
    for (uint32_t i = 0; i < two.trapezoidCount; ++i) {
        const PathTrapezoid& t = two.trapezoids[i];
        const bool onStretch = t.yLow >= 20.0f && t.yHigh <= 80.0f;
        EXPECT_EQ(t.portalLeft != PATH_NO_PORTAL, onStretch) << t.yLow << ".." << t.yHigh;
    }
    // A walk from map 1 into map 2 passes the portal.
    const PathPoint end = RouteEnd(path.get(), PointAt(50, 50, 1), PointAt(150, 50, 2));
    EXPECT_EQ(end.plane, 2u);
    EXPECT_FLOAT_EQ(end.x, 150.0f);
}

TEST(PathBuildMaps, APortalInsideOnePathMapSplitsIntoOneEntryPerSide) {
    // Map 1: a square with a portal across its middle that opens on one side only, a seed on
    // each side (the flood does not cross segments).
    PathInput in;
    AddOutline(&in.build, 1, {Corner(0, 0), Corner(100, 0), Corner(100, 100), Corner(0, 100)},
               {{25, 50}, {75, 50}});
    // Added after the closed outline as a polyline of its own, still in path map 1. The portal
    // names path map 1 as its other side too, so both of its sides lie in the same map.
    in.build.collisionPoints.push_back(
        {50, 0, 0, 1, PATH_POINT_PORTAL | PATH_POINT_OPEN_FIRST, 3, 1});
    in.build.collisionPoints.push_back({50, 100, 0, 1, PATH_POINT_BREAK, 0, 0});
    in.build.propList = {0, 4};
    PathPtr path = BuildAndLoad(in);
    ASSERT_TRUE(path);
    const PathMap& map = path->staticData->map[1];
    ASSERT_EQ(map.portalCount, 2u);
    // The union of the side bits must contain 4 and nothing above it, and one entry must be
    // exactly 4, with neither opening bit set. Which of the two entries that is stays open.
    EXPECT_EQ(map.portals[0].sides | map.portals[1].sides,
              4u | (map.portals[0].sides & 3) | (map.portals[1].sides & 3));
    EXPECT_TRUE(map.portals[0].sides == 4 || map.portals[1].sides == 4);
    // Each entry holds the trapezoids of its own side.
    EXPECT_GE(map.portals[0].refCount, 1u);
    EXPECT_EQ(map.portals[0].refCount, map.portals[1].refCount);
    // Looks for one trapezoid with exactly these upper corners. The left half spans x 0 to 50 and
    // the right half 50 to 100, so a trapezoid filed under the wrong entry would not match. Exact
    // comparison works because these values are whole numbers.
    auto spans = [](const PathPortal& portal, float x0, float x1) {
        for (uint32_t i = 0; i < portal.refCount; ++i) {
            if (portal.refs[i]->upperLeftX == x0 && portal.refs[i]->upperRightX == x1)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(spans(map.portals[0], 0, 50));
    EXPECT_TRUE(spans(map.portals[1], 50, 100));
}

// Each case starts from the default input, which is valid, and spoils one thing. The log text is
// checked as well as the result, so a build that fails for a different reason does not pass.
TEST(PathBuildMaps, MapInputFailsTheBuildWithALogLine) {
    struct Case {
        const char* name;
        std::function<void(PathInput&)> edit;
        const char16_t* line;
    } cases[] = {
        {"start point out of range",
         [](PathInput& in) {
             in.starts.push_back({200000, -300});
         },
         u"Start point"},
        {"start point off the grid",
         [](PathInput& in) {
             // Well within the coordinate range that seeds accept, but beyond the ground's right
             // edge at 2208.
             in.starts.push_back({5000, -300});
         },
         u"Start point"},
        {"no ground segment",
         [](PathInput& in) {
             // The pointer difference is the sample's index, so the heights fall by 500 from one
             // sample to the next and by 12000 from row to row. Every cell is too steep, and no
             // walkable outline remains.
             for (float& z : in.ground.z)
                 z = float(&z - in.ground.z.data()) * -500.0f;
         },
         u"no pathing segment"},
        {"path maps out of order",
         [](PathInput& in) {
             // Path map 2 directly after the ground leaves out number 1. The triangle and its seed
             // are valid in themselves, so the numbering is what gets refused.
             AddOutline(&in.build, 2, {Corner(0, 0), Corner(10, 0), Corner(10, 10)}, {{6, 3}});
         },
         u"follow those"},
        {"a prop without segments",
         [](PathInput& in) {
             // The same point twice makes a stretch of no length, which adds no segment. Path map
             // 1 then does not come into being, while the prop list still has an entry for it.
             in.build.collisionPoints.push_back({5, 5, 0, 1, 0, 0, 0});
             in.build.collisionPoints.push_back({5, 5, 0, 1, PATH_POINT_BREAK, 0, 0});
             in.build.propList = {0, 3};
         },
         u"pathable props but only 1 pathing maps"},
        {"a path map without seeds",
         [](PathInput& in) {
             AddOutline(&in.build, 1, {Corner(0, 0), Corner(10, 0), Corner(10, 10)}, {});
         },
         u"has no seed point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathInput in;
        c.edit(in);
        CTestLogLines log;
        TArray<uint8_t> body;
        EXPECT_FALSE(BuildBody(in, &body));
        EXPECT_TRUE(LogHas(log.Take(), c.line));
    }
}

TEST(PathBuildMaps, APortalOfATrapezoidPerUnitFailsAt1024) {
    // Map 1's left side is one portal; its right side zigzags every unit, so as many trapezoids
    // meet the portal as the zigzag has corners.
    for (uint32_t corners : {1000u, 1030u}) {
        SCOPED_TRACE(corners);
        PathInput in;
        std::vector<PathCollisionPoint> ring = {
            Corner(0, float(corners), PATH_POINT_PORTAL | PATH_POINT_OPEN_FIRST, 1, 0),
            Corner(0, 0)};
        // The corners alternate between x 10 and 12 at every whole y. Each corner's height cuts
        // the strip, giving one trapezoid per unit, and all of them touch the portal at x = 0.
        for (uint32_t i = 0; i <= corners; ++i)
            ring.push_back(Corner(i % 2 ? 12.0f : 10.0f, float(i)));
        AddOutline(&in.build, 1, ring, {{5, 3}});
        in.build.propList = {0, 1};
        CTestLogLines log;
        TArray<uint8_t> body;
        const bool built = BuildBody(in, &body);
        EXPECT_EQ(built, corners < 1024);
        EXPECT_EQ(LogHas(log.Take(), u"Failure: Portal of"), corners >= 1024);
    }
}

TEST(PathBuildMaps, RoughGroundsBuildAndLoadWithEveryStartPlaced) {
    // Ground rough enough for many small outlines around steep patches, gentle enough that no
    // start point lands on one.
    CRandom random;
    // A fixed seed makes the hundred rounds the same on each run, so a failing round can be
    // repeated by its number.
    random.Seed(7);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        PathInput in;
        in.ground = Ground(30, 30);
        for (float& z : in.ground.z)
            z = -float(random.Range(0, 60));
        in.starts.clear();
        // 30 samples span 2784 units, so starts between 100 and 2700 stay clear of the edges.
        for (int k = 0; k < 3; ++k)
            in.starts.push_back({float(random.Range(100, 2700)), -float(random.Range(100, 2700))});
        PathPtr path = BuildAndLoad(in);
        ASSERT_TRUE(path);
        for (const Vector2& start : in.starts) {
            PathPoint located;
            EXPECT_TRUE(PathLocatePoint(path.get(), PointAt(start.x, start.y), &located));
        }
    }
}

// The in-memory layout of the loaded graphs and the search's workspace are free to change for
// speed, their answers are not: every located trapezoid, moved point and route on built rough
// grounds folds into one digest, taken from the straightforward layout they replaced. Corners and
// side midpoints of every trapezoid put points on shared edges, where ties decide the answer. The
// digest was taken again when the grid line walker came to move its point edge by edge, which
// changes the outlines the flood's shortcuts keep (so the grounds, not the answers' rules).
TEST(PathBuildMaps, AnswersOnBuiltGroundsStayTheSame) {
    uint64_t digest = 1469598103934665603ull;
    // Mixes the word in byte by byte, lowest first, with an exclusive or followed by a
    // multiplication. The result depends on the order of the values, so moving, adding or dropping
    // a fold changes the digest.
    auto fold = [&digest](uint32_t word) {
        for (int i = 0; i < 4; ++i, word >>= 8)
            digest = (digest ^ (word & 0xFF)) * 1099511628211ull;
    };
    auto foldPoint = [&](const PathPoint& p) {
        // The raw bits are folded and not a rounded value, so a difference in the last bit of a
        // coordinate counts as a changed answer.
        fold(std::bit_cast<uint32_t>(p.x));
        fold(std::bit_cast<uint32_t>(p.y));
        fold(p.plane);
        fold(p.extra);
    };
    CRandom random;
    // Grounds, probes and routes all draw from this one generator. An extra or a dropped draw
    // shifts everything after it, and with it the expected digest.
    random.Seed(11);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        PathInput in;
        in.ground = Ground(30, 30);
        // Odd rounds allow height differences up to 90 and even ones up to 60, so rougher ground
        // with more obstacles is covered as well.
        for (float& z : in.ground.z)
            z = -float(random.Range(0, round % 2 ? 90 : 60));
        in.starts = {{1400, -1400}};
        PathPtr path = BuildAndLoad(in);
        ASSERT_TRUE(path);
        const PathMap& map = path->staticData->map[0];
        std::vector<PathPoint> probes;
        for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
            const PathTrapezoid& t = map.trapezoids[i];
            const float midY = 0.5f * (t.yLow + t.yHigh);
            for (Vector2 p :
                 {Vector2{t.upperLeftX, t.yHigh}, Vector2{t.upperRightX, t.yHigh},
                  Vector2{t.lowerLeftX, t.yLow}, Vector2{t.lowerRightX, t.yLow},
                  Vector2{0.5f * (t.upperLeftX + t.lowerLeftX), midY},
                  Vector2{0.5f * (t.upperRightX + t.lowerRightX), midY},
                  Vector2{0.25f * (t.upperLeftX + t.upperRightX + t.lowerLeftX + t.lowerRightX),
                          midY}})
                probes.push_back(PointAt(p.x, p.y));
        }
        // The samples end at 2784, while these points reach from about 10 outside one edge to
        // about 100 beyond the opposite one. The answers for points off the ground thus become
        // part of the digest too.
        for (int k = 0; k < 2000; ++k)
            probes.push_back(PointAt(float(random.Range(0, 2900)) - 10.5f,
                                     -float(random.Range(0, 2900)) + 10.25f));
        for (const PathPoint& p : probes) {
            const PathTrapezoid* t = FindTrapezoid(path.get(), {p.x, p.y, 0, nullptr});
            // A miss is folded as PATH_NO_INDEX, so a point that changes between found and not
            // found alters the digest.
            fold(t ? t->id : PATH_NO_INDEX);
            if (t) {
                // The digest alone would accept a wrong but stable answer. This checks
                // independently that the trapezoid found is within 0.1 unit of the point, as the
                // distance is squared.
                EXPECT_LT(PathTrapezoidDistSq(*t, {p.x, p.y}), 0.01f) << p.x << ", " << p.y;
            }
            PathPoint located;
            fold(PathLocatePoint(path.get(), p, &located));
            foldPoint(located);
        }
        for (int k = 0; k < 300; ++k) {
            const PathPoint& from = probes[random.Range(0, uint32_t(probes.size() - 1))];
            const PathPoint& to = probes[random.Range(0, uint32_t(probes.size() - 1))];
            PathPoint points[64];
            uint32_t count = 0;
            // Every third search is limited to 1500, which is shorter than the ground is wide, so
            // routes stopped by the limit are covered along with complete ones.
            PathFind(path.get(), from, to, k % 3 ? 100000.0f : 1500.0f, 64, &count, points);
            fold(count);
            // The number of expanded nodes is folded as well as the route. A change that finds the
            // same points by a different amount of searching is therefore noticed.
            fold(path->searchExpanded);
            for (uint32_t i = 0; i < count; ++i)
                foldPoint(points[i]);
        }
    }
    EXPECT_EQ(digest, 9707003765171419800ull);
}
