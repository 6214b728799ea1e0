// engine/map/props/Props.h: the placed models of a map. The thread of the event context that owns
// the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Props;

Props* PropsCreate(const RectF& rect);
Props* PropsLoad(uint32_t bytes, const void* body, const char16_t* names);
bool PropsBloat(uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* dest);
void PropsDestroy(Props* props);
void PropsSetFadeEnabled(Props* props, uint32_t enabled);
void PropsSetDetailLevel(uint32_t level);
