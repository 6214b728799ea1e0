// engine/map/environment/Env.h: the environment: sky, fog, lights of a map. The thread of the event
// context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Terrain;
struct Water;
struct Environment;

Environment* EnvCreate(const RectF& rect);
Environment* EnvLoad(uint32_t bytes, const void* body, const char16_t* names, Terrain* terrain,
                     Water* water);
void EnvDestroy(Environment* environment);
void EnvSetFogScale(float scale);
