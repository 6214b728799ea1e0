// engine/map/occluders/Occluders.h: the occluders of a map. The thread of the event context that
// owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Occluders;

Occluders* OccludersCreate();
Occluders* OccludersLoad(uint32_t bytes, const void* body, const char16_t* names);
void OccludersDestroy(Occluders* occluders);
