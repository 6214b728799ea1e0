// Streaks. Each emitter keeps its drops in a ring sized at creation for one lifetime of drops,
// the faded tail drop and the head, so running allocates nothing. The head drop follows the edge
// at every update; interior drops are placed on a smooth curve through the edge's last positions.
#include "engine/gr/GrStreak.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrEffectInt.h"
#include "engine/gr/GrGeoInt.h"

namespace {

// Two vertices a drop, indexed by u16.
constexpr float STREAK_MAX_DROPS = 32000.0f;

// One cross-section of the ribbon: the two edge points and the velocity each drifts with. fade
// runs from 1 at emission to 0 one lifetime later, and u is the running time or distance at which
// the drop was made, from which OutputVertices derives the texture coordinate.
struct StreakDrop {
    Vector3 a;
    Vector3 b;
    Vector3 velocityA;
    Vector3 velocityB;
    float fade;
    float u;
};

// The live drops are At(0), the oldest, to At(count - 1), which after a Step is the head.
// GrStreakAddEmitter fixes capacity before the first Step and makes it at least 4, so the modulo
// in At and Append never divides by 0.
struct StreakEmitter {
    uint32_t color = 0xFFFFFFFF;
    // Time or distance since the last periodic drop. Step leaves it below dropPeriod.
    float timer = 0.0f;
    float dropPeriod = 0.0f;
    uint32_t firstUpdate = 1;
    uint32_t flags = 0;
    // The edge at the last two updates. Step needs both to give the curve its starting direction.
    Vector3 olderA = {}, olderB = {}, lastA = {}, lastB = {};
    float lifeTime = 0.0f;
    Vector3 boundMax = {}, boundMin = {};
    uint32_t capacity = 0;
    uint32_t count = 0;
    std::vector<StreakDrop> drops;
    uint32_t first = 0;
    float textureScale = 0.0f;
    float travelled = 0.0f;

    StreakDrop& At(uint32_t i) { return drops[(first + i) % capacity]; }
    void Widen(const Vector3& p) {
        boundMin = {std::fmin(boundMin.x, p.x), std::fmin(boundMin.y, p.y),
                    std::fmin(boundMin.z, p.z)};
        boundMax = {std::fmax(boundMax.x, p.x), std::fmax(boundMax.y, p.y),
                    std::fmax(boundMax.z, p.z)};
    }
    void Append(const StreakDrop& drop) {
        // The ring covers every drop that can be alive; should rounding ever fill it, the
        // oldest goes rather than a live drop being overwritten.
        if (count == capacity) {
            first = (first + 1) % capacity;
            --count;
        }
        drops[(first + count) % capacity] = drop;
        ++count;
    }
    void Step(float dt, const Vector3& p, const Vector3& v, const Vector3& q, const Vector3& w);
};

class CIGrStreak final : public CIGrGeometry {
public:
    explicit CIGrStreak(uint32_t transform) : CIGrGeometry(transform) {}
    ~CIGrStreak() override {
        for (StreakEmitter* emitter : m_emitters)
            delete emitter;
    }

    uint32_t GetVertexFvf() override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                        const GrMatrix* view, uint32_t* outFlag, uint32_t flags) override;
    uint32_t GetIndexCount() override;
    uint32_t GetVertexCount() override { return 2 * m_totalSegments; }

    StreakEmitter& Emitter(uint32_t emitter) {
        ASSERT_TEXT(emitter < m_emitters.size(), "emitter < m_emitters.Count()");
        return *m_emitters[emitter];
    }

    std::vector<StreakEmitter*> m_emitters;
    // Sum of the emitters' drop counts, two vertices each. It must follow every change of a count,
    // since OutputVertices asserts the buffer size against it.
    uint32_t m_totalSegments = 0;
};

}   // namespace

// A cubic from p1 (t = 0) to p2 (t = 1) leaving p1 along (p2 - p0) / 2.
static Vector3 StreakCurve(float t, const Vector3& p0, const Vector3& p1, const Vector3& p2) {
    // The weights add up to 1 for every t, so an edge that stands still yields its own position.
    // At t = 0.5 they are -0.09375, 0.6875 and 0.40625: evenly spaced points 0, 1, 2 give 1.5,
    // halfway between p1 and p2.
    const float t2 = t * t, t3 = t2 * t;
    const float w0 = -0.25f * t3 + 0.75f * t2 - 0.5f * t;
    const float w1 = 1.0f + 0.5f * t3 - 1.5f * t2;
    const float w2 = -0.25f * t3 + 0.75f * t2 + 0.5f * t;
    return p0 * w0 + p1 * w1 + p2 * w2;
}

void StreakEmitter::Step(float dt, const Vector3& p, const Vector3& v, const Vector3& q,
                         const Vector3& w) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The box starts inside out, so the first Widen sets both corners. The head is widened in at
    // the end of each Step, which leaves the box finite.
    boundMax = {-inf, -inf, -inf};
    boundMin = {inf, inf, inf};
    // With no history yet, both earlier positions become the current one. The curve then stays at
    // that point, and the distance moved comes out as 0.
    if (firstUpdate) {
        firstUpdate = 0;
        olderA = lastA = p;
        olderB = lastB = q;
    }
    // A count of 1 occurs only right after the first update, when nothing but the head exists.
    // That drop stays as the start of the ribbon; from then on a Step ends with at least two
    // drops.
    if (count > 1)
        --count;   // the head of the previous update is placed anew below

    float h = dt;
    // By distance, h replaces time everywhere below: lifetime and drop period are lengths, and
    // velocities are offsets per unit travelled. An edge whose point A stands still gives h = 0,
    // so nothing fades or drifts.
    if (flags & GR_STREAK_BY_DISTANCE) {
        const Vector3 moved = p - lastA;
        h = std::sqrt(GrDot(moved, moved));
    }
    const float fadeStep = h / lifeTime;

    // Fades fall towards the tail, so the drops that go are the oldest ones; the tail keeps one
    // drop whose fade reached 0.
    while (count > 1 && At(1).fade <= fadeStep) {
        // With fades 0, 0.1, 0.3 and a step of 0.15, the drop at 0 goes because its successor is
        // about to reach 0. The successor becomes the new tail, so the ribbon's end fades out
        // instead of jumping forward.
        first = (first + 1) % capacity;
        --count;
    }
    for (uint32_t i = 0; i < count; ++i) {
        StreakDrop& drop = At(i);
        drop.fade = drop.fade - fadeStep > 0.0f ? drop.fade - fadeStep : 0.0f;
        drop.a += drop.velocityA * h;
        drop.b += drop.velocityB * h;
        Widen(drop.a);
        Widen(drop.b);
    }

    timer += h;
    // Whole periods are skipped after a long step. With h = 2.5, a lifetime of 1 and a period of
    // 0.1, a timer of 2.5 is cut by 15 periods to 1.0, which bounds the number of drops the loop
    // below makes.
    if (timer > lifeTime) {
        // Only the drops that can still be visible are made.
        timer -= dropPeriod * std::nearbyint((timer - lifeTime) / dropPeriod);
    }
    // Drops are made oldest first, which keeps fades rising towards the head. A timer of 0.06 and
    // h = 0.25 give 0.31, hence drops aged 0.21, 0.11 and 0.01. When h is 0 the timer is still
    // below the period, so the division by h is not reached.
    while (timer >= dropPeriod) {
        travelled += dropPeriod;
        timer -= dropPeriod;
        // Where in this step the drop was due: age 0.21 in a step of 0.25 gives t = 0.16, near the
        // previous position.
        const float t = (h - timer) / h;
        StreakDrop drop;
        // The curve gives the place of emission; the velocity term adds the drift since then, as
        // if the drop had already been through the aging loop.
        drop.a = StreakCurve(t, olderA, lastA, p) + v * timer;
        drop.b = StreakCurve(t, olderB, lastB, q) + w * timer;
        drop.velocityA = v;
        drop.velocityB = w;
        drop.fade = 1.0f - timer / lifeTime;
        drop.u = travelled;
        Append(drop);
    }
    // The history moves on only after the loop, because the curves above need the two positions
    // from before this update.
    olderA = lastA;
    lastA = p;
    olderB = lastB;
    lastB = q;

    StreakDrop head;
    head.a = p;
    head.b = q;
    head.velocityA = v;
    head.velocityB = w;
    head.fade = 1.0f;
    // The head counts the unfinished period too, so its u equals the value OutputVertices computes
    // as the emitter's head.
    head.u = travelled + timer;
    Append(head);
    Widen(p);
    Widen(q);
}

uint32_t CIGrStreak::GetIndexCount() {
    uint32_t count = 0;
    for (const StreakEmitter* emitter : m_emitters) {
        // A ribbon of n drops has n - 1 quads of 6 indices. Without the test, an emitter that was
        // never updated would wrap the unsigned count below 0.
        if (emitter->count)
            count += 6 * emitter->count - 6;
    }
    return count;
}

void CIGrStreak::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                                uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                                const GrMatrix* view, uint32_t* outFlag, uint32_t flags) {
    (void)transforms;
    (void)view;
    ASSERT(vertexCount == m_totalSegments * 2);
    ASSERT_TEXT(vertexFvf == CloudVertex::Fvf, "vertexFvf == Vertex::Fvf");
    ASSERT(indexCount == GetIndexCount());
    *outFlag = 0;
    auto* pv = static_cast<CloudVertex*>(vertices);
    CloudVertex* pvTerm = pv + vertexCount;
    uint16_t* pi = indices;
    uint16_t* piTerm = indices + indexCount;
    for (StreakEmitter* emitter : m_emitters) {
        const uint16_t base = uint16_t(pv - static_cast<CloudVertex*>(vertices));
        const float head = emitter->travelled + emitter->timer;
        for (uint32_t i = 0; i < emitter->count; ++i) {
            const StreakDrop& drop = emitter->At(i);
            // Without fading, 255 replaces even the colour's own alpha. Otherwise fade scales it:
            // alpha 128 at fade 0.5 gives 64.
            const uint32_t alpha = (emitter->flags & GR_STREAK_NO_FADE)
                                       ? 255u
                                       : uint32_t(drop.fade * float(emitter->color >> 24));
            uint32_t color = (emitter->color & 0xFFFFFF) | alpha << 24;
            if (flags & GR_EFFECT_DRAW_HALF_BRIGHT)
                color = GrEffectHalfColor(color);
            // Fixed coordinates keep each drop's own u. Otherwise the head sits at exactly 1 and
            // the texture slides along the ribbon: with scale 1, a drop half a lifetime behind
            // gets 0.5.
            const float u =
                (emitter->flags & GR_STREAK_FIXED_TEXTURE)
                    ? emitter->textureScale * drop.u / emitter->lifeTime
                    : emitter->textureScale * (drop.u - head) / emitter->lifeTime + 1.0f;
            *pv++ = {drop.a.x, drop.a.y, drop.a.z, color, u, 0.0f};
            *pv++ = {drop.b.x, drop.b.y, drop.b.z, color, u, 1.0f};
        }
        // Each quad joins drop k to drop k + 1 with two triangles that share the diagonal from a
        // of the first to b of the second.
        for (uint32_t k = 0; k + 1 < emitter->count; ++k) {
            const uint16_t v = uint16_t(base + 2 * k);
            *pi++ = v;
            *pi++ = uint16_t(v + 2);
            *pi++ = uint16_t(v + 3);
            *pi++ = v;
            *pi++ = uint16_t(v + 3);
            *pi++ = uint16_t(v + 1);
        }
    }
    ASSERT(pv == pvTerm);
    ASSERT(pi == piTerm);
}

static CIGrStreak* IGrStreak(HGrStreak streak) {
    return static_cast<CIGrStreak*>(GrIdResolveHandle(streak, GR_GEOMETRY_KEY, DDI_ID_DYNASET));
}

HGrStreak GrStreakCreate(uint32_t transform) {
    ASSERT(PropIsInteractive());
    return HandleCreate(new CIGrStreak(transform), "HGrStreak", GR_GEOMETRY_KEY);
}

int32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float dropPeriod, float textureScale,
                           uint32_t flags) {
    CIGrStreak* ptr = IGrStreak(streak);
    if (!ASSERT_CHECK_TEXT(dropPeriod > 0, "period > 0"))
        return -1;
    if (!ASSERT_CHECK_TEXT(lifeTime > 0, "lifeTime > 0"))
        return -1;
    const float drops = std::ceil(lifeTime / dropPeriod);
    // Written as a negated comparison so that NaN, from an infinite lifetime over an infinite
    // period, is refused as well.
    if (!(drops <= STREAK_MAX_DROPS)) {
        LogMsg(2, "Streak emitter refused: %f drops a lifetime.\n", double(drops));
        return -1;
    }
    auto* emitter = new StreakEmitter;
    emitter->dropPeriod = dropPeriod;
    emitter->flags = flags;
    emitter->lifeTime = lifeTime;
    // The three extra places take the faded tail, the head and one drop of rounding. At the limit
    // of 32000 this is 32003 drops, or 64006 vertices, which still fits a 16-bit index.
    emitter->capacity = uint32_t(drops) + 3;
    emitter->drops.resize(emitter->capacity);
    emitter->textureScale = textureScale;
    ptr->m_emitters.push_back(emitter);
    return int32_t(ptr->m_emitters.size() - 1);
}

void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float dt, const float* pointA,
                           const float* velocityA, const float* pointB, const float* velocityB) {
    CIGrStreak* ptr = IGrStreak(streak);
    StreakEmitter& e = ptr->Emitter(emitter);
    // The old count comes out before Step and the new one goes in after it, because Step both
    // removes and adds drops.
    ptr->m_totalSegments -= e.count;
    e.Step(dt, {pointA[0], pointA[1], pointA[2]}, {velocityA[0], velocityA[1], velocityA[2]},
           {pointB[0], pointB[1], pointB[2]}, {velocityB[0], velocityB[1], velocityB[2]});
    ptr->m_totalSegments += e.count;
}

void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, uint32_t color) {
    IGrStreak(streak)->Emitter(emitter).color = color;
}

void GrStreakUpdateBounds(HGrStreak streak) {
    CIGrStreak* ptr = IGrStreak(streak);
    if (ptr->m_emitters.empty()) {
        const Vector3 zero = {0.0f, 0.0f, 0.0f};
        GrGeometrySetBounds(ptr, zero, zero);
        return;
    }
    // Uses the boxes left by the last Step of each emitter, so call this after the frame's emitter
    // updates.
    Vector3 lo = ptr->m_emitters[0]->boundMin, hi = ptr->m_emitters[0]->boundMax;
    for (const StreakEmitter* e : ptr->m_emitters) {
        lo = {std::fmin(lo.x, e->boundMin.x), std::fmin(lo.y, e->boundMin.y),
              std::fmin(lo.z, e->boundMin.z)};
        hi = {std::fmax(hi.x, e->boundMax.x), std::fmax(hi.y, e->boundMax.y),
              std::fmax(hi.z, e->boundMax.z)};
    }
    GrGeometrySetBounds(ptr, lo, hi);
}
