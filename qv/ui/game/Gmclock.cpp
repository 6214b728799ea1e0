// The clock overlay. The wedge runs from the angle that has elapsed (0 at the middle of the top
// edge, growing towards the right edge) round to a full turn; each triangle ends at a corner of
// the rectangle, the last one back at the top middle. All clocks share one material.
#include "qv/ui/game/Gmclock.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"

namespace {

constexpr uint32_t GMCLOCK_VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t GMCLOCK_COLOR = 0xA0000000;
constexpr uint32_t GMCLOCK_MATERIAL_FLAGS = 992;
constexpr uint32_t GMCLOCK_RENDER_GROUP = 6;

struct GmclockVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GmclockVertex) == 24);

// Sides of the rectangle: 0 left, 1 bottom, 2 right, 3 top.
struct GmclockSweepRow {
    float angleLimit;
    float slope;
    uint32_t side;
};
constexpr float PI = std::numbers::pi_v<float>;
constexpr GmclockSweepRow s_sweep[] = {
    {PI / 4, 1, 3}, {3 * PI / 4, -1, 2}, {5 * PI / 4, 1, 1}, {7 * PI / 4, -1, 0}, {2 * PI, 0, 3},
};

uint32_t s_count;   // clocks alive
HGrMaterial s_material;

// Where the ray from the centre meets the side, t being the tangent of its angle (or the slope
// of a corner). Angles are those of the rectangle squeezed to a square, so that a slope of 1
// lands on a corner of any rectangle and the sweep stretches with it.
Vector2 GmclockEdgePoint(const RectF& rect, uint32_t side, float t) {
    ASSERT_TEXT(MathRectIsValid(rect), "MathRectIsValid(rect)");
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    const float hw = (rect.x1 - rect.x0) / 2, hh = (rect.y1 - rect.y0) / 2;
    switch (side) {
        case 0:
            return {rect.x0, cy - hh / t};
        case 1:
            return {cx - hw * t, rect.y0};
        case 2:
            return {rect.x1, cy + hh / t};
        case 3:
            return {cx + hw * t, rect.y1};
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'side'");
            return {};
    }
}

void GmclockRebuild(Gmclock* clock) {
    Vector2 points[GMCLOCK_MAX_VERTICES];
    const uint32_t count = GmclockBuildWedge(clock->rect, clock->elapsed, clock->seconds, points);
    uint8_t* vertices = GrDynasetLockVertices(clock->dynaset, count);
    for (uint32_t i = 0; i < count; ++i) {
        const GmclockVertex vertex = {points[i].x, points[i].y, 0, 0xFFFFFFFF, 0.5f, 0.5f};
        memcpy(vertices + i * sizeof(vertex), &vertex, sizeof(vertex));
    }
    const Vector3 low = {clock->rect.x0, clock->rect.y0, 0};
    const Vector3 high = {clock->rect.x1, clock->rect.y1, 0};
    GrDynasetUnlockVertices(clock->dynaset, &low, &high);
}

}   // namespace

uint32_t GmclockBuildWedge(const RectF& rect, float elapsed, float seconds,
                           Vector2 out[GMCLOCK_MAX_VERTICES]) {
    const float angle = elapsed / seconds * 2 * PI;
    uint32_t row = 0;
    while (row < std::size(s_sweep) && !(s_sweep[row].angleLimit > angle))
        ++row;
    // A full turn has nothing left to cover; so has a clock of no time at all.
    if (row == std::size(s_sweep))
        return 0;
    const Vector2 centre = {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    Vector2 from = GmclockEdgePoint(rect, s_sweep[row].side, std::sin(angle) / std::cos(angle));
    uint32_t count = 0;
    for (; row < std::size(s_sweep); ++row) {
        const Vector2 to = GmclockEdgePoint(rect, s_sweep[row].side, s_sweep[row].slope);
        out[count++] = centre;
        out[count++] = from;
        out[count++] = to;
        from = to;
    }
    return count;
}

Gmclock::Gmclock(float totalSeconds)
    : dynaset(GrDynasetCreate(GMCLOCK_VERTEX_FORMAT, 0)), seconds(totalSeconds) {
    ASSERT(dynaset);
    if (!s_count++) {
        s_material = GrMaterialCreateSolidEx(&GMCLOCK_COLOR, GMCLOCK_MATERIAL_FLAGS, 0);
        ASSERT(s_material);
    }
}

Gmclock::~Gmclock() {
    HandleRelease(dynaset);
    ASSERT_TEXT(s_count, "s_count");
    if (!--s_count) {
        HandleRelease(s_material);
        s_material = nullptr;
    }
}

void GmclockSetTimes(Gmclock* clock, float elapsed, float seconds) {
    ASSERT_TEXT(elapsed <= seconds, "elapsedSeconds <= seconds");
    clock->elapsed = elapsed;
    clock->seconds = seconds;
    GmclockRebuild(clock);
}

bool GmclockAdvance(Gmclock* clock, float dt) {
    clock->elapsed = std::min(clock->elapsed + dt, clock->seconds);
    GmclockRebuild(clock);
    return clock->seconds > clock->elapsed;
}

HGrModel GmclockCreateModel(Gmclock* clock, const RectF& rect) {
    clock->rect = rect;
    GmclockRebuild(clock);
    HGrGeometry geometry = clock->dynaset;
    HGrModel model = GrModelCreate(1, &geometry, &s_material, nullptr, nullptr);
    ASSERT(model);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetRenderGroup(model, GMCLOCK_RENDER_GROUP);
    return model;
}
