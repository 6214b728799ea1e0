// engine/map/zones/Zones.h: the zones of ground cover of a map. The thread of the event context
// that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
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
