// engine/map/path/PathBuild.h: the build of the path maps from the map's geometry: the segment
// partition that cuts each new segment where it meets earlier ones, the trapezoidal map with its
// point-location graph, the finishing passes (zero-height trapezoids, reachability, portals) and
// the writers of a path map's records. Shared by the path module's sources and its tests only;
// the bloat runs it on the game thread. Its output is compared byte for byte with the server's
// through a CRC, so every order, tolerance and rounding below is part of the result.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/BTree.h"
#include "base/rtl/Hash.h"
#include "engine/map/path/PathInt.h"

enum : uint32_t { SIDE_LEFT = 0, SIDE_RIGHT = 1 };
enum : uint8_t {
    PATH_NODE_REACHED = 1,
    PATH_NODE_DEAD = 2,
    PATH_NODE_VISITED = 4,
    PATH_NODE_WRITTEN = 8,
    PATH_NODE_QUEUED = 0x10,
};

// A start point or an outline's seed: the trapezoids reachable from these remain.
struct PathSeedPoint {
    double x, y;
    uint32_t map;
};

struct PathBuildPortal {
    uint16_t map;
    uint16_t otherMap;
    uint16_t pairingId;
    uint8_t sides;
};

// A parameter along the segment being inserted and whether its point is a new vertex.
struct PathSplit {
    double t;
    uint32_t newVertex;
};

// ---- Segment partition ----

namespace IPath {
struct BspNode {
    PathPoint2d start, end, vector;
    uint32_t portal;   // 1 when the segment is a portal
    BspNode* child[2];
};
}   // namespace IPath

// A stretch of the new segment that already lies on earlier ones, in its parameters.
struct PathBspRange {
    double start, end;
};

struct PathBsp {
    uint32_t map = 0;
    IPath::BspNode* root = nullptr;
    CBlockPool nodePool;
    std::vector<PathBspRange> ranges;   // sorted by start, disjoint
    std::vector<IPath::BspNode**> slots;
    std::vector<IPath::BspNode*> stack;
    std::vector<PathSplit> splits;
};

PathBsp* PathBspCreate(uint32_t map);
void PathBspDestroy(PathBsp* bsp);
// Appends the splits of segment, in increasing t, to `splits` and adds its clipped form to the
// partition; nothing when the segment lies wholly on earlier ones.
void PathBspInsert(PathBsp* bsp, const PathSegment& segment, PathSegment* clipped,
                   std::vector<PathSplit>* splits);
// Whether the stretch [t0, t1] of the last inserted segment lies on earlier segments.
bool PathBspCovers(const PathBsp& bsp, double t0, double t1);

// ---- Trapezoidal map ----

namespace IPath {
struct QueryNode;

struct Trapezoid {
    uint32_t id;
    uint32_t index;
    Trapezoid* above[2];
    Trapezoid* below[2];
    uint16_t portalLeft;
    uint16_t portalRight;
    const PathSegment* left;   // null on an unbounded side
    const PathSegment* right;
    // A side whose portal a longer portal on an earlier path map does not share keeps its wall
    // for the geometry but offers no portal.
    bool portalCut[2];
    double topLeftX, topRightX;
    PathPoint2d top;
    double bottomLeftX, bottomRightX;
    PathPoint2d bottom;
    QueryNode* sink;
    Trapezoid* prev;
    Trapezoid* next;
};

struct QueryNode {
    uint8_t type;
    uint8_t flags;
    uint8_t mark;   // scratch of one graph walk
    uint32_t id;
    uint32_t index;         // given by the writer
    PathSegment segment;    // X_NODE
    PathPoint2d vertex;     // Y_NODE
    QueryNode* child[2];    // X_NODE first, second; Y_NODE above, below
    Trapezoid* trapezoid;   // SINK_NODE
};

struct TrapezoidTag {
    Trapezoid* trapezoid;
    TrapezoidTag* next;
};

struct CVertex {
    double x, y;
    uint32_t index;
    THashLink link;
    uint32_t Hash() const;
    bool operator==(const CVertex& other) const { return x == other.x && y == other.y; }
};

// The portal's extent on the path map that registered it, shared by the build's path maps.
struct PortalLink {
    uint32_t key;   // pairing id | map index << 16
    double upperX, upperY, lowerX, lowerY;
    THashLink link;
    uint32_t Hash() const { return HashDword(key); }
    bool operator==(const PortalLink& other) const { return key == other.key; }
};
using PairingTable = THashTable<PortalLink, PortalLink>;

struct PortalEntry {
    uint16_t otherMap;
    uint16_t pairingId;
    uint8_t sides;
    uint32_t count[2];
    TrapezoidTag* chain[2];
    uint32_t first = 0;   // into the reference array, once finished
};

struct IBuild {
    explicit IBuild(uint32_t mapIndex, PairingTable* pairing);
    ~IBuild();
    IBuild(const IBuild&) = delete;
    IBuild& operator=(const IBuild&) = delete;

    uint32_t failed = 0;
    uint32_t mapIndex;
    std::vector<PathSeedPoint> seeds;
    uint32_t lastNodeId = 0;
    uint32_t lastTrapezoidId = 0;
    std::vector<PortalEntry> portals;
    std::vector<Trapezoid*> refs;
    std::vector<QueryNode*> nodeList;
    std::vector<QueryNode*> stack;
    QueryNode* root = nullptr;
    PathBsp* bsp = nullptr;
    std::vector<PathSplit> splits;
    std::vector<PathPoint2d> positions;
    PairingTable* pairing;
    CBlockPool* linkPool = nullptr;   // the pairing table's records
    // Room for twice the path map's segments, reserved before the first insertion: trapezoids
    // hold references into it.
    std::vector<PathSegment> subsegments;
    size_t subsegmentLimit = 0;
    uint32_t liveTrapezoids = 0;
    Trapezoid* head = nullptr;
    Trapezoid* tail = nullptr;
    THashTable<CVertex, CVertex> vertices{HASH_LINK_OFFSET(CVertex, link), 8};
    CBlockPool nodePool;
    CBlockPool trapezoidPool;
    CBlockPool tagPool;
    CBlockPool vertexPool;
};
}   // namespace IPath

// Inserts the segments in order over one unbounded trapezoid; false, with a log line, when the
// input goes past what the build can hold.
bool PathBuildInsertAll(IPath::IBuild* build, uint32_t count, const PathSegment* segments);
bool PathBuildInsert(IPath::IBuild* build, const PathSegment& segment);
IPath::Trapezoid* PathBuildLocate(const IPath::IBuild& build, const PathPoint2d& point);
void PathBuildSplit(IPath::IBuild* build, const PathPoint2d& vertex, IPath::Trapezoid* trapezoid,
                    IPath::Trapezoid** upper);
void PathBuildAddVertex(IPath::IBuild* build, const PathPoint2d& point);
PathPoint2d PathBuildQuantise(const PathPoint2d& point);
IPath::CVertex* PathBuildFindVertex(const IPath::IBuild& build, const PathPoint2d& point);
void PathBuildUnlinkTrapezoid(IPath::IBuild* build, IPath::Trapezoid* trapezoid);
// In a neighbour's slot pair, one trapezoid for another; a pair that names one twice keeps one
// and an empty first slot takes the second.
void PathBuildRenameSlot(IPath::Trapezoid* slots[2], const IPath::Trapezoid* from,
                         IPath::Trapezoid* to);

// Finishing, in this order.
void PathBuildRemoveZeroHeight(IPath::IBuild* build);
// False, with a log line, when no seed point reaches a trapezoid.
bool PathBuildKeepReachable(IPath::IBuild* build);
void PathBuildMakePortals(IPath::IBuild* build, const PathBuildPortal* portals, uint32_t count);
void PathBuildFinishPortals(IPath::IBuild* build);
// Appends the path map's ten records; sets the failure flag on records it cannot write.
void PathBuildWrite(IPath::IBuild* build, TArray<uint8_t>* output);

// ---- Inputs and driver ----

// What the build gathers from the terrain, the map's pathing data and the props.
struct PathBuildInput {
    uint32_t dims[2] = {};
    const float* heights = nullptr;
    std::vector<PathCollisionPoint> collisionPoints;
    std::vector<Vector2> portalPoints;
    std::vector<uint16_t> propList;
};

// The pathing outlines of the map's collision data and then of its props (either may be null),
// appended to the input's points and portal ends.
void PathBuildAddOutlines(Collision* collision, Props* props, PathBuildInput* input);
// A start point as the seed point of the ground; false when it lies outside the build's range.
bool PathSeedFromStart(const Vector2& start, PathSeedPoint* seed);
// The segments, portal records and seed points of the collision points, in order.
void PathAddCollisionSegments(const PathCollisionPoint* points, uint32_t count,
                              std::vector<PathSegment>* segments,
                              std::vector<PathBuildPortal>* portals,
                              std::vector<PathSeedPoint>* seeds);
// The record-8 body of the input (path map count, then each path map's records).
[[nodiscard]] bool PathBuildFromInput(uint32_t mapType, const RectF& mapRect, uint32_t groundFlag,
                                      uint32_t startCount, const Vector2* startPoints,
                                      const PathBuildInput& input, MsProgress* progress,
                                      TArray<uint8_t>* output);
