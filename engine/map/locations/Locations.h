// engine/map/locations/Locations.h: the named locations of a map. The thread of the event context
// that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Locations;

Locations* LocationsCreate();
Locations* LocationsLoad(uint32_t bytes, const void* body);
bool LocationsBloat(uint32_t bytes, const void* body, TArray<uint8_t>* dest);
void LocationsDestroy(Locations* locations);
