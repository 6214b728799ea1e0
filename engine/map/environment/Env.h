// engine/map/environment/Env.h: the environment: sky, fog, lights of a map. The thread of the event
// context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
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

// ---- The frame (the map's update and model collection) ----
// The blend around the focus point for the frame.
void EnvUpdate(Environment* environment, Water* water, float seconds, const Vector3& focus,
               const Vector3& viewDirection);
// Colours as words 0x00RRGGBB.
struct EnvLighting {
    uint32_t ambientColor;
    float ambientIntensity;
    uint32_t sunColor;
    float sunIntensity;
    float sunAngle;
};
void EnvGetLighting(const Environment* environment, EnvLighting* lighting);
Vector3 EnvGetSunDirection(const Environment* environment);
float EnvGetWaterLevel(const Environment* environment);
float EnvGetViewDistance(const Environment* environment);
// Blue, green, red.
void EnvGetFogColor(const Environment* environment, uint8_t color[3]);
uint32_t EnvGetWaterFlags(const Environment* environment);
uint32_t EnvGetWaterReflection(const Environment* environment);
float EnvGetWindFactor(const Environment* environment);
// Clouds, sky and fireworks as seen from the camera position.
void EnvCollectModels(Environment* environment, const Vector3& eye, TArray<HHandle>* models);
void EnvSelectLightZone(Environment* environment, uint32_t zone);

// Tests: the water answers of the blend still to come in place of the built-in defaults (null:
// the defaults, which reflect nothing).
struct EnvOverride {
    uint32_t waterReflection;
    uint32_t waterFlags;
};
void EnvSetOverride(const EnvOverride* override);
