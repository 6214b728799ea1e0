/*
 * Checks the grid of circular obstacles laid over a map rectangle: how circles are sorted into
 * cells, stored as bytes, tested against a point and met by a moving circle. Tests that need a
 * path object build the grid into its static data through one helper, then query that grid or the
 * path itself. The build tests also capture the log, since refused input shows up there as well as
 * in the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/Testing.h"
#include "engine/map/path/PathInt.h"

namespace path_obstacle_test {

namespace {

const RectF kRect = {0, 0, 4096, 4096};   // 4 x 4 cells; row 0 at y 3072..4096

// The records of the cell at (column, row).
std::vector<PathObstacle> CellRecords(const PathObstacleGrid& grid, uint32_t column, uint32_t row) {
    // Cells are stored row by row, and each names its records as a run of count entries starting
    // at first in one shared array.
    const PathObstacleCell& cell = grid.cells[row * grid.columns + column];
    return {grid.obstacles.Ptr() + cell.first, grid.obstacles.Ptr() + cell.first + cell.count};
}

struct PathDeleter {
    void operator()(PathState* path) const { PathDestroy(path); }
};
using PathPtr = std::unique_ptr<PathState, PathDeleter>;

PathPtr PathWith(const std::vector<PathObstacleSource>& sources, const RectF& rect = kRect) {
    const uint32_t words[4] = {};
    PathPtr path(PathCreate(words, 0, nullptr));
    // An EXPECT, because the ASSERT macros return void and cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(PathObstacleBuild(rect, sources.data(), uint32_t(sources.size()),
                                  &path->staticData->obstacles));
    return path;
}

}   // namespace

TEST(PathObstacle, PlacesEachObstacleInEveryCellItsPaddedSquareTouches) {
    // Must exist before the grid is built, so that the build's log lines are captured.
    CTestLogLines log;
    const std::vector<PathObstacleSource> sources = {
        {{1044, 3500}, 50},   // 20 right of the border of columns 0 and 1, in row 0
        {{2500, 2500}, 0},    // no radius: nothing
        {{9000, 9000}, 10},   // outside the map: nothing
        {{500, 500}, -5},     // refused with a log line
        {{4000, 100}, 30},    // in the bottom right corner cell only
    };
    PathPtr path = PathWith(sources);
    const PathObstacleGrid& grid = path->staticData->obstacles;
    EXPECT_EQ(grid.columns, 4u);
    EXPECT_EQ(grid.rows, 4u);
    // Three records from two placed obstacles: the first spans x 994 to 1094, across the border at
    // 1024, so it is recorded in two cells.
    ASSERT_EQ(grid.obstacles.Count(), 3u);
    for (uint32_t column : {0u, 1u}) {
        auto records = CellRecords(grid, column, 0);
        ASSERT_EQ(records.size(), 1u) << column;
        EXPECT_EQ(records[0].x, 1044.0f);
        EXPECT_EQ(records[0].radius, 50.0f);
    }
    EXPECT_EQ(CellRecords(grid, 3, 3).size(), 1u);
    EXPECT_EQ(CellRecords(grid, 2, 0).size(), 0u);
    auto lines = log.Take();
    // Only the negative radius logs; the zero radius and the obstacle outside the map are dropped
    // silently.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"(500, 500) with radius -5 skipped"), std::u16string::npos);

    // The stored form reads back the same records.
    TArray<uint8_t> body;
    PathObstacleWrite(grid, &body);
    // 6 + 48 + 36 = 90 bytes for 16 cells and 3 records.
    EXPECT_EQ(body.Count(), 6u + 16u * 3u + 3u * 12u);
    PathObstacleGrid read;
    const uint8_t* cursor = body.Ptr();
    ASSERT_TRUE(PathObstacleRead(&cursor, body.Term(), &read));
    EXPECT_EQ(cursor, body.Term());
    ASSERT_EQ(read.cells.Count(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(read.cells[i].count, grid.cells[i].count);
        EXPECT_EQ(read.cells[i].first, grid.cells[i].first);
    }
    // Records follow cell order, so index 2 belongs to the last cell, the bottom right corner.
    EXPECT_EQ(read.obstacles[2].y, 100.0f);
}

TEST(PathObstacle, BuildFailsWhenTheStoredWidthsCannotHoldTheGrid) {
    CTestLogLines log;
    std::vector<PathObstacleSource> crowded(256, PathObstacleSource{{500, 500}, 10});
    PathObstacleGrid grid;
    EXPECT_FALSE(PathObstacleBuild(kRect, crowded.data(), 256, &grid));
    // One fewer fits: 255 is the most a cell holds, and identical obstacles each count.
    crowded.pop_back();
    EXPECT_TRUE(PathObstacleBuild(kRect, crowded.data(), 255, &grid));

    // 255 records in each of 300 cells: over 65,535 in all.
    const RectF wide = {0, 0, 20 * 1024, 15 * 1024};
    // Radius 1 at a cell's centre stays in that cell, so no cell passes 255 and only the total,
    // 300 * 255 = 76,500, is too large.
    std::vector<PathObstacleSource> many;
    for (uint32_t cell = 0; cell < 300; ++cell) {
        for (uint32_t i = 0; i < 255; ++i)
            many.push_back({{(cell % 20) * 1024.0f + 512, (cell / 20) * 1024.0f + 512}, 1});
    }
    EXPECT_FALSE(PathObstacleBuild(wide, many.data(), uint32_t(many.size()), &grid));
    auto lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(u"more than 255"), std::u16string::npos);
    EXPECT_NE(lines[1].find(u"more than 65535"), std::u16string::npos);
}

TEST(PathObstacle, PointIsCoveredOnlyStrictlyInsideACircle) {
    PathPtr path = PathWith({{{1000, 1000}, 50}, {{0, 2000}, 300}});
    const PathObstacleGrid& grid = path->staticData->obstacles;
    struct Case {
        Vector2 point;
        bool covered;
    };
    // The second circle is centred on the map's left border: its own centre is not covered, while
    // one unit inside is.
    for (const Case& c : {Case{{1000, 1000}, true}, Case{{1049, 1000}, true},
                          Case{{1050, 1000}, false},                           // on the circle
                          Case{{1000, 1060}, false}, Case{{0, 2000}, false},   // on the border
                          Case{{1, 2000}, true}, Case{{-1, 2000}, false}}) {
        EXPECT_EQ(PathObstacleCovers(grid, kRect, c.point), c.covered)
            << c.point.x << "," << c.point.y;
    }
}

TEST(PathSweepObstacles, FindsTheFirstContactAlongTheRay) {
    PathPtr path = PathWith({{{2000, 2000}, 100}});
    struct Case {
        Vector2 start, direction;
        float radius;
        float want;   // NAN: none
    };
    // Contact comes when the centres are 100 + 10 = 110 apart. Passing 100 to the side, that is
    // sqrt(12100 - 10000), about 45.8, before the centre, so t is about 454.2.
    const Case cases[] = {
        {{1950, 2000}, {1, 0}, 10, 0},     // starts inside, moving in
        {{2050, 2000}, {1, 0}, 10, NAN},   // starts inside, moving out: free to leave
        {{2000, 2300}, {0, 1}, 10, NAN},   // moving away
        {{1500, 2000}, {1, 0}, 10, 390},   // head on: 500 - (100 + 10)
        {{1500, 2000}, {2, 0}, 10, 195},   // in units of the direction
        {{1500, 2100}, {1, 0}, 10, 500 - std::sqrt(110.0f * 110 - 100 * 100)},
        {{1500, 2111}, {1, 0}, 10, NAN},   // passes farther than 110
        {{1500, 2000}, {0, 0}, 10, NAN},   // no direction
    };
    const RectF clip = kRect;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << " dir " << c.direction.x
                                        << "," << c.direction.y);
        Vector3 center;
        float radius;
        const PathPoint start = {c.start.x, c.start.y, 0, 0};
        float t = PathSweepObstacles(path.get(), kRect, start, c.direction, c.radius, clip, &center,
                                     &radius);
        // NaN never compares equal, even to itself, so the marker needs isnan. A miss must still
        // write the outputs: an infinite centre and radius 0.
        if (std::isnan(c.want)) {
            EXPECT_EQ(t, INFINITY);
            EXPECT_EQ(center.x, INFINITY);
            EXPECT_EQ(center.y, INFINITY);
            EXPECT_EQ(radius, 0.0f);
        } else {
            EXPECT_NEAR(t, c.want, 0.01f);
            EXPECT_EQ(center.x, 2000.0f);
            // The obstacle's own radius is reported, not the 110 used for contact.
            EXPECT_EQ(radius, 100.0f);
        }
    }
}

}   // namespace path_obstacle_test
