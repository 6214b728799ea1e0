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

// Fades from the environment of one tag to another's over the seconds.
void EnvFade(Environment* environment, uint32_t fromTag, uint32_t toTag, float seconds);
// Fireworks: four textures, the sky's, the sound, mode 0 or 1.
void EnvFireworksStart(Environment* environment, const char16_t* const textures[4],
                       const char16_t* skyTexture, const char16_t* sound, uint32_t mode);
void EnvFireworksStop(Environment* environment);
// Five words: the blended ambient and sun colours and intensities with the sun's angle, or the
// global entry's.
void EnvGetLighting(Environment* environment, uint32_t lighting[5]);
void EnvGetBaseLighting(Environment* environment, uint32_t lighting[5]);
void EnvSelectLightZone(Environment* environment, uint32_t zone);
uint32_t EnvGetWaterKind(Environment* environment);
