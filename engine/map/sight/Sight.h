// engine/map/sight/Sight.h: the line-of-sight data of a map. The thread of the event context that
// owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct MapParams;
struct Props;
struct Zones;
struct SightData;

SightData* SightCreate(const uint32_t words[4], const MapParams& params);
SightData* SightLoad(const uint32_t words[4], const MapParams& params, uint32_t bytes,
                     const void* body);
// Builds the Bloated Sight chunk from the props and zones of a conversion.
bool SightBloat(uint32_t flags, uint32_t bytes, const void* body, Props* props, Zones* zones,
                MsProgress* progress, TArray<uint8_t>* dest);
void SightDestroy(SightData* sight);
