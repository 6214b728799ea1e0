// The obstacle grid: round obstacles kept beside the path maps in 1024-unit cells over the map
// rectangle, built in the bloat, stored as the Bloated chunk's record 13, and asked whether a
// point is covered and where a moving circle first touches an obstacle.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "engine/map/path/PathInt.h"
#include "engine/services/GridLineWalker.h"

// Sorts obstacles into one flat record array by grid cell, in a counting pass and a filling pass,
// so a cell needs just a first index and a count. Writing and reading keep that layout. Both
// queries turn a position into a cell and test that cell's run of records; they find an obstacle
// centred in a neighbouring cell because an obstacle is copied into the cells its padded square
// touches. Columns count from the rectangle's x0, rows from its y1 downward.
static constexpr float PATH_OBSTACLE_CELL = 1024.0f;
// Obstacles are assigned to every cell within this distance of their circle.
static constexpr float PATH_OBSTACLE_PAD = 100.0f;
// The stored widths: u8 records per cell, u16 record indices and grid sizes.
static constexpr uint32_t PATH_OBSTACLE_CELL_LIMIT = 255;
static constexpr uint32_t PATH_OBSTACLE_LIMIT = 65535;
static constexpr uint32_t PATH_OBSTACLE_CELL_BYTES = 3;
static constexpr uint32_t PATH_OBSTACLE_BYTES = 12;

struct PathObstacleSpan {
    uint32_t column0, column1, row0, row1;   // half-open
};

// The cells a placement's padded square covers; false when it covers none.
static bool PathObstacleGetSpan(const RectF& mapRect, const PathObstacleSource& source,
                                PathObstacleSpan* span) {
    // With radius 200 the reach is 300: a centre 1000 from x0 spans 700 to 1300, so floor(0.68)
    // and ceil(1.27) give columns 0 and 1.
    float reach = source.radius + PATH_OBSTACLE_PAD;
    // Clipping to the map keeps the offsets below from going negative, which an unsigned cell
    // number could not hold.
    RectF rect = {std::max(source.center.x - reach, mapRect.x0),
                  std::max(source.center.y - reach, mapRect.y0),
                  std::min(source.center.x + reach, mapRect.x1),
                  std::min(source.center.y + reach, mapRect.y1)};
    // A placement wholly outside the map clips to an inverted square: it covers nothing.
    if (!MathRectIsValid(rect) || (rect.x1 - rect.x0) * (rect.y1 - rect.y0) == 0.0f)
        return false;
    span->column0 = MathFloorToUnsigned((rect.x0 - mapRect.x0) / PATH_OBSTACLE_CELL);
    span->column1 = MathCeilToUnsigned((rect.x1 - mapRect.x0) / PATH_OBSTACLE_CELL);
    // Rows run downward, so the square's upper edge gives the first row and its lower edge the end
    // row.
    span->row0 = MathFloorToUnsigned((mapRect.y1 - rect.y1) / PATH_OBSTACLE_CELL);
    span->row1 = MathCeilToUnsigned((mapRect.y1 - rect.y0) / PATH_OBSTACLE_CELL);
    return true;
}

bool PathObstacleBuild(const RectF& mapRect, const PathObstacleSource* sources, uint32_t count,
                       PathObstacleGrid* grid) {
    ASSERT_TEXT(MathRectIsValid(mapRect), "MathRectIsValid(rect)");
    float width = (mapRect.x1 - mapRect.x0) / PATH_OBSTACLE_CELL;
    float height = (mapRect.y1 - mapRect.y0) / PATH_OBSTACLE_CELL;
    // The test is negated so that a NaN size fails too, and it comes before the conversion to
    // unsigned.
    if (!(width <= float(PATH_OBSTACLE_LIMIT) && height <= float(PATH_OBSTACLE_LIMIT))) {
        LogMsg(2, "Obstacle grid of %g x %g cells is too large", width, height);
        return false;
    }
    grid->columns = MathCeilToUnsigned(width);
    grid->rows = MathCeilToUnsigned(height);
    // At the limit 65535 * 65535 is 4294836225, which still fits 32 bits.
    uint32_t cellCount = grid->columns * grid->rows;
    grid->cells.SetCount(cellCount);
    for (PathObstacleCell& cell : grid->cells)
        cell = {};
    // A false return further down leaves counts in the cells but no records, so the grid must not
    // be queried then.
    grid->obstacles.SetCount(0);

    // The cells' records lie in cell order and, inside a cell, in placement order: count each
    // cell's records first, then place them.
    TArray<PathObstacleSpan> spans;
    spans.SetCount(count);
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PathObstacleSource& source = sources[i];
        PathObstacleSpan& span = spans[i];
        // A skipped placement keeps this empty span, over which the placing pass loops zero times.
        span = {};
        if (source.radius == 0.0f)
            continue;
        if (!(source.radius > 0.0f) || !std::isfinite(source.radius) ||
            !std::isfinite(source.center.x) || !std::isfinite(source.center.y)) {
            LogMsg(2, "Zone placement at (%g, %g) with radius %g skipped", source.center.x,
                   source.center.y, source.radius);
            continue;
        }
        if (!PathObstacleGetSpan(mapRect, source, &span))
            continue;
        for (uint32_t row = span.row0; row < span.row1; ++row) {
            for (uint32_t column = span.column0; column < span.column1; ++column) {
                PathObstacleCell& cell = grid->cells[row * grid->columns + column];
                if (++cell.count > PATH_OBSTACLE_CELL_LIMIT) {
                    LogMsg(2, "Obstacle cell (%u, %u) holds more than %u obstacles", column, row,
                           PATH_OBSTACLE_CELL_LIMIT);
                    return false;
                }
                // The total is of records, not placements: an obstacle lying in four cells adds
                // four.
                if (++total > PATH_OBSTACLE_LIMIT) {
                    LogMsg(2, "Obstacle grid holds more than %u obstacles", PATH_OBSTACLE_LIMIT);
                    return false;
                }
            }
        }
    }
    uint32_t next = 0;
    for (PathObstacleCell& cell : grid->cells) {
        // Counts of 2, 0 and 3 give first indices 0, 2 and 2, and next ends at 5, the total.
        cell.first = next;
        next += cell.count;
        cell.count = 0;   // counts again as the records are placed
    }
    grid->obstacles.SetCount(total);
    for (uint32_t i = 0; i < count; ++i) {
        const PathObstacleSpan& span = spans[i];
        for (uint32_t row = span.row0; row < span.row1; ++row) {
            for (uint32_t column = span.column0; column < span.column1; ++column) {
                PathObstacleCell& cell = grid->cells[row * grid->columns + column];
                grid->obstacles[cell.first + cell.count++] = {
                    sources[i].center.x, sources[i].center.y, sources[i].radius};
            }
        }
    }
    return true;
}

// Narrowing to the stored widths loses nothing in a grid from PathObstacleBuild, which enforces
// the limits. A grid of 4 cells and 5 records takes 6 + 12 + 60 = 78 bytes.
void PathObstacleWrite(const PathObstacleGrid& grid, TArray<uint8_t>* body) {
    BytesPutLe16(body->Grow(2), grid.columns);
    BytesPutLe16(body->Grow(2), grid.rows);
    BytesPutLe16(body->Grow(2), grid.obstacles.Count());
    for (const PathObstacleCell& cell : grid.cells) {
        uint8_t* p = body->Grow(PATH_OBSTACLE_CELL_BYTES);
        p[0] = uint8_t(cell.count);
        BytesPutLe16(p + 1, cell.first);
    }
    for (const PathObstacle& obstacle : grid.obstacles) {
        uint8_t* p = body->Grow(PATH_OBSTACLE_BYTES);
        BytesPutLeF32(p, obstacle.x);
        BytesPutLeF32(p + 4, obstacle.y);
        BytesPutLeF32(p + 8, obstacle.radius);
    }
}

// The cursor moves on success alone; after false the grid may be partly filled and is not to be
// used.
bool PathObstacleRead(const uint8_t** cursor, const uint8_t* end, PathObstacleGrid* grid) {
    const uint8_t* p = *cursor;
    if (end - p < 6)
        return false;
    grid->columns = BytesGetLe16(p);
    grid->rows = BytesGetLe16(p + 2);
    uint32_t count = BytesGetLe16(p + 4);
    p += 6;
    uint64_t cellCount = uint64_t(grid->columns) * grid->rows;
    // One check covers cells and records together, so the loops below read without testing the end
    // again. It is done in 64 bits because 65535 * 65535 * 3 would wrap in 32.
    if (uint64_t(end - p) < cellCount * PATH_OBSTACLE_CELL_BYTES + count * PATH_OBSTACLE_BYTES)
        return false;
    grid->cells.SetCount(uint32_t(cellCount));
    for (PathObstacleCell& cell : grid->cells) {
        cell.count = p[0];
        cell.first = BytesGetLe16(p + 1);
        p += PATH_OBSTACLE_CELL_BYTES;
        if (cell.first + cell.count > count)
            return false;   // the queries index the records by these
    }
    grid->obstacles.SetCount(count);
    for (PathObstacle& obstacle : grid->obstacles) {
        obstacle = {BytesGetLeF32(p), BytesGetLeF32(p + 4), BytesGetLeF32(p + 8)};
        p += PATH_OBSTACLE_BYTES;
    }
    *cursor = p;
    return true;
}

// mapRect has to be the rectangle the grid was built over, as it turns the point into a cell.
// Points on the map's edge count as uncovered.
bool PathObstacleCovers(const PathObstacleGrid& grid, const RectF& mapRect, const Vector2& point) {
    if (!(point.x > mapRect.x0 && point.x < mapRect.x1 && point.y > mapRect.y0 &&
          point.y < mapRect.y1))
        return false;
    uint32_t column = MathFloorToUnsigned((point.x - mapRect.x0) / PATH_OBSTACLE_CELL);
    uint32_t row = MathFloorToUnsigned((mapRect.y1 - point.y) / PATH_OBSTACLE_CELL);
    if (column >= grid.columns || row >= grid.rows)
        return false;
    const PathObstacleCell& cell = grid.cells[row * grid.columns + column];
    for (uint32_t i = 0; i < cell.count; ++i) {
        const PathObstacle& obstacle = grid.obstacles[cell.first + i];
        float dx = point.x - obstacle.x;
        float dy = point.y - obstacle.y;
        // A point exactly on the circle is not covered: at distance 50 from a radius of 50, 2500 >
        // 2500 fails.
        if (obstacle.radius * obstacle.radius > dx * dx + dy * dy)
            return true;
    }
    return false;
}

// Returns the contact as a multiple of direction, which need not have unit length; the result can
// exceed 1, and INFINITY means no contact. The walk follows the circle's centre, so an obstacle
// beside the path is found through the build's padding, which reaches 100 units: enough for a
// moving radius up to 100.
float PathSweepObstacles(PathState* path, const RectF& mapRect, const PathPoint& start,
                         const Vector2& direction, float radius, const RectF& clip,
                         Vector3* obstacleCenter, float* obstacleRadius) {
    *obstacleCenter = {INFINITY, INFINITY, 0.0f};
    *obstacleRadius = 0.0f;
    if (direction.x == 0.0f && direction.y == 0.0f)
        return INFINITY;
    const PathObstacleGrid& grid = path->staticData->obstacles;
    if (!grid.cells.Count())
        return INFINITY;
    GridLineWalker walker;
    const uint32_t counts[2] = {grid.columns, grid.rows};
    walker.Init(mapRect, counts);
    if (!walker.StartClipped({start.x, start.y}, direction, clip))
        return INFINITY;
    float a = direction.x * direction.x + direction.y * direction.y;
    float best = INFINITY;
    do {
        const PathObstacleCell& cell =
            grid.cells[uint32_t(walker.CellY()) * grid.columns + uint32_t(walker.CellX())];
        for (uint32_t i = 0; i < cell.count; ++i) {
            const PathObstacle& obstacle = grid.obstacles[cell.first + i];
            Vector2 v = {start.x - obstacle.x, start.y - obstacle.y};
            float b = v.x * direction.x + v.y * direction.y;
            if (b >= 0.0f)
                continue;   // not approaching
            float s = (radius + obstacle.radius) * (radius + obstacle.radius);
            float distSq = v.x * v.x + v.y * v.y;
            if (s > distSq) {
                *obstacleCenter = {obstacle.x, obstacle.y, 0.0f};
                *obstacleRadius = obstacle.radius;
                return 0.0f;
            }
            float q = distSq - s;
            if (!(q >= 0.0f))
                continue;   // a stored radius that is no number touches nothing
            // Solves a*t^2 + 2*b*t + q = 0 for its smaller root. From (0,0) along (100,0) with
            // radius 10, against radius 10 at (50,0): a = 10000, b = -5000, q = 2100, disc =
            // 4000000, t = 0.3, so the centre stops at x = 30.
            float disc = b * b - a * q;
            float t = INFINITY;
            // A zero discriminant is a graze and does not count as contact.
            if (disc > 0.0f) {
                t = (-b - std::sqrt(disc)) / a;
                if (t < 0.0f)
                    t = INFINITY;
            }
            if (t < best) {
                best = t;
                *obstacleCenter = {obstacle.x, obstacle.y, 0.0f};
                *obstacleRadius = obstacle.radius;
            }
        }
        if (best != INFINITY)
            return best;
    } while (walker.Next());
    return best;
}
