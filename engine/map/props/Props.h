// engine/map/props/Props.h: the placed models of a map. The thread of the event context that owns
// the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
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

// The frame: the camera that culls and fades the props, and their models (mode 0 the view, 1 the
// water reflection), extra being the caller's models placed with them, or null.
void PropsUpdateCamera(Props* props, const Vector3& eye, const Vector3& target, float viewDistance);
void PropsRenderFrame(Props* props, uint32_t mode, float seconds, uint32_t frameCount,
                      TArray<HHandle>* models, TArray<HHandle>* extra);
