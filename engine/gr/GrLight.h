// engine/gr/GrLight.h: lights in light zones. Items drawn by the render queue gather the lights
// reaching their bounds into at most 32 device light slots; a zone may index its ranged omni
// lights in a spatial partition. Interactive context's thread only. Handles are released with
// HandleRelease. Colours are given red, green, blue.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrMatrix.h"
#include "engine/gr/dx9/Ddi.h"

using HGrLight = HHandle;
using HGrLightZone = HHandle;

constexpr uint32_t GR_LIGHTTYPES = 2;
constexpr uint32_t GR_LIGHT_SLOTS = 32;
constexpr float UNATTENUATING_NEAR_DIST = __builtin_inff();

// Zone flags.
enum : uint32_t {
    GR_LIGHT_ZONE_NO_DEFAULT = 0x1,   // items of the zone do not also get the default zone's lights
};

HGrLight GrLightCreate(uint32_t type, const uint8_t color[3], float intensity);
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t color[3],
                             float intensity);
HGrLightZone GrLightZoneCreate(uint32_t flags);

void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
void GrLightSetColor(HGrLight light, const uint8_t color[3], float intensity);
void GrLightSetColor2(HGrLight light, const uint8_t color[3], float intensity);
void GrLightSetRange(HGrLight light, float nearDist, float farDist);
// A zero or non-finite direction keeps the old one (with a warning).
void GrLightSetDirection(HGrLight light, const float dir[3], uint32_t inWorld);
void GrLightSetPosition(HGrLight light, const float pos[3], uint32_t inWorld);

void GrLightZoneSetCurrent(HGrLightZone zone);
void GrLightZoneResetCurrent();
// Null zone: the default zone.
void GrLightZoneSetPartition(HGrLightZone zone, const RectF* bounds, uint32_t tilesPerCell);

// Every slot forgets its light (the device executed its queues outside a frame, a frame ended).
void GrLightResetSlots();
// The frame's largest per-item light count goes to its counter.
void GrLightEndFrame();
// The light-set value of each draw batch.
uint32_t GrLightGetSetValue();
