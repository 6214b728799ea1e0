// engine/map/Map.h: the map module: the current map of an event context (opened from the data
// archive, or a default map), the bloat of downloaded maps, the map-wide switches, its start-up
// tables, and the path queries that the character client's local movement asks. Start-up
// tables: entry thread, before the entry point; MapBloatDownloaded: any one thread at a time;
// the rest: the thread of the event context whose map it is. The path queries and the mission
// client's map messages are a stand-in for now (MapStub.cpp): they record their calls and find
// nothing walkable.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/map/MapFile.h"
#include "engine/map/services/MsProgress.h"

// Sizes the visibility bit grids of every level and fills the pair-reduction table.
void MapVisInitGrids();
// The debug command's switch: the visibility stops (or starts again) using the map's VisData.
void MapToggleVisData();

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
// The ground height at the point, searched from fromHeight.
float MapGetAltitude(const PathPoint& point, float fromHeight);

// Makes the map named by an archive pseudo path, an ordinary path or "(null)" (the default map)
// the current one, replacing any map before it once the new one is complete. A map that does not
// load is bloated once more from its downloaded stream, and failing that the default map of
// 6144 x 6144 units is made: opening never fails.
bool MapOpen(const char16_t* fileName, uint32_t option, FMsProgressCallback callback,
             uintptr_t data);
void MapClose();
bool MapIsCreated();
void MapSetId(uint32_t mapId);
uint32_t MapGetId();
// The downloader's call once a map file (stream 0, Stripped) has arrived: writes its Bloated form
// to stream 1 of the same archive file. Nonzero on success. Does not touch the current map.
int MapBloatDownloaded(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* output,
                       FMsProgressCallback callback, uintptr_t callbackData);

// The map rectangle {x0, y0, x1, y1} in world units; all zero without a map.
RectF MapGetRect();
// The camera the loading screen shows the map from, and the mission start points (type < 3).
void MapGetPreviewCamera(Vector3* eye, Vector3* target);
uint32_t MapGetStartPointCount(uint32_t type);
struct MapStartPoint {
    float x, y;
    float angle;   // radians
    uint32_t value;
};
// Null when index is not below the count.
const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index);

// Process-wide preferences (MAP_PREF_*, MapFile.h); MapApplyTerrainPrefs hands the texture quality
// to the current map's terrain. MAP_PREF_HIGH_DETAIL switches a bundle of detail settings on a
// change of its value.
void MapSetPref(uint32_t pref, uint32_t value);
uint32_t MapGetPref(uint32_t pref);
void MapApplyTerrainPrefs();
// The terrain's work budget level, 0..2.
void MapSetTerrainBudget(uint32_t level);
// The cinematic player's brackets: no prop or see-through fading, only the blend mixer plays.
void MapCinematicBegin();
void MapCinematicEnd();

// ---- The frame (main context thread), once per rendered frame in this order ----
// Moves what depends on the camera (eye and target, up being (0, 0, -1)): sounds, environment,
// visibility, terrain streaming, props, zones and the sound listener. direction gets the unit
// view direction; an eye on its target keeps the one before.
void MapUpdate(float seconds, const Vector3& eye, const Vector3& target, const Vector3& up,
               Vector3* direction);
// The water's mirrored scene, with the caller's models (agents) to be reflected.
void MapRenderWaterReflection(float seconds, uint32_t extraCount, const HHandle* extras);
// Appends the map's models of the frame in draw order and binds their view states (extra's too,
// the caller's models, or null). clear and clearColor (0xAARRGGBB), when asked, say whether and
// with what to clear the frame first. True when the water reflection is visible.
bool MapCollectFrameModels(float seconds, TArray<HHandle>* models, TArray<HHandle>* extra,
                           uint32_t* clear, uint32_t* clearColor);
// Renders the whole map once from the given camera through the post-processing chain (the
// loading screen's picture) and leaves the map's own camera as it was.
void MapRenderView(const Vector3& eye, const Vector3& target, const Vector3& up);

// ---- What the mission client's map messages ask (main context thread) ----
// True while the map's path data matches the server's.
bool MapIsPathDataInSync();
void MapFadeEnvironment(uint32_t tag, uint32_t value, float seconds);
// Starts the fireworks of the current environment once (six archive file pseudo paths, mode 0
// or 1); MapStopFireworks stops them.
void MapStartFireworks(const char16_t* const paths[6], uint32_t mode);
void MapStopFireworks();

// Tests: a test double's answers in the stand-in's place (engine/map/tests/MapDouble.h). Null:
// the stand-in's own, which are no points and every point accepted.
struct MapOverride {
    // The points that every trace and every path search answer (the first maxCount of them).
    const PathPoint* (*tracePoints)(uint32_t* count);
    const PathPoint* (*pathPoints)(uint32_t* count);
    uint32_t (*testPoint)(const PathPoint& point);
};
void MapSetOverride(const MapOverride* override);
