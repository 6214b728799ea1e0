// engine/map/pathengine/Pe.h: the adapter to the outside path-finding library of a map. The thread
// of the event context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct PathEngine;

PathEngine* PeCreate();
PathEngine* PeCreateFromData(uint32_t bytes, const void* body);
void PeDestroy(PathEngine* adapter);
// True when the library holds a mesh for this map.
bool PeIsLoaded(PathEngine* adapter);
