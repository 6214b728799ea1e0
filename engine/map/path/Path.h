// engine/map/path/Path.h: the trapezoid path map of a map. The thread of the event context that
// owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/map/Map.h"

struct MsProgress;
struct Collision;
struct MapParams;
struct Props;
struct Terrain;
struct Zones;
struct PathMap;

// Over the map parameters' four words, with start points {x, y}.
PathMap* PathCreate(const uint32_t words[4], uint32_t startCount, const Vector2* starts);
PathMap* PathLoad(const uint32_t words[4], uint32_t bytes, const void* body, MsProgress* progress);
// Builds the Bloated Path chunk from the objects of a conversion.
bool PathBloat(uint32_t formatLevel, const MapParams& params, uint32_t flags, uint32_t bytes,
               const void* body, Terrain* terrain, Props* props, Zones* zones, Collision* collision,
               MsProgress* progress, TArray<uint8_t>* dest);
void PathDestroy(PathMap* path);

// The shortest walkable route from start to goal within limit; *pathCount 0 when there is none.
void PathFind(PathMap* path, const PathPoint& start, const PathPoint& goal, float limit,
              uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
// A walk from start along the unit direction for distance; stop 1 ends it at the first wall.
void PathDir(PathMap* path, const PathPoint& start, const Vector2& direction, float distance,
             uint32_t stop, uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
// The walkable place of a point (moved into the nearest trapezoid within 50 units); false when
// there is none.
bool PathLocatePoint(PathMap* path, const PathPoint& point, PathPoint* located);
// The plane of a prop's walkable layer, 0 (the ground) when it has none, and back.
uint32_t PathFindPropMap(PathMap* path, uint32_t propIndex, uint32_t propLayer);
void PathGetProp(PathMap* path, uint32_t plane, uint32_t* propIndex, uint32_t* propLayer);
// Closes (disable) or opens (enable) a plane to walking.
void PathDisableMap(PathMap* path, uint32_t plane);
void PathEnableMap(PathMap* path, uint32_t plane);
// True unless the Path chunk marked its data as not matching the server's.
bool PathChecksumMatches(PathMap* path);
// A moving circle against the obstacles; the distance it travels.
float PathSweepObstacles(PathMap* path, const RectF& mapRect, const PathPoint& start,
                         const Vector2& direction, float radius, const RectF& clip,
                         Vector3* obstacleCenter, float* obstacleRadius);
// Shows the path map's display model drawn with that texture, or hides it.
void PathToggleDisplay(PathMap* path, const char16_t* texture);

// Tests: a test double's answers in the stand-in's place (engine/map/path/tests/PathDouble.h).
// Null: the stand-in's own, which find no route and place every point where it is.
struct PathOverride {
    void (*find)(uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
    void (*dir)(uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
    bool (*locate)(const PathPoint& point, PathPoint* located);
    uint32_t (*findPropMap)(uint32_t propIndex, uint32_t propLayer);
    void (*getProp)(uint32_t plane, uint32_t* propIndex, uint32_t* propLayer);
};
void PathSetOverride(const PathOverride* override);
