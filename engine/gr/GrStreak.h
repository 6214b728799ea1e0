// engine/gr/GrStreak.h: streaks, ribbon trails behind moving edges (weapon swings, fast limbs).
// Each emitter follows an edge of two points and drops a pair of points at a fixed period of
// time or distance; the drops fade out over a lifetime. Interactive context's thread; released
// with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"

using HGrStreak = HHandle;

enum : uint32_t {
    GR_STREAK_NO_FADE = 0x1,         // alpha stays full
    GR_STREAK_FIXED_TEXTURE = 0x2,   // texture coordinates stay with the drops
    GR_STREAK_BY_DISTANCE = 0x4,     // time is the distance edge point A travels
};

HGrStreak GrStreakCreate(uint32_t transform);
// The emitter's index, or -1 when the lifetime or the drop period is not above 0, or their ratio
// asks for more drops than a strip can index.
int32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float dropPeriod, float textureScale,
                           uint32_t flags);
// dt in seconds; the points and velocities: three floats each, in world space.
void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float dt, const float* pointA,
                           const float* velocityA, const float* pointB, const float* velocityB);
void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, uint32_t color);
// The streak's bounds become the union of its emitters' bounds.
void GrStreakUpdateBounds(HGrStreak streak);
