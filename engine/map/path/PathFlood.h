// engine/map/path/PathFlood.h: the ground's walkable outline, traced from the terrain heights: the
// tile grid of classified triangles, the flood from the start points, the trace of the reached
// region's boundary into loops and their simplification. Shared by the path module's sources
// and its tests only; the build runs it once per bloat on the game thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/BTree.h"
#include "base/rtl/Hash.h"
#include "engine/map/path/PathInt.h"

constexpr float PATH_FLOOD_TILE = 96.0f;

// Flags of a triangle cell; a vertex carries its triangle's, and the loop terminator LOOP_END.
enum : uint32_t {
    PATH_FLOOD_BLOCKED = 0x01,
    PATH_FLOOD_STEEP = 0x02,
    PATH_FLOOD_REACHED = 0x04,
    PATH_FLOOD_PROTECTED = 0x10,
    PATH_FLOOD_NEAR_PROTECTED = 0x20,
    PATH_FLOOD_LOOP_END = 0x40,
};

struct PathFloodCell {
    float angle;   // slope, radians
    uint32_t flags;
};

namespace IPath {
// One unit step of the lattice along a reached triangle's side whose far side is unreached,
// walkable ground on its right when y is drawn downward. Kinds: 0 top of triangle 0, 1 bottom of
// triangle 1, 2 left of triangle 0, 3 right of triangle 1, 4 and 5 the diagonal as triangle 1's
// and triangle 0's side.
struct TraceEdge {
    uint32_t start[2];   // lattice X, Y
    uint32_t end[2];
    uint32_t kind;
    uint32_t triangle;   // grid triangle number: row * 2 * columns + 2 * column + (0 or 1)
    THashLink link;

    uint32_t Hash() const { return ((start[1] + end[1]) << 8) ^ (start[0] + end[0]); }
    // The hash folds the row into the column sum's upper bits, so on grids wider than 127 tiles
    // distinct edges share it: only all four coordinates name an edge.
    bool operator==(const TraceEdge& other) const {
        return start[0] == other.start[0] && start[1] == other.start[1] && end[0] == other.end[0] &&
               end[1] == other.end[1];
    }
};
}   // namespace IPath

struct PathFloodLatticePoint {
    uint32_t x, y, flags;
};

struct PathFloodVertex {
    float x, y;
    uint32_t flags;
};

struct PathFlood {
    PathFlood();
    ~PathFlood();
    PathFlood(const PathFlood&) = delete;
    PathFlood& operator=(const PathFlood&) = delete;

    // Angle limits: steep above limits[0], blocked above limits[1], steep entered within
    // limits[2] of its neighbour's slope.
    float limits[3] = {};
    uint32_t columns = 0;   // the terrain's sample columns + 2
    uint32_t rows = 0;
    float x0 = 0.0f;   // lattice (0, 0) in the world
    float y1 = 0.0f;
    TArray<PathFloodCell> grid{65536};
    THashTable<IPath::TraceEdge, IPath::TraceEdge> edgeTable;
    TArray<PathFloodLatticePoint> loop{65536};
    TArray<PathFloodVertex> vertices{65536};   // loops, each closed and ended by a terminator
    TArray<PathFloodVertex> scratch{65536};
    int32_t offsets[6][6] = {};   // neighbour triangles of an edge's triangle, by kind
    CBlockPool pool;

    RectF Rect() const;
    PathFloodCell& Cell(uint32_t triangle) { return grid[triangle]; }
};

// Appends the ground's outline segments (map 0, no portal) to segments, shuffled with the rest of
// the array. False, with a log line, when a start point lies outside the tile grid or the grid
// outside the range its arithmetic holds.
[[nodiscard]] bool PathFloodTerrain(uint32_t mapType, const uint32_t dims[2], const float* heights,
                                    const Vector2& origin, uint32_t groundFlag, uint32_t startCount,
                                    const Vector2* startPoints, uint32_t portalPointCount,
                                    const Vector2* portalPoints, TArray<PathSegment>* segments);

// The steps of PathFloodTerrain, for its tests. Layout sets the angle limits and the grid's place
// and size; Init also classifies the grid and protects and blocks its tiles.
void PathFloodLayout(PathFlood* flood, uint32_t mapType, const uint32_t dims[2],
                     const Vector2& origin);
void PathFloodInit(PathFlood* flood, uint32_t mapType, const uint32_t dims[2], const float* heights,
                   const Vector2& origin, uint32_t groundFlag, uint32_t startCount,
                   const Vector2* startPoints, uint32_t portalPointCount,
                   const Vector2* portalPoints);
// False when the point lies outside the grid.
[[nodiscard]] bool PathFloodTileOfPoint(const PathFlood& flood, const Vector2& point,
                                        uint32_t* triangle);
// Floods from the triangle unless it is blocked, then fills the edge table from every triangle
// reached so far, by this flood or an earlier one.
void PathFloodFill(PathFlood* flood, uint32_t startTriangle);
// Takes the loop that starts with the table's first edge out of the table into flood->loop.
void PathFloodTraceLoop(PathFlood* flood);
void PathFloodTrace(PathFlood* flood);
// Simplifies the closed loop in place; its new count, 0 when too little of it remains.
uint32_t PathFloodSimplify(PathFlood* flood, PathFloodVertex* v, uint32_t n);
// Segments of the loops of flood->vertices from index first on.
void PathFloodLoopSegments(const PathFlood& flood, uint32_t first, TArray<PathSegment>* segments);
void PathFloodShuffle(TArray<PathSegment>* segments);
