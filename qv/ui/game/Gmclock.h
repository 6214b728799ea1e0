// qv/ui/game/Gmclock.h: the clock overlay: a translucent black wedge over a rectangle that sweeps
// away clockwise from the top middle as its time runs out (recharge clocks over skill icons).
// Game view thread. A clock is embedded in its user; the model GmclockCreateModel returns is the
// caller's to release.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModel.h"

class Gmclock {
public:
    explicit Gmclock(float seconds);
    ~Gmclock();
    Gmclock(const Gmclock&) = delete;
    Gmclock& operator=(const Gmclock&) = delete;

    HGrDynaset dynaset;
    float elapsed = 0;
    RectF rect = {};
    float seconds;
};

// At most five triangles cover the wedge.
constexpr uint32_t GMCLOCK_MAX_VERTICES = 15;

// elapsed <= seconds ("elapsedSeconds <= seconds").
void GmclockSetTimes(Gmclock* clock, float elapsed, float seconds);
// Runs the clock on by dt, never past its total; true while time is left.
bool GmclockAdvance(Gmclock* clock, float dt);
HGrModel GmclockCreateModel(Gmclock* clock, const RectF& rect);
// The wedge's triangles {centre, edge point, edge point} for the share elapsed / seconds of a
// turn: the count of vertices written (none once the time is up).
uint32_t GmclockBuildWedge(const RectF& rect, float elapsed, float seconds,
                           Vector2 out[GMCLOCK_MAX_VERTICES]);
