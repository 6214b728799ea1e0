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

// Whether the line from -> to is blocked; *distance is where, when the flags ask for it.
bool SightQuery(SightData* sight, const Vector3& from, const Vector3& to, uint32_t flags,
                float* distance, float extra);
// A prop's state in the sight data: 1 open, 2 closed.
void SightSetPropState(SightData* sight, uint32_t propId, uint32_t state);

// Tests: a test double's answer in the stand-in's place (engine/map/path/tests/PathDouble.h).
// Null: the stand-in's own, which sees through everything.
struct SightOverride {
    bool (*query)(const Vector3& from, const Vector3& to, uint32_t flags, float* distance);
};
void SightSetOverride(const SightOverride* override);
