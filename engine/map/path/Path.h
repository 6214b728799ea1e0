// engine/map/path/Path.h: the trapezoid path maps of a map (the ground and the walkable surfaces of
// its props), their stored form and the obstacle grid beside them. The thread of the event context
// that owns the map; one query at a time per path object.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/map/Map.h"

struct MsProgress;
struct Collision;
struct MapParams;
struct Props;
struct Terrain;
struct Zones;
struct PathState;

// One vertex of a pathing outline, from the map's pathing data and from every placed prop.
// Unless flag 1 or 2 is set, a point and the next one are the ends of one segment.
struct PathCollisionPoint {
    float x, y;
    float z;        // not read by the path build
    uint32_t map;   // the path map: 0 the ground, 1 and up the props' surfaces
    uint32_t flags;
    uint16_t pairingId;   // of the portal that starts here
    uint16_t otherMap;    // the path map on the portal's far side
};
enum : uint32_t {
    PATH_POINT_SEED = 0x01,         // a seed point, not an outline vertex
    PATH_POINT_BREAK = 0x02,        // no segment to the next point
    PATH_POINT_PORTAL = 0x04,       // the segment to the next point is a portal
    PATH_POINT_OPEN_FIRST = 0x08,   // its sides open as drawn
    PATH_POINT_OPEN_SECOND = 0x10,
};

// Over the map parameters' four words (the map identifier), with start points {x, y}.
PathState* PathCreate(const uint32_t words[4], uint32_t startCount, const Vector2* startPoints);
// Reads the Bloated Path chunk; null when it is damaged.
PathState* PathLoad(const uint32_t words[4], uint32_t bloatDataLength, const void* bloatData,
                    MsProgress* progress);
// Builds the Bloated Path chunk from the Stripped one and the objects of a conversion.
[[nodiscard]] bool PathBloat(uint32_t formatLevel, const MapParams& params, uint32_t flags,
                             uint32_t stripDataLength, const void* stripData, Terrain* terrain,
                             Props* props, Zones* zones, Collision* collision, MsProgress* progress,
                             TArray<uint8_t>* buffer);
// A path map over a ground alone (no props, zones or collision), as a loaded map holds it: the
// Stripped chunk bloated over the terrain for the map rectangle and the map's flag word (its
// format level in the top byte), then read back. Null when the bloat or the read fails.
PathState* PathBuildOverGround(const RectF& rect, uint32_t flags, uint32_t stripDataLength,
                               const void* stripData, Terrain* terrain, MsProgress* progress);
void PathDestroy(PathState* path);
// The checksum a map's Stripped Path chunk carries for these start points: what the bloat builds
// from the terrain's height samples (dims[0] x dims[1], row by row) over the map rectangle, for
// the map parameters' flag word, on a map with the collision outlines given (or none) and without
// props or zones. False, with a log line, when the build fails.
[[nodiscard]] bool PathComputeChecksum(const RectF& rect, uint32_t flags, uint32_t startCount,
                                       const Vector2* startPoints, const uint32_t dims[2],
                                       const float* heights, uint32_t* checksum,
                                       Collision* collision = nullptr);

// False when the map's stored checksum differs from what this client built.
bool PathChecksumMatches(PathState* path);
// A disabled path map is not entered through a portal from the next query on.
void PathDisableMap(PathState* path, uint32_t index);
void PathEnableMap(PathState* path, uint32_t index);
// The path map of a prop's surface; 0 (the ground) when the prop has none.
uint32_t PathFindPropMap(PathState* path, uint32_t propIndex, uint32_t propLayer);
void PathGetProp(PathState* path, uint32_t map, uint32_t* propIndex, uint32_t* propLayer);

// The shortest walkable route from start to goal within limit, its turning points after the
// start up to maxCount; without one, the straight walk toward the goal to the first wall.
void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, float limit,
              uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
// A walk from start along the direction for distance: stop 1 ends it at the first wall, else it
// slides along walls. The points where it changes course or path map, up to maxCount.
void PathDir(PathState* path, const PathPoint& start, const Vector2& direction, float distance,
             uint32_t stop, uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
// The walkable place of a point (moved into the nearest trapezoid within 50 units); false when
// there is none.
bool PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* located);

// True when the point lies in a trapezoid as it stands and no obstacle covers it.
bool PathIsPointClear(PathState* path, const RectF& mapRect, const PathPoint& point);
// True when the point lies in a trapezoid or within 50 units of one.
bool PathIsPointNear(PathState* path, const PathPoint& point);

// The moving circle of `radius` from start along direction against the obstacles: the parameter
// of first contact in units of direction (0 when it starts in contact, +infinity for none), with
// the obstacle touched (centre +infinity and radius 0 for none).
float PathSweepObstacles(PathState* path, const RectF& mapRect, const PathPoint& start,
                         const Vector2& direction, float radius, const RectF& clip,
                         Vector3* obstacleCenter, float* obstacleRadius);

// The ground's coverage in 96-unit tiles over the map rectangle, rows from its top edge down:
// 0 where a ground trapezoid lies, else 1.
void PathBuildTileMap(PathState* path, const RectF& mapRect, uint32_t tileDims[2],
                      TArray<uint8_t>* tileMap);

// Appends the path display model while the display is on.
void PathAddDisplayModel(PathState* path, TArray<HHandle>* models);

// Shows the path maps' walls (and the obstacles) in one ARGB colour, or hides them again.
void PathToggleDisplay(PathState* path, uint32_t colour);

// The path maps as the map's queries reach them. One interface: its program implementation
// forwards to the functions above, the double of engine/map/path/tests (PathDouble.h) scripts the
// answers and records the calls, so the searches themselves test nothing per call. Main context
// thread; the installed interface is not owned.
class PathQueries {
public:
    virtual void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal,
                          float limit, uint32_t maxCount, uint32_t* pathCount,
                          PathPoint* pathArray) = 0;
    virtual void PathDir(PathState* path, const PathPoint& start, const Vector2& direction,
                         float distance, uint32_t stop, uint32_t maxCount, uint32_t* pathCount,
                         PathPoint* pathArray) = 0;
    virtual bool PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* located) = 0;
    virtual uint32_t PathFindPropMap(PathState* path, uint32_t propIndex, uint32_t propLayer) = 0;
    virtual void PathGetProp(PathState* path, uint32_t map, uint32_t* propIndex,
                             uint32_t* propLayer) = 0;
    virtual void PathDisableMap(PathState* path, uint32_t index) = 0;
    virtual void PathEnableMap(PathState* path, uint32_t index) = 0;

protected:
    ~PathQueries() = default;
};

PathQueries& PathGetQueries();
// Tests install their double; null puts the path maps back.
void PathSetQueries(PathQueries* queries);
