// The orbit state of the game camera and its solver: the current values follow the desired ones,
// the eye keeps out of the terrain and walls, and the three points are smoothed.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/map/MapScreens.h"
#include "qv/ui/game/camera/GmCamInt.h"

// Turns the wanted camera pose into the one shown. The turn, tilt and dolly helpers write desired
// values; GmCamStateSolve eases the current values toward them, places a front and a reverse eye
// around the focus, corrects them for terrain and walls, and feeds the smoothers. Height grows
// toward negative z, so raising a point lowers its z. GM_CAM_UNSET marks angles and points that
// are to be filled in by the next solve. While GM_CAM_FLAG_PERSIST is set, the helpers also record
// what GmCamStateRestorePersistent brings back.
static constexpr float TWO_PI = 2 * GM_CAM_PI;
static constexpr float FOCUS_CEILING = -20;   // the focus and the eyes stay this far above z = 0
static constexpr float LIFT_MARGIN = 40;      // clearance over the terrain at the eye's distance
static constexpr float JUMP_DISTANCE_SQ = 250000;   // 500 units: a cut, not a glide
// The terrain push starts its sweep this far above the eye and covers the same distance, so a
// contact can raise the eye but not lower it.
static constexpr float PUSH_START = 10000;

// The exact comparison works because the marker is stored as it is and not computed.
static bool IsUnset(float v) {
    return v == GM_CAM_UNSET;
}

// Corrects by one turn at most, which is enough for inputs within 3 pi of zero: 3.5 becomes -2.78,
// but 10 would become 3.72, still out of range.
static float WrapOnce(float a) {
    if (a > GM_CAM_PI)
        return a - TWO_PI;
    if (a < -GM_CAM_PI)
        return a + TWO_PI;
    return a;
}

void GmCamSmootherUnset(GmCamSmoother* smoother) {
    smoother->current = {GM_CAM_UNSET, GM_CAM_UNSET, GM_CAM_UNSET};
    smoother->target = smoother->current;
}

// Leaves desiredYaw, pitch, the distances and the other flags alone. The next solve copies
// desiredYaw into yaw, and the unset smoothers jump to their first points, so the view does not
// glide in from its old place.
void GmCamStateReset(GmCamState* state) {
    state->flags &= ~GM_CAM_FLAG_FREE_LOOK;
    state->yaw = GM_CAM_UNSET;
    state->m_persistentAngle = GM_CAM_UNSET;
    state->tension = GM_CAM_DEFAULT_TENSION;
    state->resetTimer = 0;
    state->desiredHeightOffset = 0;
    GmCamSmootherUnset(&state->eye);
    GmCamSmootherUnset(&state->reverseEye);
    GmCamSmootherUnset(&state->focus);
    // The field of view has no unset mark, so both values start from the shared setting.
    state->fov = GmCamGetShared().fov;
    state->fovTarget = state->fov;
}

// Shifts yaw by a full turn when more than half a turn separates it from desiredYaw, so that
// easing runs the short way. With yaw 3 and desiredYaw -3 the gap is 6; yaw becomes -3.28 and the
// gap 0.28. Yaw may therefore lie outside -pi to pi. An unset yaw is left for the solver.
void GmCamStateWrapYaw(GmCamState* state) {
    if (IsUnset(state->yaw))
        return;
    if (state->yaw - state->desiredYaw > GM_CAM_PI)
        state->yaw -= TWO_PI;
    else if (state->desiredYaw - state->yaw > GM_CAM_PI)
        state->yaw += TWO_PI;
}

void GmCamStateTurn(GmCamState* state, float delta, bool immediate) {
    state->desiredYaw = WrapOnce(state->desiredYaw + delta);
    if (state->flags & GM_CAM_FLAG_PERSIST)
        state->m_persistentAngle = state->desiredYaw;
    // An immediate turn leaves nothing to ease. Otherwise the goal alone has moved, perhaps across
    // the pi seam, and yaw must be brought back to its near side.
    if (immediate)
        state->yaw = state->desiredYaw;
    else
        GmCamStateWrapYaw(state);
}

void GmCamStateTilt(GmCamState* state, float delta, bool immediate) {
    // With kind 0 the solver derives the pitch from the distance in each frame and would overwrite
    // this tilt.
    state->kind = 1;
    state->desiredPitch =
        std::clamp(state->desiredPitch + delta, -GM_CAM_PITCH_LIMIT, GM_CAM_PITCH_LIMIT);
    if (state->flags & GM_CAM_FLAG_PERSIST)
        state->persistentPitch = state->desiredPitch;
    if (immediate)
        state->pitch = state->desiredPitch;
}

// The length of dir does not matter, since atan2 uses the signs and the ratio of its arguments.
void GmCamStateFaceDir(GmCamState* state, const Vector2& dir) {
    state->desiredYaw = std::atan2(dir.y, dir.x);
    if (state->flags & GM_CAM_FLAG_PERSIST)
        state->m_persistentAngle = state->desiredYaw;
    GmCamStateWrapYaw(state);
}

// A positive delta moves the eye away. The clamp requires minDistance not to exceed maxDistance.
void GmCamStateDolly(GmCamState* state, float delta, bool immediate) {
    state->desiredDistance =
        std::clamp(state->desiredDistance + delta, state->minDistance, state->maxDistance);
    if (state->flags & GM_CAM_FLAG_PERSIST)
        state->persistentDistance = state->desiredDistance;
    if (immediate)
        state->distance = state->desiredDistance;
}

// Measures the heading between the smoothed points, which is what the viewer sees; during a glide
// it can differ from the yaw field.
float GmCamStateViewYaw(const GmCamState* state) {
    Vector3 v;
    MathSub3d(&v, state->focus.current, state->eye.current);
    // Two unset points subtract to NaN. Minus infinity in its place gives atan2 a defined answer,
    // so no NaN gets into a yaw taken from here.
    MathReplaceNan3d(&v, -HUGE_VALF);
    return std::atan2(v.y, v.x);
}

// Goal and current yaw both take the visible heading, which drops any turn still under way.
void GmCamStateHoldViewYaw(GmCamState* state) {
    state->desiredYaw = GmCamStateViewYaw(state);
    if (state->flags & GM_CAM_FLAG_PERSIST)
        state->m_persistentAngle = state->desiredYaw;
    state->yaw = state->desiredYaw;
}

// Sets goals for yaw and distance and lets the solver ease toward them; later changes through the
// helpers are recorded again. If the stored angle is still unset, the next solve takes the yaw
// from its direction argument.
void GmCamStateRestorePersistent(GmCamState* state) {
    state->flags |= GM_CAM_FLAG_PERSIST;
    state->desiredYaw = state->m_persistentAngle;
    state->desiredDistance = state->persistentDistance;
    GmCamStateWrapYaw(state);
}

float GmCamStatePitchFromDistance(const GmCamState* state, float d) {
    const float n = state->distNearCfg;
    const float a = std::pow(d - n + 1, 0.35f);
    const float b = 1;
    const float c = std::pow(state->distFarCfg - n + 1, 0.35f);
    float t;
    // Testing both ends before dividing also covers equal near and far distances, where c - b is
    // zero.
    if (a <= b)
        t = 0;
    else if (a >= c)
        t = 1;
    else
        t = (a - b) / (c - b);
    return state->pitchNear + t * (state->pitchFar - state->pitchNear);
}

// Returns the slope, z per unit of horizontal distance, of a ray from the focus to the eye that
// clears the terrain, or k if nothing is in the way. Up is negative, so a smaller slope climbs
// more steeply. dir is the view direction; the eye lies on the opposite side of the focus.
float GmCamStateTerrainSlope(GmCamState* state, const Vector2& dir, float k, float dist,
                             const Vector3& focus) {
    if (dist == 0)
        return k;
    TArray<Vector3>& line = state->m_lineList;
    line.SetCountLower(0);
    const Vector3 far = {focus.x - dir.x * dist, focus.y - dir.y * dist, focus.z};
    MapGetScreens().MapQueryTerrainLine(focus, far, &line);
    ASSERT_TEXT(line.Count() >= 2, "m_lineList.Count() >= 2");
    // Profile form: x the horizontal distance from the focus, z the height over the focus with
    // the clearance margin growing toward the eye.
    for (Vector3& p : line) {
        // With the focus at z -80 and dist 400, terrain at z -100 and 200 units out becomes x 200
        // and z -100 - 20 + 80 = -40.
        const float x = std::hypot(p.x - focus.x, p.y - focus.y);
        p = {x, 0, p.z - LIFT_MARGIN * x / dist - focus.z};
    }
    const uint32_t count = line.Count();
    uint32_t stop = count;
    for (uint32_t i = 1; i < count; ++i) {
        const float x = line[i].x, z = line[i].z;
        const float zz = std::min(x * k, z);
        // The search stops at the first point at least dist away from the focus, measured to the
        // higher of ray and terrain. Points beyond the eye's reach must not bend the slope.
        if (dist * dist <= zz * zz + x * x) {
            stop = i;
            break;
        }
        // Steepens the ray to pass over this point. Points closer than 25 are left out, since a
        // small bump there would give a huge slope and x = 0 would divide by zero.
        if (x >= 25 && z / x <= k)
            k = z / x;
    }
    if (stop == count)
        return k;
    // Steps over points with the same x as their predecessor, because the segment slope below
    // divides by the difference.
    while (stop < count && line[stop].x == line[stop - 1].x)
        ++stop;
    if (stop == count)
        return k;
    const Vector3& prev = line[stop - 1];
    const Vector3& curr = line[stop];
    ASSERT_TEXT(curr.x > prev.x, "curr->x > prev->x");
    // The ray already runs at or above the terrain at the far end of this segment.
    if (k * curr.x <= curr.z)
        return k;
    const float m = (curr.z - prev.z) / (curr.x - prev.x);
    const float b = curr.z - m * curr.x;
    // The ray z = k * x meets the segment's line z = m * x + b at x = b / (k - m). Parallel lines
    // have no crossing, so curr.x is used instead of dividing by zero. A crossing at dist or
    // farther lies behind the eye and needs no lift.
    const float xi = k == m ? curr.x : b / (k - m);
    if (xi * xi + (xi * k) * (xi * k) >= dist * dist)
        return k;
    // The camera slides onto the terrain line at distance dist. In exact arithmetic the crossing
    // lies within dist, so the discriminant is positive; rounding near a tangent may not keep it.
    const float disc =
        std::max((2 * m * b) * (2 * m * b) - 4 * (m * m + 1) * (b * b - dist * dist), 0.0f);
    // Takes the larger root of the terrain line cut with a circle of radius dist around the focus.
    // With m = -1, b = 100 and dist = 500, disc is 1960000, X is (1400 + 200) / 4 = 400 and z is
    // -300, which is 500 from the focus; the slope returned is -0.75.
    const float X = (std::sqrt(disc) - 2 * m * b) / (2 * (m * m + 1));
    return (m * X + b) / X;
}

// Converts the pitch to a slope, lets the terrain steepen it and converts back: a slope lifted to
// -0.75 gives a pitch of 0.64. dir must point from the eye's side toward the focus.
float GmCamStateLiftPitch(GmCamState* state, const Vector2& dir, float pitch, float dist,
                          const Vector3& focus) {
    if ((dir.x == 0 && dir.y == 0) || (state->flags & GM_CAM_FLAG_NO_TERRAIN))
        return pitch;
    const float k = -std::tan(pitch);
    const float lifted = GmCamStateTerrainSlope(state, dir, k, dist, focus);
    // An unchanged slope returns the pitch itself, which avoids the rounding of a trip through tan
    // and atan.
    return lifted != k ? -std::atan(lifted) : pitch;
}

// Drops a sphere from high above the eye and, if it touches terrain on the way, leaves the eye at
// the contact height. x and y do not change. Outside the map, without samples or without contact
// the eye comes back as it was.
Vector3 GmCamTerrainPush(const Vector3& eye, float radius) {
    const RectF rect = MapGetScreens().MapGetRect();
    // The negated form also turns away NaN coordinates, which could not be converted to cell
    // indices below.
    if (!(rect.x0 <= eye.x && eye.x < rect.x1 && rect.y0 <= eye.y && eye.y < rect.y1))
        return eye;
    uint32_t samples[4];
    if (!MapGetScreens().MapTerrainGetSampleRect(samples))
        return eye;
    const auto lower = [](float v) { return int64_t(std::floor(std::max(v, 0.0f))); };
    const auto upper = [](float v) { return int64_t(std::ceil(std::max(v, 0.0f))); };
    const float s = GM_CAM_TERRAIN_SPACING;
    // Cells [i0, i1) x [j0, j1); a cell's samples run one further, so cells stop one short of the
    // sample rectangle's upper bounds.
    const int64_t i0 = std::max<int64_t>(lower((eye.x - rect.x0 - radius) / s), samples[0]);
    const int64_t i1 = std::min<int64_t>(upper((eye.x - rect.x0 + radius) / s), samples[2] - 1);
    // Rows count from the top y edge toward smaller y, hence rect.y1 - eye.y here and y - s for
    // the next row of heights.
    const int64_t j0 = std::max<int64_t>(lower((rect.y1 - eye.y - radius) / s), samples[1]);
    const int64_t j1 = std::min<int64_t>(upper((rect.y1 - eye.y + radius) / s), samples[3] - 1);
    if (i0 >= i1 || j0 >= j1)
        return eye;
    constexpr int64_t MAX_CELLS = 7;
    // Keeps the block within the fixed array: 7 cells need 8 samples a side, 64 in total.
    ASSERT(i1 - i0 <= MAX_CELLS && j1 - j0 <= MAX_CELLS);
    float heights[(MAX_CELLS + 1) * (MAX_CELLS + 1)];
    // Upper bounds are exclusive and include one sample past the last cell: cells 3 and 4 need
    // samples 3, 4 and 5, so the bounds are 3 and 6 and the row pitch is 3.
    const uint32_t block[4] = {uint32_t(i0), uint32_t(j0), uint32_t(i1 + 1), uint32_t(j1 + 1)};
    MapGetScreens().MapTerrainGetHeights(block, heights);
    const int64_t pitch = i1 - i0 + 1;
    const Vector3 start = {eye.x, eye.y, eye.z - PUSH_START};
    const Vector3 down = {0, 0, 1};
    float best = PUSH_START;
    bool hit = false;
    for (int64_t j = j0; j < j1; ++j) {
        const float y = rect.y1 - s * float(j);
        for (int64_t i = i0; i < i1; ++i) {
            const float x = rect.x0 + s * float(i);
            const float* row = heights + (j - j0) * pitch + (i - i0);
            const Vector3 h00 = {x, y, row[0]}, h10 = {x + s, y, row[1]};
            const Vector3 h01 = {x, y - s, row[pitch]}, h11 = {x + s, y - s, row[pitch + 1]};
            float d;
            // A cell is split along the diagonal from h10 to h01 into two triangles. A contact
            // shortens the range given to later sweeps, so best ends up as the first contact on
            // the way down.
            if (MathSweepSphereTriangle(start, radius, down, best, h00, h10, h01, &d)) {
                best = d;
                hit = true;
            }
            if (MathSweepSphereTriangle(start, radius, down, best, h01, h10, h11, &d)) {
                best = d;
                hit = true;
            }
        }
    }
    if (!hit)
        return eye;
    // A contact after 9970 units leaves the eye 30 units higher than it was.
    return {eye.x, eye.y, eye.z - PUSH_START + best};
}

// Covers the share rate * dt of the remaining gap: at rate 10, a dt of 0.02 covers a fifth, and
// from 0.1 on the point is reached. With jumpCheck, a point 500 units or more from the previous
// target is taken at once.
void GmCamSmootherStep(GmCamSmoother* smoother, float dt, float maxSpeed, float rate,
                       const Vector3& point, bool jumpCheck) {
    if (jumpCheck) {
        Vector3 d;
        MathSub3d(&d, point, smoother->target);
        const float distSq = d.x * d.x + d.y * d.y + d.z * d.z;
        // An unset target (infinite distance) also jumps.
        if (!(distSq < JUMP_DISTANCE_SQ)) {
            smoother->current = point;
            smoother->target = point;
            return;
        }
    }
    smoother->target = point;
    const float t = std::clamp(rate * dt, 0.0f, 1.0f);
    Vector3 step;
    MathSub3d(&step, point, smoother->current);
    step = {step.x * t, step.y * t, step.z * t};
    const float limit = maxSpeed * dt;
    // An infinite maxSpeed switches the cap off. With dt 0 as well the limit is NaN, the
    // comparison fails and the zero step stands.
    if (step.x * step.x + step.y * step.y + step.z * step.z > limit * limit) {
        Vector3 unit;
        MathNormalizeCopyUnchecked3d(&unit, step);
        step = {unit.x * limit, unit.y * limit, unit.z * limit};
    }
    smoother->current = {smoother->current.x + step.x, smoother->current.y + step.y,
                         smoother->current.z + step.z};
}

// Eases radius, heading and elevation around centre, so the point swings about it. A straight step
// between opposite sides would cut through the centre.
void GmCamSmootherStepSpherical(GmCamSmoother* smoother, float dt, const Vector3& point,
                                const Vector3& centre) {
    Vector3 d;
    MathSub3d(&d, point, smoother->target);
    // Being negated, the test also jumps when the distance is infinite or NaN, as after
    // GmCamSmootherUnset.
    if (!(d.x * d.x + d.y * d.y + d.z * d.z < JUMP_DISTANCE_SQ)) {
        smoother->current = point;
        smoother->target = point;
        return;
    }
    smoother->target = point;
    struct Polar {
        float radius, heading, elevation;
    };
    const auto polar = [&centre](const Vector3& p) {
        Vector3 r;
        MathSub3d(&r, p, centre);
        const float radius = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        // Rounding can push the ratio slightly past 1, where asin gives NaN; a zero radius has no
        // elevation at all.
        const float elevation = radius > 0 ? std::asin(std::clamp(r.z / radius, -1.0f, 1.0f)) : 0;
        return Polar{radius, std::atan2(r.y, r.x), elevation};
    };
    const Polar from = polar(smoother->current), to = polar(point);
    const float t = std::clamp(10 * dt, 0.0f, 1.0f);
    const float radius = from.radius + (to.radius - from.radius) * t;
    const float elevation = from.elevation + (to.elevation - from.elevation) * t;
    // Heading is an angle with a seam at pi, so it cannot be interpolated as a plain number like
    // the other two.
    const float heading = MathAngleLerp(from.heading, to.heading, 10, dt);
    smoother->current = {std::cos(elevation) * std::cos(heading) * radius + centre.x,
                         std::cos(elevation) * std::sin(heading) * radius + centre.y,
                         std::sin(elevation) * radius + centre.z};
}

void GmCamFovSmooth(float* current, float* target, float dt, float fov) {
    *target = fov;
    *current += std::clamp(10 * dt, 0.0f, 1.0f) * (*target - *current);
}

// Runs one frame, and its stages build on each other: fill unset angles, ease, place the points,
// lift them over terrain, apply the ceiling, test walls, smooth. The terrain, ceiling and wall
// corrections change local points and not the state's pitch or distance, so the view recovers by
// itself once the obstacle is gone.
void GmCamStateSolve(GmCamState* state, float dt, float tension, const Vector3& focusPoint,
                     const Vector2& direction, float fov) {
    // A slow rate handed over by one controller eases back to the default, not at once.
    if (tension == GM_CAM_DEFAULT_TENSION)
        state->tension += std::clamp(dt, 0.0f, 1.0f) * (GM_CAM_DEFAULT_TENSION - state->tension);
    else
        state->tension = tension;
    const float rate = state->tension;

    // The goal must be filled before yaw and the stored angle copy it, and all of them before the
    // easing, which cannot work from an unset value.
    if (IsUnset(state->desiredYaw))
        state->desiredYaw = std::atan2(direction.y, direction.x);
    if (IsUnset(state->yaw))
        state->yaw = state->desiredYaw;
    if (IsUnset(state->m_persistentAngle)) {
        state->m_persistentAngle = state->desiredYaw;
        ASSERT_TEXT(!IsUnset(state->m_persistentAngle), "m_persistentAngle != (float)HUGE_VAL");
    }

    // Higher kinds skip the easing and use yaw, pitch, distance and height offset just as the
    // caller left them.
    if (state->kind <= 1) {
        if (state->kind == 0) {
            state->desiredDistance =
                std::clamp(state->desiredDistance, state->minDistance, state->maxDistance);
            state->desiredPitch = GmCamStatePitchFromDistance(state, state->desiredDistance);
        }
        state->yaw = MathAngleLerp(state->yaw, state->desiredYaw, rate, dt);
        state->pitch = MathAngleLerp(state->pitch, state->desiredPitch, rate, dt);
        state->distance = MathLerpRate(state->distance, state->desiredDistance, rate, dt);
        state->heightOffset =
            MathLerpRate(state->heightOffset, state->desiredHeightOffset, rate, dt);
        if (state->kind == 1 && state->pitch < 0) {
            // The eye stays at most 60 units below the focus.
            const float s = std::max(std::cos(state->pitch + GM_CAM_PI / 2), 0.001f);
            // The cosine equals sin(-pitch), so 60 / s is the distance at which the eye hangs 60
            // below the focus: at pitch -0.5, s is 0.479 and the cap about 125. The 0.001 floor
            // avoids a division by zero near level, and minDistance wins over the cap.
            state->distance = std::max(std::min(60 / s, state->distance), state->minDistance);
        }
    }

    Vector3 focus = {focusPoint.x, focusPoint.y, focusPoint.z + state->heightOffset};
    focus.z = std::min(focus.z, FOCUS_CEILING);

    const float c = std::cos(state->yaw), s = std::sin(state->yaw);
    // The two eyes stand over different ground, so each gets its own lifted pitch.
    float pitchFront = state->pitch, pitchBack = state->pitch;
    if (!(state->flags & (GM_CAM_FLAG_GROUND_CLAMP | GM_CAM_FLAG_NO_TERRAIN))) {
        pitchFront = GmCamStateLiftPitch(state, {c, s}, state->pitch, state->distance, focus);
        pitchBack = GmCamStateLiftPitch(state, {-c, -s}, state->pitch, state->distance, focus);
    }
    const float d = state->distance;
    Vector3 eye = {focus.x - d * c * std::cos(pitchFront), focus.y - d * s * std::cos(pitchFront),
                   focus.z - d * std::sin(pitchFront)};
    Vector3 reverse = {focus.x + d * c * std::cos(pitchBack), focus.y + d * s * std::cos(pitchBack),
                       focus.z - d * std::sin(pitchBack)};

    // With the ground clamp the slope lift above was skipped; instead each eye is kept at least
    // 100 above the altitude at its own x and y.
    if ((state->flags & GM_CAM_FLAG_GROUND_CLAMP) && !(state->flags & GM_CAM_FLAG_NO_TERRAIN)) {
        for (Vector3* e : {&eye, &reverse}) {
            const float ground = MapGetScreens().MapGetAltitude(e->x, e->y, 0) - 100;
            e->z = std::min(e->z, ground);
        }
    }

    // Both eyes and the focus rise by the larger of the two corrections, which keeps the view
    // directions. Eye z 10 and reverse z -5 ask for -30 and -15, so everything moves by -30.
    float corr = 0;
    if (eye.z > FOCUS_CEILING)
        corr = FOCUS_CEILING - eye.z;
    if (reverse.z > FOCUS_CEILING && FOCUS_CEILING - reverse.z < corr)
        corr = FOCUS_CEILING - reverse.z;
    if (corr != 0) {
        eye.z += corr;
        reverse.z += corr;
        focus.z += corr;
    }

    if (!(state->flags & GM_CAM_FLAG_NO_COLLIDE) && state->distance > 55) {
        float fraction;
        // On a hit, fraction is how far along the line from focus to eye the eye may go: 0.6
        // leaves it at 60 percent of the distance. The terrain push follows because the shortened
        // position can be closer to the ground.
        if (MapGetScreens().MapQueryLineOfSight(focus, eye, 4, &fraction))
            eye = {focus.x + (eye.x - focus.x) * fraction, focus.y + (eye.y - focus.y) * fraction,
                   focus.z + (eye.z - focus.z) * fraction};
        eye = GmCamTerrainPush(eye, GM_CAM_PUSH_RADIUS);
    }

    // The reverse eye is smoothed along with the front one, so switching to the reverse view finds
    // a settled point.
    GmCamSmootherStep(&state->eye, dt, HUGE_VALF, 10, eye, true);
    GmCamSmootherStep(&state->reverseEye, dt, HUGE_VALF, 10, reverse, true);
    GmCamSmootherStep(&state->focus, dt, HUGE_VALF, 10, focus, true);
    GmCamFovSmooth(&state->fov, &state->fovTarget, dt, fov);

    // The timers count up here and are zeroed by the events they are named for, so they hold the
    // time since the last one.
    for (float* timer : {&state->walkTimer, &state->inputTimer, &state->clickTimer,
                         &state->targetTimer, &state->resetTimer, &state->zoomTimer})
        *timer += dt;
}

// Bit 4 takes precedence over bit 2, so a drag with both turns the view. Changes are immediate:
// the view follows the pointer without easing in the solver.
void GmCamController::Rotate(GmCamState* state, uint32_t flags, const Vector2& delta) {
    const float r = GmCamGetShared().rotationSpeed * GM_CAM_MOUSE_ANGLE;
    if (flags & 4) {
        if (delta.x != 0)
            GmCamStateTurn(state, -delta.x * r, true);
        if (delta.y != 0)
            GmCamStateTilt(state, -delta.y * r, true);
    } else if ((flags & 2) && delta.y != 0) {
        // Zooming in slows down near the minimum distance.
        float factor = 1;
        // A desired distance of 212.5 gives 0.5 and 400 or more gives full speed. The 0.2 floor,
        // reached at 100, keeps the zoom from stalling.
        if (delta.y > 0)
            factor = std::max(0.2f, std::min(1.0f, (state->desiredDistance - 25) / 375));
        GmCamStateDolly(state, -delta.y * 750 * factor, true);
        state->zoomTimer = 0;
    }
}

// Positive steps move in by 93.75 units each: 4 steps from 700 lead to 325, limits permitting.
// Goal and current distance both change, so the zoom is not eased here. Zero steps leave zoomTimer
// running.
void GmCamController::Zoom(GmCamState* state, int32_t steps) {
    if (steps == 0)
        return;
    const float v = std::clamp(state->desiredDistance - float(steps) * 93.75f, state->minDistance,
                               state->maxDistance);
    state->desiredDistance = v;
    if (state->flags & GM_CAM_FLAG_PERSIST)
        state->persistentDistance = v;
    state->distance = v;
    state->zoomTimer = 0;
}
