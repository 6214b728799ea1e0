// engine/map/shore/Shore.h: the shores of a map. The thread of the event context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Shore;

Shore* ShoreCreate(const RectF& rect);
Shore* ShoreLoad(uint32_t bytes, const void* body, const char16_t* names);
void ShoreDestroy(Shore* shore);

// The frame: the shores' waves, their light, and their models while the reflection is visible.
void ShoreUpdate(Shore* shore, float seconds, float waterZ, const Vector3& eye);
void ShoreSetLighting(Shore* shore, const Vector3& direction, uint32_t sunColor, float sunIntensity,
                      uint32_t ambientColor, float ambientIntensity);
void ShoreCollectModels(Shore* shore, TArray<HHandle>* models);
