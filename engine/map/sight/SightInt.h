// engine/map/sight/SightInt.h: the sight data's build step, and what the sight data tells its own
// tests beyond the map's interface. Same thread as the Sight.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct Props;
struct Zones;
struct Sight;

// The node, placement and model blobs of the props' and zones' solids over the map rectangle.
void SightBuild(Props* props, Zones* zones, const RectF& rect, TArray<uint8_t>* nodes,
                TArray<uint8_t>* placements, TArray<uint8_t>* models);

// Placements whose solids the last query tested (each at most once however many nodes file it).
uint32_t SightLastQueryTests(const Sight* sight);
