// engine/map/path/PathInt.h: the path maps' records as loaded, the path object and the obstacle
// grid, shared by the path module's sources and its tests only.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/rtl/Array.h"
#include "base/rtl/BTree.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Hash.h"
#include "base/rtl/IdCache.h"
#include "base/rtl/Math.h"
#include "base/rtl/PriQueue.h"
#include "engine/map/path/Path.h"
#include "engine/map/services/MsProgress.h"

enum : uint32_t {
    PATH_SIGNATURE = 0xEEFE704C,
    PATH_VERSION = 12,
    PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF,
    PATH_NO_INDEX = 0xFFFFFFFF,
    PATH_NO_PORTAL = 0xFFFF,
    // Stored node references share one index space.
    FIRST_X_NODE_INDEX = 0,
    FIRST_Y_NODE_INDEX = 0x40000000,
    FIRST_SINK_NODE_INDEX = 0x80000000,
};

enum : uint32_t { X_NODE = 0, Y_NODE = 1, SINK_NODE = 2 };
enum : uint32_t { EDGES = 4, EDGE_NONE = 4 };

// Records of the Bloated chunk.
enum : uint32_t {
    PATH_RECORD_MAP_COUNTS = 0,
    PATH_RECORD_VERTICES = 1,
    PATH_RECORD_TRAPEZOIDS = 2,
    PATH_RECORD_ROOT = 3,
    PATH_RECORD_X_NODES = 4,
    PATH_RECORD_Y_NODES = 5,
    PATH_RECORD_SINK_NODES = 6,
    PATH_RECORD_START_POINTS = 7,
    PATH_RECORD_MAPS = 8,
    PATH_RECORD_PORTALS = 9,
    PATH_RECORD_TRAPEZOID_REFS = 10,
    PATH_RECORD_SEED_POINTS = 11,
    PATH_RECORD_PROPS = 12,
    PATH_RECORD_OBSTACLES = 13,
    PATH_RECORD_CHECKSUM = 14,
    PATH_RECORD_END = 255,
};

// Upper means the larger y; left x <= right x on each edge.
struct PathTrapezoid {
    uint32_t id;   // over all path maps of the path object, in load order
    PathTrapezoid* above[2];
    PathTrapezoid* below[2];
    uint16_t portalLeft;
    uint16_t portalRight;
    float yHigh;
    float yLow;
    float upperLeftX;
    float upperRightX;
    float lowerLeftX;
    float lowerRightX;
};

struct PathPortal {
    uint16_t map;
    uint16_t otherMap;
    uint8_t sides;       // 4: closed to the search
    PathPortal* pair;    // null while the far side is not loaded
    uint32_t refCount;   // trapezoids of the owning map touching this portal
    PathTrapezoid** refs;
};

struct PathNodeBase {
    uint32_t type;
    uint32_t id;   // from 1, over all path maps
};

struct PathXNode : PathNodeBase {
    Vector2 origin;
    Vector2 direction;
    PathNodeBase* first;    // right of the directed segment
    PathNodeBase* second;   // left of it
};

struct PathYNode : PathNodeBase {
    Vector2 vertex;
    PathNodeBase* above;
    PathNodeBase* below;
};

struct PathSinkNode : PathNodeBase {
    PathTrapezoid* trapezoid;
};

// The packed point-location graph: 32-bit words, an X node as origin, direction (float bits),
// first and second; a Y node as vertex, above and below. A reference names an X or Y node by its
// first word, or a sink by its trapezoid's index, so the walk never reads a sink record.
enum : uint32_t {
    PATH_LOCATE_X = 0,
    PATH_LOCATE_Y = 0x40000000,
    PATH_LOCATE_SINK = 0x80000000,
    PATH_LOCATE_KIND = 0xC0000000,
    PATH_LOCATE_NONE = 0xFFFFFFFF,
    PATH_LOCATE_X_WORDS = 6,
    PATH_LOCATE_Y_WORDS = 4,
};

struct PathMap {
    uint32_t propIndex = PATH_NO_INDEX;
    uint32_t propLayer = PATH_NO_INDEX;
    std::unique_ptr<uint8_t[]> block;   // every table below
    uint32_t seedCount = 0;
    Vector2* seeds = nullptr;
    uint32_t trapezoidCount = 0;
    PathTrapezoid* trapezoids = nullptr;
    uint32_t sinkNodeCount = 0;
    PathSinkNode* sinkNodes = nullptr;
    uint32_t xNodeCount = 0;
    PathXNode* xNodes = nullptr;
    uint32_t yNodeCount = 0;
    PathYNode* yNodes = nullptr;
    uint32_t refCount = 0;
    PathTrapezoid** refs = nullptr;
    uint32_t portalCount = 0;
    PathPortal* portals = nullptr;
    PathNodeBase* root = nullptr;
    // The graph from root again, packed for point location: see PathLocateLayout.
    TArray<uint32_t> locate;
    uint32_t locateRoot = PATH_LOCATE_NONE;
    // Where the walk starts for a point in each cell of a grid over the trapezoids (rows upward,
    // columns rightward): a reference into `locate`, whose words after the graph's are the
    // cells' own nodes; see PathLocateGridBuild. No columns, no grid.
    TArray<uint32_t> locateGrid;
    float gridX = 0.0f, gridY = 0.0f, gridScaleX = 0.0f, gridScaleY = 0.0f;
    uint32_t gridColumns = 0, gridRows = 0;
    uint32_t gridSkip = 0;      // the most steps a walk from a cell's start leaves out
    TArray<Vector2> vertices;   // only while the map's records are read
};

// Stored form: u8 count and u16 first record per cell.
struct PathObstacleCell {
    uint32_t count;
    uint32_t first;
};

struct PathObstacle {
    float x;
    float y;
    float radius;
};

// Cells of 1024 units over the map rectangle; row 0 at its top edge (largest y).
struct PathObstacleGrid {
    uint32_t columns = 0;
    uint32_t rows = 0;
    TArray<PathObstacleCell> cells;
    TArray<PathObstacle> obstacles;
};

struct PathPropEntry {
    uint32_t key;   // propLayer | propIndex << 16
    THashLink link;
    uint32_t map;
    uint32_t Hash() const { return key; }
    bool operator==(const PathPropEntry& other) const { return key == other.key; }
};

struct PathStaticData : CRefObject {
    uint32_t guid[4] = {};
    TArray<PathMap> map;
    PathObstacleGrid obstacles;
    TArray<std::unique_ptr<PathPropEntry>> propEntries;
    THashTable<PathPropEntry, PathPropEntry> propHash{HASH_LINK_OFFSET(PathPropEntry, link), 8};
    TArray<Vector2> startPoints;
    uint32_t totalTrapezoidCount = 0;
    uint32_t checksumMismatch = 0;
};

// A point of the search and the walk: the path map and the trapezoid it lies in (null: none).
struct PathRecord {
    float x;
    float y;
    uint32_t map;
    PathTrapezoid* trapezoid;
};

namespace IPath {
// One per trapezoid the search reaches; from the path object's pool.
struct PathNode {
    uint32_t closed;
    float g;              // route length from the start to point
    float f;              // g + heuristic: the open list's key
    uint32_t openIndex;   // heap position while on the open list
    PathRecord point;     // where the route enters the trapezoid
    PathNode* parent;     // after a successful search: the next node toward the goal
};
}   // namespace IPath

// The search's open list, smallest f first: a binary heap that holds each key beside its node, so
// that sifting compares keys in place instead of reading scattered nodes.
class CPathOpenList {
public:
    uint32_t Count() const { return m_heap.Count(); }
    void Add(IPath::PathNode* node);   // under node->f
    IPath::PathNode* Pop() { return RemoveAt(0); }
    void Remove(IPath::PathNode* node) { RemoveAt(node->openIndex); }
    void Clear() { m_heap.SetCount(0); }

private:
    struct Entry {
        float f;
        IPath::PathNode* node;
    };
    IPath::PathNode* RemoveAt(uint32_t index);
    void Place(const Entry& entry, uint32_t position) {
        m_heap.Ptr()[position] = entry;
        entry.node->openIndex = position;
    }
    void SiftUp(const Entry& entry, uint32_t position);
    void SiftDown(const Entry& entry, uint32_t position);
    TArray<Entry> m_heap{64};
};

// A portal window the funnel passed since its last emitted point.
struct PathCrossing {
    Vector2 start;
    Vector2 direction;   // to the window's other end
    uint32_t map;        // the far path map
    PathTrapezoid* trapezoid;
};

// The walls the path display shows: per path map, every trapezoid side without a portal and every
// stretch of a horizontal edge without a neighbour, as segments from a to b.
struct PathDisplayWall {
    uint32_t map;
    Vector2 a, b;
};
void PathDisplayWalls(const PathState& path, TArray<PathDisplayWall>* walls);

// The test double's answers, when a test has put one in place (Path.h).

struct PathState {
    std::unique_ptr<PathStaticData> staticData;
    TArray<uint32_t> mapFlags;   // bit 0: disabled
    // The search's workspace, empty between queries.
    TArray<IPath::PathNode*> searchNodes;   // by trapezoid id
    CIdCache nodeCache;
    CPathOpenList openList;
    CBlockPool nodePool;
    TArray<IPath::PathNode*> nodes{64};
    TArray<PathTrapezoid*> expanded{64};   // in the order the search took them
    uint32_t perturbCounter = 0;
    TArray<PathCrossing> crossings{10};
    TArray<PathNodeBase*> walkStack{64};
    TArray<uint32_t> locateStack{64};   // point location's untried branches
    TArray<uint8_t> trapezoidMarks;
    HHandle displayModel = nullptr;   // while the display is on
    uint32_t searchExpanded = 0;      // nodes the last search took from the open list
    ~PathState();
};

enum : uint32_t { PATH_MAP_DISABLED = 1 };

// Obstacle grid (PathObstacle.cpp). A zone placement as the bloat hands it over.
struct PathObstacleSource {
    Vector2 center;
    float radius;
};
// False, with a log line, when the grid cannot be stored (a cell over 255 records, over 65,535
// records in all, or a rectangle over 65,535 cells wide or high).
[[nodiscard]] bool PathObstacleBuild(const RectF& mapRect, const PathObstacleSource* sources,
                                     uint32_t count, PathObstacleGrid* grid);
void PathObstacleWrite(const PathObstacleGrid& grid, TArray<uint8_t>* body);
// Reads a record body at *cursor; false when it is short or a cell names records it lacks.
[[nodiscard]] bool PathObstacleRead(const uint8_t** cursor, const uint8_t* end,
                                    PathObstacleGrid* grid);
bool PathObstacleCovers(const PathObstacleGrid& grid, const RectF& mapRect, const Vector2& point);

// One wall or portal of a path map under construction, in build precision. The start is the
// greater end: greater y, at equal y the greater (or equal) x; vector = end - start, never zero.
struct PathPoint2d {
    double x, y;
};
struct PathSegment {
    PathPoint2d start;
    PathPoint2d end;
    PathPoint2d vector;
    uint16_t map;
    uint16_t portal;   // into the path map's portal table; PATH_NO_PORTAL for a wall
};

// The path maps' build (the body of the bloat's record 8 and its prop list).
[[nodiscard]] bool PathBuildMaps(uint32_t mapType, const RectF& mapRect, uint32_t groundFlag,
                                 uint32_t startCount, const Vector2* startPoints, Terrain* terrain,
                                 Props* props, Collision* collision, MsProgress* progress,
                                 TArray<uint8_t>* output, TArray<uint16_t>* propList);
// The table-driven approximations every distance of the search and the walk is taken with.
inline float PathFastSqrt(float x) {
    MathFastSqrt(&x);
    return x;
}
inline float PathFastRecipSqrt(float x) {
    MathFastRecipSqrt(&x);
    return x;
}
inline float PathFastRecip(float x) {
    MathFastRecip(&x);
    return x;
}

// An X node's test: above 0 the point lies left of the directed segment, below 0 right of it.
// The grid's build and the walk both decide by this one expression, rounded the same way in both
// (the build targets no fused multiply-add, so none is contracted here).
inline float PathLocateSide(const uint32_t* node, float x, float y) {
    const float ox = std::bit_cast<float>(node[0]), oy = std::bit_cast<float>(node[1]);
    const float dx = std::bit_cast<float>(node[2]), dy = std::bit_cast<float>(node[3]);
    return (y - oy) * dx - (x - ox) * dy;
}

// The node the walk for a point starts from: its grid cell's, or the root off the grid.
inline uint32_t PathLocateStart(const PathMap& map, float x, float y) {
    const float column = (x - map.gridX) * map.gridScaleX;
    const float row = (y - map.gridY) * map.gridScaleY;
    if (!(column >= 0.0f && column < float(map.gridColumns) && row >= 0.0f &&
          row < float(map.gridRows)))
        return map.locateRoot;
    return map.locateGrid.Ptr()[uint32_t(row) * map.gridColumns + uint32_t(column)];
}

// Point location (PathSearch.cpp).
PathTrapezoid* FindTrapezoid(PathState* path, const PathRecord& point);
PathTrapezoid* FindBufferTrapezoid(PathState* path, const PathRecord& point);
// The point itself with its trapezoid, or moved into the nearest one within 50 units.
PathTrapezoid* PathLocateRecord(PathState* path, const PathRecord& point, PathRecord* located);
float PathTrapezoidDistSq(const PathTrapezoid& trapezoid, const Vector2& point);
PathPoint PathRecordToPoint(const PathRecord& record);

void PathRasterizeGround(const PathState& path, float x0, float y1, const uint32_t tileDims[2],
                         uint8_t* tileMap);

// A share of the caller's progress; a step of weight 0 has none.
class CPathProgressStep {
public:
    CPathProgressStep(MsProgress* progress, float weight)
        : m_progress(weight > 0.0f ? progress : nullptr) {
        if (m_progress)
            MsProgressBeginTask(m_progress, weight);
    }
    // Ends the step; false leaves it unreported.
    bool End(bool ok) {
        if (m_progress) {
            if (ok)
                MsProgressEndTask(m_progress);
            else
                MsProgressCancelTask(m_progress);
        }
        m_progress = nullptr;
        return ok;
    }
    ~CPathProgressStep() { End(false); }

private:
    MsProgress* m_progress;
};
