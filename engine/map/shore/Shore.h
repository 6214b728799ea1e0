// engine/map/shore/Shore.h: the shores of a map. The thread of the event context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Shore;

Shore* ShoreCreate(const RectF& rect);
Shore* ShoreLoad(uint32_t bytes, const void* body, const char16_t* names);
void ShoreDestroy(Shore* shore);
