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
void PathDestroy(PathState* path);

// False when the map's stored checksum differs from what this client built.
bool PathChecksumMatches(PathState* path);
// A disabled path map is not entered through a portal from the next query on.
void PathDisableMap(PathState* path, uint32_t index);
void PathEnableMap(PathState* path, uint32_t index);
// The path map of a prop's surface; 0 (the ground) when the prop has none.
uint32_t PathFindPropMap(PathState* path, uint32_t propIndex, uint32_t propLayer);
void PathGetProp(PathState* path, uint32_t map, uint32_t* propIndex, uint32_t* propLayer);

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

// The shortest walkable route from start to goal within limit; *pathCount 0 when there is none.
void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, float limit,
              uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
// A walk from start along the unit direction for distance; stop 1 ends it at the first wall.
void PathDir(PathState* path, const PathPoint& start, const Vector2& direction, float distance,
             uint32_t stop, uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
// The walkable place of a point (moved into the nearest trapezoid within 50 units); false when
// there is none.
bool PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* located);
// Shows the path maps' display model drawn with that texture, or hides it.
void PathToggleDisplay(PathState* path, const char16_t* texture);

// Tests: a test double's answers in the stand-in's place (engine/map/path/tests/PathDouble.h).
// Null: the stand-in's own, which find no route, place every point where it is and know no prop
// surfaces.
struct PathOverride {
    void (*find)(uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
    void (*dir)(uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
    bool (*locate)(const PathPoint& point, PathPoint* located);
    uint32_t (*findPropMap)(uint32_t propIndex, uint32_t propLayer);
    void (*getProp)(uint32_t map, uint32_t* propIndex, uint32_t* propLayer);
};
void PathSetOverride(const PathOverride* override);

// The path display models, while the display is on.
void PathMapCollectModels(PathState* path, TArray<HHandle>* models);
