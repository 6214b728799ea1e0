// engine/map/environment/EnvFireworks.h: a firework show: rockets that rise to random points of
// the sky, trail smoke and burst into sparks, and sky flashes, drawn as camera-facing billboards
// in four particle groups through one model, with one light that takes the colour of the latest
// burst. The thread of the event context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct EnvFireworks;

constexpr uint32_t ENV_FIREWORK_GROUPS = 4;
constexpr uint32_t ENV_FIREWORK_KINDS = 3;
constexpr uint32_t ENV_FIREWORK_CAP = 20;   // objects alive (all shows) stay below it
constexpr float ENV_FIREWORK_SKY_RADIUS = 14036.0f;

struct EnvParticle {
    Vector3 position;
    Vector3 velocity;
    Vector3 acceleration;
    float age;
    float life;
    float size0, size1;
    uint8_t colour[4];   // blue, green, red, alpha
    uint32_t light;      // this particle carries the show's light
    float fadeIn;        // fraction of life over which it fades in
    float hold;          // fraction of life after fadeIn at full strength
};

// Texture names of the four groups (null: none), the show's sound (null: silent); mode 0 picks the
// first palette, any other the second.
EnvFireworks* EnvFireworksCreate(const char16_t* const textures[ENV_FIREWORK_GROUPS],
                                 const char16_t* sound, uint32_t mode);
void EnvFireworksDestroy(EnvFireworks* show);
void EnvFireworksUpdate(EnvFireworks* show, float seconds, const Vector3& focus,
                        const Vector3& viewDirection);
void EnvFireworksCollect(EnvFireworks* show, TArray<HHandle>* models);
void EnvFireworksAddParticle(EnvFireworks* show, uint32_t group, const EnvParticle& particle,
                             bool wantsLight);

// ---- What tests look at ----
// Firework objects alive in the process.
uint32_t EnvFireworksAlive();
uint32_t EnvFireworksActiveCount(const EnvFireworks* show);
uint32_t EnvFireworksParticleCount(const EnvFireworks* show, uint32_t group);
const EnvParticle& EnvFireworksParticle(const EnvFireworks* show, uint32_t group, uint32_t index);
// The light's colour (red, green, blue) and intensity as last set; whether a particle holds it.
void EnvFireworksLight(const EnvFireworks* show, uint8_t colour[3], float* intensity, bool* taken);
// The palette colour c (0..5) of a mode, blue, green, red, alpha.
const uint8_t* EnvFireworksPalette(uint32_t mode, uint32_t c);
// Emits a firework object of a kind as the emitters do (it is destroyed at once when the cap is
// reached); true when it joined the show.
bool EnvFireworksLaunch(EnvFireworks* show, uint32_t kind);
