// engine/map/Map.h: the map module: its start-up tables, and the path queries that the
// character client's local movement asks. Start-up tables: entry thread, before the entry
// point; queries: main context thread. The queries are a stand-in for now
// (engine/map/MapDouble.h scripts their answers).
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

// The map preferences (1 reflections, 2 terrain quality, 3 no level of detail); MapApplyPrefs
// hands them to the terrain.
void MapSetPref(uint32_t pref, uint32_t value);
uint32_t MapGetPref(uint32_t pref);
void MapApplyPrefs();
