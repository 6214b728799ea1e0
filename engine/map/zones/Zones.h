// engine/map/zones/Zones.h: the zones of ground cover of a map. The thread of the event context
// that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Terrain;
struct Environment;
struct Zones;

Zones* ZonesCreate(const RectF& rect, uint32_t paramFlags);
Zones* ZonesLoad(const RectF& rect, uint32_t paramFlags, uint32_t bytes, const void* body,
                 const char16_t* names);
bool ZonesBloat(uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* dest);
void ZonesDestroy(Zones* zones);
void ZonesSetTerrain(Zones* zones, Terrain* terrain);
void ZonesSetEnvironment(Zones* zones, Environment* environment);
void ZonesSetDetail(uint32_t factor);
void ZonesEnableSeeThrough(Zones* zones, uint32_t enable);

// The frame: the streaming windows around the camera, and the ground cover's models (mode 0 the
// view, 1 the water reflection).
void ZonesUpdate(Zones* zones, const Vector3& eye, const Vector3& target);
void ZonesCollectModels(Zones* zones, uint32_t mode, float seconds, float wind, uint32_t frameCount,
                        TArray<HHandle>* models);
