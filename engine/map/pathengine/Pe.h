// engine/map/pathengine/Pe.h: the adapter to the outside path-finding library of a map, loaded at
// run time from "PathEngine.dll" beside the program. Without the library (the ordinary case) the
// adapter exists but never holds a mesh, and the map answers from its own path maps. The thread of
// the event context that owns the map.
#pragma once
#include <cstdint>

#include "engine/map/Map.h"

struct PeObject;

// An adapter with the library loaded when it can be, and no mesh.
PeObject* PeCreate();
// An adapter holding the mesh stored in body (the map's "PathEngine" chunk); null when the library
// refuses the mesh. An empty body, or no library, gives an adapter without a mesh.
PeObject* PeCreateFromData(uint32_t bytes, const void* body);
void PeDestroy(PeObject* adapter);
// True when the library holds a mesh for this map: the map's path, walk and altitude queries then
// go to the calls below.
bool PeHasMesh(const PeObject* adapter);

// The ground's height at point (z growing downward); false with a height of 0 when the library
// places no position there.
bool PeQueryHeight(PeObject* adapter, const PathPoint& point, float* height);
// Walks from start by move: one straight move and, unless stop is set, one slide along the wall it
// meets. Writes at most maxCount points (map 0) and their number.
void PeTrace(PeObject* adapter, const PathPoint& start, const float move[2], bool stop,
             uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);
// The library's shortest path from start to goal, cut to maxCount points (map 0); 0 points when
// either end cannot be placed or no path is found.
void PeFindPath(PeObject* adapter, const PathPoint& start, const PathPoint& goal, uint32_t maxCount,
                uint32_t* pathCount, PathPoint* pathArray);

// Test seam: the folder "PathEngine.dll" is loaded from (null: the program's own).
void PeTestSetFolder(const char16_t* folder);
