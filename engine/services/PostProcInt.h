// engine/services/PostProcInt.h: the render targets and the full-screen passes post-processing
// draws with (PostProcPass.cpp), and what its tests read of the effect state. Render thread only.
#pragma once
#include <cstdint>

#include "engine/services/PostProc.h"

// Render targets: 0 the screen, 1 and 2 a quarter of its width and height, 3 and 4 full size.
enum : uint32_t {
    POSTPROC_TARGET_SCREEN = 0,
    POSTPROC_TARGETS = 5,
};

// Effect bits of PostProcUpdate and PostProcRender.
enum : uint32_t {
    POSTPROC_BLOOM = 0x1,
    POSTPROC_OVERLAYS = 0x2,
    POSTPROC_MOTION_BLUR = 0x4,
    POSTPROC_GRADING = 0x8,
};

// wanted: bit 1 << t for target t. Makes the targets and registers the passes' constants.
void PostProcTargetsInit(uint32_t wanted);
void PostProcTargetsRelease();
// Checks the targets against the back buffer's size and the device's resets; false leaves
// post-processing off for this frame.
bool PostProcTargetsPrepare();
bool PostProcTargetsFailed();

// Makes a target active (the screen with its depth buffer) and clears it.
void PostProcBeginTarget(uint32_t target, uint32_t clear, uint32_t colour);
void PostProcRenderModels(uint32_t count, const HGrModel* models);
// The screen active again.
void PostProcEndTarget();

// From the screen (source 0) a device copy; else the copy pass onto dest.
void PostProcPassCopy(uint32_t source, uint32_t dest);
void PostProcPassDownsample(uint32_t source, uint32_t dest);
void PostProcPassBlur(uint32_t source, uint32_t dest, bool vertical, float scale);
void PostProcPassMotionBlur(uint32_t source, uint32_t dest, float alpha, float zoom);

struct PostProcGrade {
    float bloom;
    uint32_t screenBlend;   // the bloom screen-blended, no grading
    uint32_t grading;
    float tintAmount, saturation;
    float tint[3];
    uint32_t distort;
    float amplitude, frequency, time;
};
// Composes scene and bloom into dest by the grade's pass.
void PostProcPassComposite(uint32_t scene, uint32_t bloom, uint32_t dest,
                           const PostProcGrade& grade);

// What PostProcUpdate decided last (tests).
uint32_t PostProcGetEffectBits();
// The effect bits the last PostProcRender drew its passes for; 0 when it drew the frame directly
// (with the grey overlay in bloom's stead). Tests and benchmarks tell the two paths apart by it.
uint32_t PostProcGetFrameBits();
