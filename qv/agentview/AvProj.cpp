// Projectiles: models that fly from a start to an end point in a given time along an arc that
// clears the ground between them, turned along their flight, optionally trailing a streak, with
// an impact sound on arrival. Purely visual: the hit is decided elsewhere.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/map/Map.h"
#include "engine/model/mdlpreload/MdlPreload.h"
#include "qv/agentview/AvInt.h"

namespace {
// Launches models on parabolic arcs and moves them until their time is up. Creation checks the
// input, samples the terrain between the two points and solves one arc, which stays fixed for the
// whole flight; each update only advances the age and evaluates position and direction from it.
// Objects move between an active and a free list, so a finished projectile is reused by a later
// launch. A streak has to be chosen after creation and before the first update that advances the
// age, since it is started there.
constexpr uint32_t PROJ_FLIGHT_ANIMATION = 0xF60D3909;
// The horizontal distance must lie between 12 and 5000 units.
constexpr float PROJ_MIN_DISTANCE_SQ = 144.0f;
constexpr float PROJ_MAX_DISTANCE_SQ = 2.5e7f;
// Used as the factor of t squared, not half of it, so z really accelerates by 1440. It is positive
// because z grows downwards.
constexpr float PROJ_GRAVITY = 720.0f;
constexpr float PROJ_MAX_ACCEL = 7200.0f;
constexpr float PROJ_MAX_VZ = 5000.0f;
// Shorter flights never bend around the ground.
constexpr float PROJ_MIN_BENDING_TIME = 0.25f;
// An arrival overshot by this much in one step lands silently.
constexpr float PROJ_IMPACT_WINDOW = 1.0f;

struct ProjState {
    // Both lists run through the same link member, so a projectile can be in only one of them at a
    // time.
    TList<AvProjectile> active{LIST_LINK_OFFSET(AvProjectile, link)};
    TList<AvProjectile> free{LIST_LINK_OFFSET(AvProjectile, link)};
    // Scratch space for SolveFlight, kept between launches to reuse its memory; its content means
    // nothing after the solve.
    TArray<Vector3> profile;
};
ProjState s_proj;   // main context thread only

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vector3 PositionAt(const AvProjectile* proj, float t) {
    const AvProjFlight& f = proj->flight;
    return {proj->start.x + f.vx * t, proj->start.y + f.vy * t,
            proj->start.z + t * (f.vz + f.accel * t)};
}

void Normalize(Vector3* v) {
    float scale = v->x * v->x + v->y * v->y + v->z * v->z;
    MathFastRecipSqrt(&scale);
    *v = {v->x * scale, v->y * scale, v->z * scale};
}

void Place(AvProjectile* proj) {
    const float t = proj->age;
    const AvProjFlight& fl = proj->flight;
    // The derivative of PositionAt, which is why accel counts twice here.
    Vector3 f{fl.vx, fl.vy, fl.vz + 2.0f * fl.accel * t};
    Normalize(&f);
    if (proj->flags & PROJ_FLAG_BACKWARDS)
        f = {-f.x, -f.y, -f.z};
    ASSERT_TEXT(std::fabs(f.x) < float(HUGE_VAL), "(float)fabs(forward.x) < (float)HUGE_VAL");
    ASSERT_TEXT(std::fabs(f.y) < float(HUGE_VAL), "(float)fabs(forward.y) < (float)HUGE_VAL");
    ASSERT_TEXT(std::fabs(f.z) < float(HUGE_VAL), "(float)fabs(forward.z) < (float)HUGE_VAL");
    if (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f) {
        AvLogf(2, u"Projectile forward: (%g,%g,%g)", double(f.x), double(f.y), double(f.z));
        f = {0.57735f, 0.57735f, 0.57735f};
    }
    // The upward direction (0, 0, -1) with its part along f removed, which holds only for a unit
    // f. A level f of (1, 0, 0) gives u = (0, 0, -1) and s = (0, 1, 0). A vertical f would leave u
    // zero, but a solved flight has some horizontal speed.
    Vector3 u{f.x * f.z, f.y * f.z, f.z * f.z - 1.0f};
    Normalize(&u);
    Vector3 s{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    Normalize(&s);
    ASSERT_TEXT(std::fabs(u.y) < float(HUGE_VAL), "(float)fabs(up.y) < (float)HUGE_VAL");
    ASSERT_TEXT(std::fabs(u.z) < float(HUGE_VAL), "(float)fabs(up.z) < (float)HUGE_VAL");
    ASSERT_TEXT(std::fabs(s.y) < float(HUGE_VAL), "(float)fabs(norm.y) < (float)HUGE_VAL");
    ASSERT_TEXT(std::fabs(s.z) < float(HUGE_VAL), "(float)fabs(norm.z) < (float)HUGE_VAL");
    // The model takes the second and third rows of the matrix whose columns are s, f and u.
    ModelSetPositionUp(proj->model, PositionAt(proj, t), {s.y, f.y, u.y}, {s.z, f.z, u.z});
}

bool SolveFlight(AvProjectile* proj) {
    ASSERT_TEXT(proj->end.x != proj->start.x || proj->end.y != proj->start.y ||
                    proj->end.z != proj->start.z,
                "proj->end != proj->start");
    TArray<Vector3>& profile = s_proj.profile;
    profile.SetCountLower(0);
    if (!MapQueryTerrainLine(proj->start, proj->end, &profile))
        return false;
    ASSERT_TEXT(profile.Count(), "m_count");
    for (Vector3& p : profile) {
        const float dx = p.x - proj->start.x, dy = p.y - proj->start.y;
        // AvProjSolveArc expects this form: x is the horizontal distance from the start, z the
        // height relative to it, y unused.
        p = {std::sqrt(dx * dx + dy * dy), 0.0f, p.z - proj->start.z};
    }
    return AvProjSolveArc(profile, proj->start, proj->end, proj->duration, &proj->flight);
}

void Retire(AvProjectile* proj) {
    HandleReleaseSafe(proj->model);
    proj->model = nullptr;
    s_proj.free.LinkTail(proj);
}
}   // namespace

bool AvProjSolveArc(const TArray<Vector3>& profile, const Vector3& start, const Vector3& end,
                    float duration, AvProjFlight* out) {
    const float T = duration;
    Vector3 last = profile[profile.Count() - 1];
    // The smaller z is the higher point, so the arc ends on the ground if the end point lies
    // beneath it.
    last.z = std::min(last.z, end.z - start.z);
    const float hv = last.x / T;
    // The loop below divides by this speed.
    if (hv == 0.0f)
        return false;
    float a = PROJ_GRAVITY;
    // Chosen so that the arc reaches last.z at time T whatever a is.
    float vz = last.z / T - T * a;
    if (T > PROJ_MIN_BENDING_TIME)
        for (uint32_t i = 1; i + 1 < profile.Count(); ++i) {
            // Larger z is lower, so the test finds ground the arc would pass under. With T = 1,
            // last.x = 600 and last.z = 0, the arc is at z = -180 halfway; ground at -250 there
            // raises a from 720 to 1000, and the arc then touches it. A larger a lifts the arc
            // everywhere between its ends, so points already passed stay cleared and one pass is
            // enough.
            const Vector3& p = profile[i];
            const float tp = p.x / hv;
            if (!(tp * (tp * a + vz) > p.z))
                continue;
            // The arc through the start, p and the end.
            const float l = (p.x - hv * T) * (p.x * T);
            // Zero for a point straight above or below the start or end, where no choice of a
            // changes the height.
            if (l != 0.0f) {
                a = std::min(hv * (T * hv * p.z - p.x * last.z) / l, PROJ_MAX_ACCEL);
                vz = last.z / T - T * a;
            }
        }
    const float angle = std::atan2(end.y - start.y, end.x - start.x);
    out->vx = hv * std::cos(angle);
    out->vy = hv * std::sin(angle);
    out->vz = vz;
    out->accel = a;
    // The limit on vz also bounds the time: a level flight of 7 seconds needs at least 720 * 7 =
    // 5040 and is refused.
    return (out->vx != 0.0f || out->vy != 0.0f) && std::fabs(a) <= PROJ_MAX_ACCEL &&
           std::fabs(vz) <= PROJ_MAX_VZ;
}

// Returns null when no flight is possible. The pointer is good for this flight only: after arrival
// the object goes to the free list and may be handed out again.
AvProjectile* AvProjCreate(const char16_t* modelFile, const Vector3& start, const Vector3& end,
                           float duration, uint32_t flags) {
    if (duration == 0.0f || !ModelPreload(modelFile))
        return nullptr;
    // Any non-finite coordinate (not only an infinite x) would reach the flight's assertions.
    if (!Finite(start) || !Finite(end) || !std::isfinite(duration))
        return nullptr;
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > PROJ_MAX_DISTANCE_SQ || d2 < PROJ_MIN_DISTANCE_SQ)
        return nullptr;
    AvProjectile* proj = s_proj.free.Head();
    if (proj)
        s_proj.free.Unlink(proj);
    else
        proj = new AvProjectile;
    proj->model = ModelCreate(modelFile, start, 2, nullptr);
    proj->start = start;
    proj->end = end;
    proj->duration = duration;
    proj->flight = {};
    proj->age = 0.0f;
    proj->streakClass = 0;
    proj->flags = flags;
    // The model exists by now, so a failed solve goes through Retire to release it. The projectile
    // joins the active list only once its arc is solved.
    if (!SolveFlight(proj)) {
        Retire(proj);
        return nullptr;
    }
    ModelSeqPlay(proj->model, PROJ_FLIGHT_ANIMATION, MODEL_PLAY_NO_FADE | MODEL_PLAY_ONCE);
    s_proj.active.LinkTail(proj);
    return proj;
}

void AvProjSetStreak(AvProjectile* projectile, uint32_t streakClass) {
    ASSERT_TEXT(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
    projectile->streakClass = streakClass;
}

uint32_t AvProjUpdateAll(float elapsedSeconds, TArray<HGrModel>* models) {
    for (AvProjectile* proj = s_proj.active.Head(); proj;) {
        // Read before Retire, which puts the projectile's link into the free list.
        AvProjectile* next = s_proj.active.Next(proj);
        const float previousAge = proj->age;
        proj->age += elapsedSeconds;
        if (proj->age > proj->duration) {
            // With a duration of 2 seconds, an age of 2.5 plays the sound and 3.2 does not. It
            // sounds at the arc's end, not at the overshot point, and before Retire because it
            // needs the model.
            if (proj->age - proj->duration < PROJ_IMPACT_WINDOW)
                AvSoundPlayModelSound(proj->model, 0, PositionAt(proj, proj->duration), false);
            Retire(proj);
        } else {
            Place(proj);
            ModelUpdate(proj->model, elapsedSeconds, models, 0);
            // An age of zero beforehand marks the first step. The streak gets the time left: 1.9
            // seconds after a first step of 0.1 in a 2 second flight.
            if (previousAge == 0.0f && proj->streakClass)
                AvStreakCreate(proj->streakClass, proj->model,
                               std::max(0.0f, proj->duration - proj->age), STREAK_CREATE_DETACHED);
        }
        proj = next;
    }
    return 1;
}

uint32_t AvProjCount() {
    uint32_t count = 0;
    for (AvProjectile* proj = s_proj.active.Head(); proj; proj = s_proj.active.Next(proj))
        ++count;
    return count;
}

void AvProjShutdown() {
    for (TList<AvProjectile>* list : {&s_proj.active, &s_proj.free})
        while (AvProjectile* proj = list->Head()) {
            list->Unlink(proj);
            HandleReleaseSafe(proj->model);
            delete proj;
        }
    s_proj.profile.Release();
}
