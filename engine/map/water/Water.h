// engine/map/water/Water.h: the map's water surface: a disc at the current water level, shaded by
// the best of five techniques the environment asks for and the device can draw, with the
// reflection target the map renders the mirrored scene into. The thread of the event context that
// owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct Water;

constexpr uint32_t WATER_NOISE_LAYERS = 32;
constexpr uint32_t WATER_TECHNIQUES = 5;
constexpr uint32_t WATER_TECHNIQUE_UNCHOSEN = 5;
constexpr uint32_t WATER_CHUNK_VERSION = 1;
constexpr uint32_t WATER_DISC_VERTICES = 385;
constexpr uint32_t WATER_DISC_INDICES = 2142;

// What the environment's blend hands the water each frame. Colours are stored blue, green, red,
// alpha.
struct WaterSettings {
    float waterLevel;
    float radius;
    // Amplitude, pattern scale, second pattern scale, pattern scroll, base scale, base scroll,
    // fresnel factor, specular intensity, specular size.
    float waterParams[9];
    float wind[2];
    uint8_t waterColor1[4];   // absorption
    uint8_t waterColor2[4];   // the model's colour and the pattern's
};

Water* WaterCreate();
// Never fails: a body of another version or too short keeps low quality; an empty body asks for
// high quality. names: up to 32 noise texture names, each NUL-terminated, the list ended by an
// empty one; a missing or empty name leaves that layer the default noise.
Water* WaterLoad(uint32_t bytes, const void* body, const char16_t* names);
void WaterDestroy(Water* water);

float WaterGetZ(const Water* water);
// The environment's per-frame call. lightColour: blue, green, red.
void WaterUpdate(Water* water, float seconds, const Vector3& focus, const Vector3& lightDirection,
                 const uint8_t lightColour[3], const WaterSettings& settings,
                 uint32_t* reflectionWanted);
// Pattern and perturbation file names ("" for none); a change forces a new technique.
void WaterSetTexture1(Water* water, const char16_t* name);
void WaterSetTexture2(Water* water, const char16_t* name);
// 0 low, 1 high.
void WaterSetReflectQuality(Water* water, uint32_t quality);
uint32_t WaterGetReflectQuality(const Water* water);
// 0..4, or WATER_TECHNIQUE_UNCHOSEN until an update chose one.
uint32_t WaterGetTechnique(const Water* water);
void WaterGetReflectionSize(const Water* water, uint32_t* width, uint32_t* height);

// The frame: the disc while visible, and the reflection rendered from the given models.
void WaterCollectModels(Water* water, TArray<HHandle>* models);
void WaterRenderReflection(Water* water, uint32_t count, const HHandle* models);

// ---- Generators (exposed for their tests) ----
// The reflection target's size for a quality and a render size (0 x 0 below 2 x 2).
void WaterReflectionSize(uint32_t quality, uint32_t renderWidth, uint32_t renderHeight,
                         uint32_t* width, uint32_t* height);
uint8_t WaterFresnelTexel(uint32_t column, uint32_t width);
// du and dv of the crossed waves at amplitude a.
void WaterPerturbationTexel(uint32_t column, uint32_t row, uint32_t width, uint32_t height,
                            float amplitude, int8_t out[2]);
uint8_t WaterSpecularTexel(uint32_t column, uint32_t row, uint32_t width, uint32_t height);
// The disc: WATER_DISC_VERTICES vertices of position and normal (6 floats each) and
// WATER_DISC_INDICES indices.
void WaterBuildDisc(float radius, float* vertices, uint16_t* indices);
