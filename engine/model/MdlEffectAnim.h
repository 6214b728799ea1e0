// engine/model/MdlEffectAnim.h: what a model animates besides its skeleton: submodel colours from
// colour tables, shader constants of binary materials, parts switched by visibility tracks, and
// the renderer's effect objects the build made (clouds, cloths, lightnings, streaks) with the
// model lights. Every step addresses submodels in the build's order: geosets, clouds, cloths,
// lightnings, streaks. Indices come from files: one that points past its array is skipped.
// Main context thread.
#pragma once
#include <cstdint>

#include "engine/model/MdlModel.h"

// Colour tables of a skeleton sampled as one colour word (0xAARRGGBB). table is 1-based (0 or one
// past the skeleton's tables: white); flag 0x4 takes time as the play time, else the model clock
// loops over the table's span; alpha is scaled by alphaScale.
constexpr uint32_t MDL_COLOR_ON_PLAY_TIME = 0x4;
uint32_t SampleColorTable(const ModelSkeleton* skeleton, uint32_t table, uint32_t flags,
                          int32_t time, float alphaScale);

// A light animation record (as the reader leaves it) at a time: each track with keys replaces the
// file's value of the light.
struct MdlLightSample {
    uint8_t color[3];
    float values[3];   // intensity, near, far (far 0: no range)
};
MdlLightSample MdlSampleLightAnim(const uint8_t* record, const MdlLight& light, int32_t time);

// The steps of one animated frame, in the order IModelAnimateEffects runs them.
void IModelAnimateColors(ModelInstance* model);
void IModelAnimateParams(ModelInstance* model);
void IModelAnimateVisibility(ModelInstance* model);
// Non-zero while a cloud may still hold particles.
uint32_t IModelUpdateClouds(ModelInstance* model, int32_t ticks);
void IModelUpdateCloth(ModelInstance* model, int32_t ticks, bool switchAllowed);
// Non-zero while bolts exist.
uint32_t IModelUpdateLightning(ModelInstance* model, int32_t ticks);
void IModelUpdateStreaks(ModelInstance* model, int32_t ticks);
void IModelAnimateLights(ModelInstance* model, int32_t time);
// All of them, after the skeleton pass; update flag 2 (a kept detail level) keeps the cloths at
// their detail. Sets or clears MODEL_STATE_PARTICLES.
void IModelAnimateEffects(ModelInstance* model, int32_t ticks, uint32_t updateFlags);

// ModelGetCloudActivity of a model record.
float IModelGetCloudActivity(ModelInstance* model, uint32_t mark);

// Called by the skeleton pass with the world transform at a link point's node: the state rows of
// the streak emitters that start at that link point take their local position and direction as
// world vectors.
void IModelAttachStreakEmitters(ModelInstance* model, uint32_t linkIndex);

// Where a streak emitter record keeps what the animation reads (the build reads the rest).
enum : uint32_t {
    MDL_STREAK_EMITTER_FLAGS = 0,   // bit 3: the colour runs on the play time
    MDL_STREAK_EMITTER_STREAK = 4,
    MDL_STREAK_EMITTER_START_LINK = 8,
    MDL_STREAK_EMITTER_END_LINK = 12,
    MDL_STREAK_EMITTER_POSITION = 16,    // 3 x f32, local to the start link point's node
    MDL_STREAK_EMITTER_DIRECTION = 28,   // 3 x f32
};
