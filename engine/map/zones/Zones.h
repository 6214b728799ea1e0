// engine/map/zones/Zones.h: the zones of a map, areas where trees, rocks and ground cover grow
// around the camera from the map's Zones chunk. The thread of the event context that owns the
// map; the map owns its zones object.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Terrain;
struct Environment;
struct Zones;

constexpr uint32_t ZONE_LEVEL_COUNT = 5;

// One grown item, as the path and sight builders read it; the name belongs to the zones object.
struct ZonePlacement {
    const char16_t* modelName;
    Vector3 position;
    Vector3 forward;
    Vector3 up;
    float radius;   // the item's scale times its model's collision radius
    float scale;
};

Zones* ZonesCreate(const RectF& rect, uint32_t paramFlags);
// The Bloated chunk; names are the models' file names, one zero-terminated string after another.
// Null when the chunk is damaged.
Zones* ZonesLoad(const RectF& rect, uint32_t paramFlags, uint32_t bytes, const void* body,
                 const char16_t* names);
// Appends the Bloated form of a Stripped chunk; false when the chunk is damaged.
[[nodiscard]] bool ZonesBloat(const RectF& rect, uint32_t paramFlags, uint32_t bytes,
                              const void* body, TArray<uint8_t>* buffer);
void ZonesDestroy(Zones* zones);
void ZonesSetTerrain(Zones* zones, Terrain* terrain);
void ZonesSetEnvironment(Zones* zones, Environment* environment);
// Process-wide; a zones object copies it when it is created (0 means 1).
void ZonesSetDetail(uint32_t factor);
void ZonesEnableSeeThrough(Zones* zones, uint32_t enable);
// Appends the items the zone levels from minMipLevel up grow over the whole map; with
// skipZeroRadius, items without a collision radius are left out.
void ZonesGetPlacements(Zones* zones, uint32_t minMipLevel, uint32_t skipZeroRadius,
                        TArray<ZonePlacement>* placementArray);

// The frame: the streaming windows around the camera, and the items' models (pass 0 the view,
// 1 the water reflection).
void ZonesUpdate(Zones* zones, const Vector3& eye, const Vector3& target);
void ZonesCollectModels(Zones* zones, uint32_t pass, float seconds, float wind, uint32_t frameCount,
                        TArray<HHandle>* models);
