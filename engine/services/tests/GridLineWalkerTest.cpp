// The grid line walker's cell sequences (corners, chords ending on a corner, entering and leaving
// the grid, clipping), the level window helper, and the polygon and centroid helpers.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "engine/services/GridLineWalker.h"
#include "engine/services/tests/GridWalkReference.h"

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

// 4 x 4 cells of one unit over (0, 0)..(4, 4): row 0 is y 3..4.
const RectF s_world = {0, 0, 4, 4};
const uint32_t s_counts[2] = {4, 4};

Cells Walk(GridLineWalker& walker, uint32_t started) {
    Cells cells;
    if (!started)
        return cells;
    do
        cells.emplace_back(walker.CellX(), walker.CellY());
    while (walker.Next());
    return cells;
}

Cells Segment(Vector2 from, Vector2 to, const RectF& world = s_world,
              const uint32_t* counts = s_counts) {
    GridLineWalker walker;
    walker.Init(world, counts);
    return Walk(walker, walker.Start(from, to));
}

}   // namespace

TEST(GridLineWalker, SegmentsVisitTheCellsTheyCrossInOrder) {
    struct Case {
        Vector2 from, to;
        Cells cells;
    };
    const Case cases[] = {
        // Inside one cell: that cell, and the first step ends the walk.
        {{0.2f, 0.2f}, {0.8f, 0.7f}, {{0, 3}}},
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {{0, 3}}},   // no length
        // Through a corner the vertical step comes first.
        {{0.5f, 0.5f}, {1.5f, 1.5f}, {{0, 3}, {0, 2}, {1, 2}}},
        {{3.5f, 3.5f}, {0.5f, 0.5f}, {{3, 0}, {3, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 3}, {0, 3}}},
        // Entering from outside, and leaving the grid.
        {{-1, 0.5f}, {2.5f, 0.5f}, {{0, 3}, {1, 3}, {2, 3}}},
        {{3.5f, 0.5f}, {9, 0.5f}, {{3, 3}}},
        {{1.5f, -3}, {1.5f, 1.5f}, {{1, 3}, {1, 2}}},
        // Missing the grid, or a point outside it.
        {{-1, -1}, {-0.5f, 5}, {}},
        {{5, 5}, {5, 5}, {}},
        {{1, 5}, {1, 4.5f}, {}},   // ends before the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.from.x << ", " << c.from.y << ") to (" << c.to.x
                                        << ", " << c.to.y << ")");
        EXPECT_EQ(Segment(c.from, c.to), c.cells);
    }
}

// Chords that end exactly on a tile corner, on a path map's grid of 96-unit tiles: the walk moves
// its point onto each edge it leaves through and takes the distance off the length left, in single
// precision, so whether it reaches the corner's far tiles depends on those roundings, not on the
// exact geometry. The cells were worked out from those steps in single precision, apart from this
// code. The first chord ends on the corner of tile (14, 21): its first exit leaves 107.33125 of
// the length, the last exit would need 107.33127, so the walk ends in (13, 20) and a protected
// (14, 21) is never seen; adding up fixed steps along the ray instead walks on into (13, 21) and
// (14, 21).
TEST(GridLineWalker, ChordsEndingOnATileCornerStopWhereTheStepsRoundingPutsThem) {
    const RectF world = {-96, 2304 - 96 * 40, -96 + 96 * 40, 2304};
    const uint32_t counts[2] = {40, 40};
    struct Case {
        Vector2 from, to;
        Cells cells;
    };
    const Case cases[] = {
        {{1056, 384}, {1248, 288}, {{12, 20}, {13, 20}}},
        {{866, 417}, {1056, 96}, {{10, 19}, {10, 20}, {10, 21}, {11, 21}, {11, 22}, {12, 22}}},
        {{2185, -1036}, {2304, -768}, {{23, 34}, {24, 34}, {24, 33}, {24, 32}, {25, 32}, {25, 31}}},
        {{2190, 203},
         {1824, 0},
         {{23, 21}, {23, 22}, {22, 22}, {21, 22}, {21, 23}, {20, 23}, {20, 24}, {19, 24}}},
        {{3026, 63}, {2880, 96}, {{32, 23}, {31, 23}}},
        {{1621, -645}, {1632, -864}, {{17, 30}, {17, 31}, {17, 32}, {18, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.from.x << ", " << c.from.y << ") to (" << c.to.x
                                        << ", " << c.to.y << ")");
        EXPECT_EQ(Segment(c.from, c.to, world, counts), c.cells);
    }
}

TEST(GridLineWalker, TheCellRectangleTravelsWithTheCell) {
    GridLineWalker walker;
    walker.Init({-8, 2, 0, 10}, s_counts);   // cells of 2 x 2
    ASSERT_EQ(walker.Start({-7, 9}, {-3, 9}), 1u);
    RectF rect = walker.GetCellRect();
    EXPECT_EQ(rect.x0, -8.0f);
    EXPECT_EQ(rect.y0, 8.0f);
    EXPECT_EQ(rect.x1, -6.0f);
    EXPECT_EQ(rect.y1, 10.0f);
    ASSERT_EQ(walker.Next(), 1u);
    ASSERT_EQ(walker.Next(), 1u);
    rect = walker.GetCellRect();
    EXPECT_EQ(walker.CellX(), 2);
    EXPECT_EQ(rect.x0, -4.0f);
    EXPECT_EQ(rect.x1, -2.0f);
    EXPECT_EQ(rect.y1, 10.0f);
    EXPECT_EQ(walker.Point().x, -4.0f);   // on the edge it came through
}

TEST(GridLineWalker, ClippedRaysCountOnlyTheCellsTheClipTouches) {
    GridLineWalker walker;
    walker.Init(s_world, s_counts);
    // The clip reaches into the third column, so it counts; the ray itself never ends.
    EXPECT_EQ(Walk(walker, walker.StartClipped({0.5f, 0.5f}, {1, 0}, {0, 0, 2.5f, 4})),
              (Cells{{0, 3}, {1, 3}, {2, 3}}));
    // A ray from outside enters the grid inside the clip and walks until it leaves the clip.
    EXPECT_EQ(Walk(walker, walker.StartClipped({1.5f, -3}, {0, 1}, {0, 0, 4, 2})),
              (Cells{{1, 3}, {1, 2}}));
    // A first cell outside the clip ends the walk, even when the clip lies ahead on the ray.
    EXPECT_EQ(walker.StartClipped({1.5f, 9}, {0, -1}, {0, 0, 4, 2}), 0u);
    EXPECT_EQ(walker.StartClipped({3.5f, 3.5f}, {-1, 0}, {0, 0, 2, 4}), 0u);
    // A ray that goes nowhere stays in its cell.
    EXPECT_EQ(Walk(walker, walker.StartClipped({0.5f, 0.5f}, {0, 0}, s_world)), (Cells{{0, 3}}));
    // After a clipped walk a segment walks unclipped again.
    EXPECT_EQ(Walk(walker, walker.Start({3.5f, 3.5f}, {0.5f, 3.5f})).size(), 4u);
}

TEST(GridLineWalker, AgreesWithTheIncrementalVoxelWalkOnRandomSegments) {
    const RectF world = {-100, -50, 60, 110};
    const uint32_t counts[2] = {16, 8};   // cells of 10 x 20
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> x(-99.9f, 59.9f), y(-49.9f, 109.9f);
    for (int i = 0; i < 2000; ++i) {
        Vector2 from = {x(random), y(random)}, to = {x(random), y(random)};
        Cells want;
        GridWalkReference(world, counts, from, to,
                          [&want](int32_t cx, int32_t cy) { want.emplace_back(cx, cy); });
        ASSERT_EQ(Segment(from, to, world, counts), want)
            << "(" << from.x << ", " << from.y << ") to (" << to.x << ", " << to.y << ")";
    }
}

TEST(GridRebaseRect, MovesLevelCellsIntoTheWindowBeforeTheOrigin) {
    struct Case {
        uint32_t rect[4];
        int32_t origin[2];
        uint32_t level;
        uint32_t want[4];
    };
    const Case cases[] = {
        {{5, 6, 9, 10}, {3, 4}, 4, {14, 14, 18, 18}},
        // Level 2: cells of 4 fine cells; the offset inside the coarse cell stays.
        {{21, 8, 23, 12}, {3, 1}, 2, {57, 52, 59, 56}},
        // Before the window: the start becomes 0, the size stays.
        {{5, 6, 9, 10}, {30, 4}, 4, {0, 14, 4, 18}},
    };
    for (const Case& c : cases) {
        uint32_t out[4] = {};
        GridRebaseRect(c.rect, c.origin, c.level, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>(c.want, c.want + 4))
            << "level " << c.level;
    }
}

TEST(MathPointInPolygon2d, HalfOpenInHeightAndTruncatedAcrossEdges) {
    const Vector2 square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        Vector2 point;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, true},      {{15, 5}, false},
        {{-1, 5}, false},    {{5, 0}, true},   // the lower edge's height belongs to the polygon
        {{5, 10}, false},                      // the upper one does not
        {{9.5f, 5}, true},                     // a cross value of 5
        {{9.95f, 5}, false},   // a cross value of 0.5 truncates to 0: on the edge, not inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathPointInPolygon2d(c.point, square, 4), c.inside)
            << c.point.x << ", " << c.point.y;
    }
}

TEST(MathCentroidRadius2d, MeanAndFarthestSquaredDistance) {
    const Vector2 points[4] = {{0, 0}, {4, 0}, {4, 2}, {0, 2}};
    Vector2 centre = {};
    float radiusSquared = -1;
    MathCentroidRadius2d(points, 4, &centre, &radiusSquared);
    EXPECT_EQ(centre.x, 2.0f);
    EXPECT_EQ(centre.y, 1.0f);
    EXPECT_EQ(radiusSquared, 5.0f);
    const Vector2 same[2] = {{3, -7}, {3, -7}};
    MathCentroidRadius2d(same, 2, &centre, &radiusSquared);
    EXPECT_EQ(centre.x, 3.0f);
    EXPECT_EQ(radiusSquared, 0.0f);
}
