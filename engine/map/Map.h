// engine/map/Map.h: the map module: its start-up tables, and the path queries that the
// character client's local movement asks. Start-up tables: entry thread, before the entry
// point; queries: main context thread. A stand-in for now (MapStub.cpp): it records its calls,
// knows no map and finds nothing walkable.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

// Sizes the visibility bit grids of every level and fills the pair-reduction table.
void MapVisInitGrids();

// A point of the path map: the plane is the path map index; the fourth word is opaque and only
// carried along.
struct PathPoint {
    float x, y;
    uint32_t plane;
    uint32_t extra;
};
static_assert(sizeof(PathPoint) == 16);

// Walks from start along direction (scaled by the walk length); up to maxCount points.
void MapTracePath(const PathPoint& start, const float direction[2], uint32_t flags,
                  uint32_t maxCount, uint32_t* count, PathPoint* points);
// A walkable path from one point to another; up to maxCount points, count 0 when there is none.
void MapFindPath(const PathPoint& from, const PathPoint& to, float maxDistance, uint32_t maxCount,
                 uint32_t* count, PathPoint* points);
// The path length between two points; limit + 1 when they are not joined within limit.
float MapPathDistance(const PathPoint& a, const PathPoint& b, float limit, uint32_t straight);
// Nonzero when the current map accepts the position.
uint32_t MapTestPoint(const PathPoint& point);
RectF MapGetRect();
// The ground height at the point, searched from fromHeight.
float MapGetAltitude(const PathPoint& point, float fromHeight);

// The map preferences (1 reflections, 2 terrain quality, 3 no level of detail); MapApplyPrefs
// hands them to the terrain.
void MapSetPref(uint32_t pref, uint32_t value);
uint32_t MapGetPref(uint32_t pref);
void MapApplyPrefs();

// ---- The map the Game frame shows (main context thread) ----
// Creates the map of the file at path; 0 when it cannot be created.
uintptr_t MapCreate(const char16_t* path);
void MapDestroy();
void MapSetId(uint32_t mapId);
// False until a map is created.
bool MapIsCreated();
// Returns the view direction.
Vector3 MapUpdate(float seconds, const Vector3& eye, const Vector3& target, const Vector3& up);
void MapRenderWaterReflection(float seconds);
// The number of map models collected for this frame.
uint32_t MapCollectFrameModels(float seconds);

// ---- What the mission client's map messages ask (main context thread) ----
// True while the map's path data matches the server's.
bool MapIsPathDataInSync();
void MapFadeEnvironment(uint32_t tag, uint32_t value, float seconds);
// Starts the fireworks of the current environment once (six archive file pseudo paths, mode 0
// or 1); MapStopFireworks stops them.
void MapStartFireworks(const char16_t* const paths[6], uint32_t mode);
void MapStopFireworks();

// Tests: a test double's answers in the stand-in's place (engine/map/tests/MapDouble.h). Null:
// the stand-in's own, which are no points, every point accepted, an empty rectangle and map 1.
struct MapOverride {
    // The points that every trace and every path search answer (the first maxCount of them).
    const PathPoint* (*tracePoints)(uint32_t* count);
    const PathPoint* (*pathPoints)(uint32_t* count);
    uint32_t (*testPoint)(const PathPoint& point);
    RectF (*getRect)();
    uintptr_t (*create)(const char16_t* path);
};
void MapSetOverride(const MapOverride* override);
