// engine/gr/GrLightning.h: lightning, short-lived jagged bolts from source points to target
// points that the model moves every frame. Each source fires at its own period at a random target
// among those its mask allows. Interactive context's thread; released with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "engine/gr/GrEffect.h"

using HGrLightning = HHandle;

enum : uint32_t {
    LIGHTNING_SHAPE_DISC = 0,
    LIGHTNING_SHAPE_HEMISPHERE = 1,   // on the side facing the other end
    LIGHTNING_SHAPE_SPHERE = 2,
};

// Creation flags: each bolt's texture starts at its own random offset.
constexpr uint32_t GR_LIGHTNING_RANDOM_OFFSET = 0x1;
constexpr uint32_t GR_LIGHTNING_MAX_TARGETS = 32;

// lifetime in seconds; flickerRate: reshapes per second (0 never); numSegments: interior points
// of a bolt (0 is taken as 1); scrollSpeed: texture repeats per second; textureLength: bolt
// length per repeat; amplitude: displacement relative to the bolt's length.
HGrLightning GrLightningCreate(uint32_t transform, const GrRange* lifetime, float flickerRate,
                               uint32_t numSegments, float scrollSpeed, float textureLength,
                               float halfWidth, float amplitude, uint32_t flags);
// period in seconds (at least 0.01); position: three floats; targetMask: bit t lets the source
// hit target t. Returns the source's index.
uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period,
                              const GrRange* size, const float* position, uint32_t targetMask);
// At most GR_LIGHTNING_MAX_TARGETS targets.
void GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const GrRange* size,
                          const float* position);
// Moving an endpoint drags the live bolts attached to it.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          const GrRange* size, const float* position, uint32_t targetMask);
void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape,
                          const GrRange* size, const float* position);
// Colours over a bolt's age; key times in seconds, ascending.
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t keyCount, const float* times,
                             const uint32_t* colors);
// dt in seconds (at most 1 is used). Only sources and targets whose bits are set take part.
// Non-zero while bolts exist.
uint32_t GrLightningUpdate(HGrLightning lightning, float dt, uint32_t sourceMask,
                           uint32_t targetMask);
