// engine/map/pathengine/Pe.h: the adapter to the outside path-finding library of a map. The thread
// of the event context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/map/Map.h"

struct MsProgress;
struct PathEngine;

PathEngine* PeCreate();
PathEngine* PeCreateFromData(uint32_t bytes, const void* body);
void PeDestroy(PathEngine* adapter);
// True when the library holds a mesh for this map.
bool PeIsLoaded(PathEngine* adapter);
// The library's answers once it holds a mesh: the ground's altitude at a point, a walk along a
// direction and a route.
bool PeQueryAltitude(PathEngine* adapter, const Vector2& point, float* altitude);
void PeTrace(PathEngine* adapter, const PathPoint& start, const Vector2& direction, uint32_t flags,
             uint32_t maxCount, uint32_t* count, PathPoint* points);
void PeFindPath(PathEngine* adapter, const PathPoint& from, const PathPoint& to, float maxDistance,
                uint32_t maxCount, uint32_t* count, PathPoint* points);
