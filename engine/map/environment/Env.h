// engine/map/environment/Env.h: the environment of a map: the global settings and the local ones
// tied to areas of the ground, blended every frame around the camera's focus into fog, haze,
// lights, wind, sky, clouds and the water's look. The thread of the event context that owns the
// map; the map owns its environment.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Terrain;
struct Water;
struct Environment;

// The built-in defaults over the world rectangle, without terrain and water.
Environment* EnvCreateDefault(const RectF& rect);
// Null when the Environment chunk is refused.
Environment* EnvLoad(const RectF& rect, uint32_t bytes, const void* body, const char16_t* names,
                     Terrain* terrain, Water* water);
void EnvDestroy(Environment* environment);
// The player's fog distance preference, at least 0.1; the next blend applies it.
void EnvSetFogScale(float scale);
float EnvGetFogScale();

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

// Fades from the environment of one tag to another's over the seconds.
void EnvFade(Environment* environment, uint32_t fromTag, uint32_t toTag, float seconds);
// Fireworks: four textures, the sky's, the sound, mode 0 or 1.
void EnvFireworksStart(Environment* environment, const char16_t* const textures[4],
                       const char16_t* skyTexture, const char16_t* sound, uint32_t mode);
void EnvFireworksStop(Environment* environment);
// The global entry's lighting, unblended.
void EnvGetBaseLighting(const Environment* environment, EnvLighting* lighting);
uint32_t EnvGetWaterKind(Environment* environment);

// The environment's water answers as the map's frame reaches them. One interface: its program
// implementation forwards to the functions above, the fake of
// engine/map/environment/tests/support scripts them. Main context thread; not owned.
class EnvQueries {
public:
    virtual uint32_t EnvGetWaterFlags(const Environment* environment) = 0;
    virtual uint32_t EnvGetWaterReflection(const Environment* environment) = 0;

protected:
    ~EnvQueries() = default;
};

EnvQueries& EnvGetQueries();
// Tests install their fake; null puts the blend's answers back.
void EnvSetQueries(EnvQueries* queries);
