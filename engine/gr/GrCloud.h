// engine/gr/GrCloud.h: particle clouds. Emitters on a model's nodes drop particles along the
// path they travelled in a frame; particles move, bounce off planes, follow colour and size ramps
// over their age and are drawn as camera-facing (or flat) triangles or quads.
// Interactive context's thread; the handle is released with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "engine/gr/GrEffect.h"

using HGrCloud = HHandle;

enum : uint32_t {
    GR_CLOUD_QUAD_GEOMETRY = 0x1,   // 4 vertices and 6 indices a particle, else one triangle
    GR_CLOUD_FLAT = 0x2,            // quads lie in the output's x-y plane, turned per particle
};

enum : uint32_t {
    CLOUD_SHAPE_DISC = 0,
    CLOUD_SHAPE_LINE = 1,
    CLOUD_SHAPE_MODEL = 2,   // from the vertices of the emitter's model
    CLOUD_SHAPE_RECT = 3,
    CLOUD_SHAPE_SPHERE = 4,
};

enum : uint32_t {
    CLOUD_OBSTACLE_BOUNCE = 0,
    CLOUD_OBSTACLE_SLIDE = 1,
    CLOUD_OBSTACLE_STOP = 2,
    CLOUD_OBSTACLE_KILL = 3,
};

// force and acceleration: three floats. Null when a rebirth probability comes without a rebirth
// cloud or the lifetime's minimum is not above 0.
HGrCloud GrCloudCreate(uint32_t transform, float scale, const float* force,
                       const float* acceleration, float drag, const GrRange* particleLifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags);
// velocity: three floats. The emitter's index, or -1 when period or the mass minimum is not
// above 0.
int32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const GrRange* size,
                          const float* velocity, const GrRange* inherit, const GrRange* outward,
                          const GrRange* random, const GrRange* particleMass);
// The emitter takes the current world transform.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);
void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model,
                            uint32_t submodelCount, const uint32_t* submodels);
// planes: four floats each (points with n . p + d > 0 are in front). Obstacles of an unknown type
// are dropped with a warning.
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float* planes, const uint32_t* types,
                         const float* dampings);
// Cells of a texture of cellsX by cellsY, frames start to start + count - 1 at fps. Ignored with a
// warning when cellsX, cellsY or count is 0.
void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellsX, uint32_t cellsY, uint32_t start,
                        uint32_t count, float fps);
// Key times in seconds of particle age, ascending.
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t rampKeyCount, const float* rampTime,
                         const uint32_t* rampColor);
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t rampKeyCount, const float* rampTime,
                         const float* rampScale);
// wind: three floats, unused; active: one flag per emitter (count of them). Non-zero while the
// cloud has particles.
uint32_t GrCloudUpdate(HGrCloud cloud, float dt, const float* wind, uint32_t count,
                       const uint32_t* active);
// How busy the cloud is: the number of live particles (0 when empty).
float GrCloudGetActivity(HGrCloud cloud);
// Removes the emitters; the particles live on for at most the returned seconds.
float GrCloudClearEmitters(HGrCloud cloud);
