// engine/map/path/Path.h: the trapezoid path map of a map. The thread of the event context that
// owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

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

// The path display models, while the display is on.
void PathMapCollectModels(PathMap* path, TArray<HHandle>* models);
