// engine/gr/GrLightInt.h: what models and the render queue use of the lights. Renderer-internal.
// Rendering thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrLight.h"

class CIGrLightZone;

CIGrLightZone* GrLightZoneGetCurrent();
// The zone every light starts in; made when missing.
CIGrLightZone* IGrLightZoneGetDefault();
CIGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone);
void IGrLightZoneAddRef(CIGrLightZone* zone);
void IGrLightZoneRelease(CIGrLightZone* zone);
// Lights reaching the bound from the zone (the current one when null), the extra zone and the
// default zone, into device slots outside usedMask; 0 when a light found no free slot (mask holds
// the lights found so far).
uint32_t GrLightZoneGatherLights(uint32_t deviceId, CIGrLightZone* zone, CIGrLightZone* extra,
                                 const GrBound* bound, uint32_t allowOmni, uint32_t* mask,
                                 uint32_t* usedMask);
