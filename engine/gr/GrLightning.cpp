// Lightning bolts: midpoint-displaced strips of camera-facing quads. Offset arrays of dead bolts
// are kept for the next bolts, so steady firing allocates nothing.
#include "engine/gr/GrLightning.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrEffectInt.h"
#include "engine/gr/GrGeoInt.h"

namespace {

// Simulates and draws lightning effects that fire short-lived bolts from sources to randomly
// chosen targets. GrLightningUpdate ages and retires bolts, refreshes the bounds, reshapes bolts
// at the flicker rate and then fires new ones by each source's timer. Fire picks the end points
// and Shape fills in the zigzag as offsets relative to the bolt's length, which OutputVertices
// later turns into strips facing the camera. The segment count is fixed at creation, because array
// sizes and vertex and index counts all depend on it.
constexpr float LIGHTNING_MIN_PERIOD = 0.01f;
// Colour table entries per second of bolt life, up to LIGHTNING_RAMP_MAX entries.
constexpr uint32_t LIGHTNING_RAMP_RATE = 60;
constexpr uint32_t LIGHTNING_RAMP_MAX = 16;

struct LightningParams {
    float lifetimeMin;
    float lifetimeMax;
    uint32_t flags;
    float flickerRate;
    uint32_t numSegments;
    float scrollSpeed;
    float textureLength;
    float halfWidth;
    float amplitude;
};

// Shared by sources and targets. An endpoint's index is also its bit in the source or target
// masks.
struct LightningEndpoint {
    Vector3 position;
    uint32_t shape;
    GrRangeSpan size;
    // Sources only.
    float timer;
    // At least LIGHTNING_MIN_PERIOD, which bounds the firing loop in GrLightningUpdate.
    float period;
    uint32_t targetMask;
};

// Copied freely as a plain value. The offsets array belongs to the lightning object and passes
// between m_bolts and m_spareOffsets, never being in both.
struct LightningBolt {
    Vector3 start;
    Vector3 end;
    float age;
    float lifetime;
    Vector2* offsets;   // numSegments + 2 displacements; the first and the last are 0
    float random;
    uint32_t source;
    uint32_t target;
};

class CIGrLightning final : public CIGrGeometry {
public:
    explicit CIGrLightning(uint32_t transform) : CIGrGeometry(transform) {}
    ~CIGrLightning() override;

    uint32_t GetVertexFvf() override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                        const GrMatrix* view, uint32_t* outFlag, uint32_t flags) override;
    // Each bolt has a triangle at both ends and two triangles for each of the n - 1 stretches
    // between interior points: 3 + 6(n - 1) + 3 = 6n indices. OutputVertices must write exactly
    // this many.
    uint32_t GetIndexCount() override {
        return 6 * m_params.numSegments * uint32_t(m_bolts.size());
    }
    // One vertex at each end and a pair at each of the n interior points: 2n + 2, so 8 for n = 3.
    uint32_t GetVertexCount() override {
        return 2 * (m_params.numSegments + 1) * uint32_t(m_bolts.size());
    }

    void Fire(uint32_t source, uint32_t mask);
    void Shape(LightningBolt& bolt);

    std::vector<LightningBolt> m_bolts;
    // Has at least one entry, so a lightning without a ramp can still be drawn.
    std::vector<uint32_t> m_colorTable;
    float m_flickerTimer = 0.0f;
    // Arrays of retired bolts; they fit any new bolt because the segment count does not change.
    std::vector<Vector2*> m_spareOffsets;
    LightningParams m_params = {};
    float m_colorRate = 0.0f;
    std::vector<LightningEndpoint> m_sources;
    std::vector<LightningEndpoint> m_targets;
    // Texture shift along the bolt, shared by all bolts and drawn anew at each flicker.
    float m_jitter = 0.0f;

private:
    void Displace(Vector2* o, uint32_t a, uint32_t b);
};

}   // namespace

CIGrLightning::~CIGrLightning() {
    for (LightningBolt& bolt : m_bolts)
        delete[] bolt.offsets;
    for (Vector2* offsets : m_spareOffsets)
        delete[] offsets;
}

static CIGrLightning* IGrLightning(HGrLightning lightning) {
    return static_cast<CIGrLightning*>(
        GrIdResolveHandle(lightning, GR_GEOMETRY_KEY, DDI_ID_DYNASET));
}

// Picks a random point around the endpoint. The direction matters to the hemisphere alone, and the
// disc lies flat in the xy plane.
static Vector3 LightningEndpointPoint(const LightningEndpoint& ep, const Vector3& direction) {
    switch (ep.shape) {
        case LIGHTNING_SHAPE_DISC: {
            const float angle = 6.2831855f * float(GrRand()) * GR_RAND_SCALE;
            const float r = GrRandInRange(ep.size);
            return ep.position + Vector3{r * std::cos(angle), r * std::sin(angle), 0.0f};
        }
        case LIGHTNING_SHAPE_HEMISPHERE:
            return ep.position + GrRandomVectorHemisphere(ep.size, direction);
        case LIGHTNING_SHAPE_SPHERE:
            break;
        default:
            (void)ASSERT_CHECK_TEXT(false, "No valid case for switch variable 'ep.shape'");
            break;
    }
    return ep.position + GrRandomVector(ep.size);
}

// Sets each point between a and b to the middle of its neighbours plus a random shift that shrinks
// with the span. With 7 segments the first call covers 0 to 8 and sets point 4 with a factor of
// 8/7, then points 2 and 6 with 4/7. The left half recurses and the right half continues in the
// loop, so both ends of a span are set before its middle.
void CIGrLightning::Displace(Vector2* o, uint32_t a, uint32_t b) {
    const float n = float(m_params.numSegments);
    while (b - a >= 2) {
        const uint32_t m = a + (b - a) / 2;
        const uint32_t r1 = GrRand();
        const uint32_t r2 = GrRand();
        const float g = float(b - a) / n;
        o[m].x = (o[a].x + o[b].x) * 0.5f +
                 (float(r2) * (2.0f / 32767.0f) - 1.0f) * g * m_params.amplitude;
        o[m].y = (o[a].y + o[b].y) * 0.5f +
                 (float(r1) * (2.0f / 32767.0f) - 1.0f) * g * m_params.amplitude;
        Displace(o, a, m);
        a = m;
    }
}

// Rewrites the whole array, so a recycled one needs no clearing. The ends stay at 0 to keep the
// bolt attached to its end points.
void CIGrLightning::Shape(LightningBolt& bolt) {
    const uint32_t last = m_params.numSegments + 1;
    bolt.offsets[0] = bolt.offsets[last] = {0.0f, 0.0f};
    Displace(bolt.offsets, 0, last);
    bolt.random = float(GrRand()) * GR_RAND_SCALE;
}

// Adds one bolt from the source to a random target allowed by both masks, or nothing when there is
// none. The mask must name existing targets; GrLightningUpdate trims it.
void CIGrLightning::Fire(uint32_t sourceIndex, uint32_t mask) {
    if (!mask)
        return;
    const LightningEndpoint& source = m_sources[sourceIndex];
    uint32_t eligible = source.targetMask & mask;
    if (!eligible)
        return;
    const uint32_t origBits = eligible;
    // Clears the lowest set bit r times, leaving the chosen one lowest. With bits 1, 2 and 4
    // eligible and r = 1, bit 1 goes and target 2 is chosen.
    for (uint32_t r = GrRand() % uint32_t(std::popcount(eligible)); r; --r)
        eligible &= eligible - 1;
    const uint32_t index = uint32_t(std::countr_zero(eligible));
    ASSERT_TEXT((1u << index) & origBits, "(1 << index) & origBits");
    const LightningEndpoint& target = m_targets[index];

    LightningBolt bolt;
    bolt.age = 0.0f;
    bolt.source = sourceIndex;
    bolt.target = index;
    // Runs between the two centres, so hemispheres at the source open towards the target and those
    // at the target open back.
    const Vector3 d = target.position - source.position;
    bolt.end = LightningEndpointPoint(target, d * -1.0f);
    bolt.lifetime = GrRandInRange(GrRangeStore({m_params.lifetimeMin, m_params.lifetimeMax}));
    bolt.start = LightningEndpointPoint(source, d);
    if (!m_spareOffsets.empty()) {
        bolt.offsets = m_spareOffsets.back();
        m_spareOffsets.pop_back();
    } else {
        bolt.offsets = new Vector2[m_params.numSegments + 2];
    }
    Shape(bolt);
    m_bolts.push_back(bolt);
}

void CIGrLightning::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                                   uint32_t indexCount, uint16_t* indices,
                                   const GrMatrix* transforms, const GrMatrix* view,
                                   uint32_t* outFlag, uint32_t flags) {
    const uint32_t n = m_params.numSegments;
    const uint32_t bolts = uint32_t(m_bolts.size());
    ASSERT_TEXT(vertexFvf == CloudVertex::Fvf, "vertexFvf == Vertex::Fvf");
    ASSERT_TEXT(vertexCount == bolts * (n * 2 + 2),
                "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    ASSERT_TEXT(indexCount == bolts * ((n - 1) * 6 + 6),
                "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *outFlag = 0;   // object space: the back end applies the transforms

    // The camera in the object's space.
    const Vector3 origin = {0.0f, 0.0f, 0.0f};
    Vector3 inView, eye;
    // The view is undone first and the object's transform second, the reverse of the order used
    // for drawing.
    GrMatrixInvTransformPoint(*view, &inView, origin);
    GrMatrixInvTransformPoint(transforms[0], &eye, inView);

    auto* pv = static_cast<CloudVertex*>(vertices);
    uint16_t* pi = indices;
    for (const LightningBolt& bolt : m_bolts) {
        const Vector3 span = bolt.end - bolt.start;
        const float length = std::sqrt(GrDot(span, span));
        // A bolt whose ends meet has no direction: all its points stay at the start.
        const bool degenerate = !(length > 0.0f);
        const Vector3 d = degenerate ? Vector3{0.0f, 0.0f, 0.0f} : span * (1.0f / length);
        // Perpendicular to both the bolt and the line to the camera, so the quads face the viewer.
        // One vector serves the whole bolt.
        Vector3 side = GrCross(eye - bolt.start, d);
        float recip = GrDot(side, side);
        // A bolt pointing straight at the camera gives a zero vector, which has no reciprocal
        // length; its strip then has no width.
        if (recip > 0.0f) {
            MathFastRecipSqrt(&recip);
            side = side * recip;
        }
        // The two vectors are perpendicular to the bolt and to each other. Their length is that of
        // d's xy part, so the zigzag narrows as the bolt turns towards z.
        const Vector3 a = {d.y, -d.x, 0.0f};
        const Vector3 b = GrCross(d, a);

        float u0 = 0.0f;
        // The remainder keeps the shift within one texture repeat, however old the bolt is. At
        // speed 2 and age 0.8, fmod(-0.8, 0.5) is -0.3 and the shift is -0.6. Speed 0 must be
        // skipped because of the division.
        if (m_params.scrollSpeed != 0.0f)
            u0 = std::fmod(-bolt.age, 1.0f / m_params.scrollSpeed) * m_params.scrollSpeed;
        u0 += m_jitter;
        if (m_params.flags & GR_LIGHTNING_RANDOM_OFFSET)
            u0 += bolt.random;
        // Texture repeats per point, so the pattern keeps its size on bolts of any length. Length
        // 8 with 3 segments and a texture length of 4 gives 0.5.
        const float step = (length / float(n + 1)) / m_params.textureLength;

        // Stays inside the table because bolts older than their lifetime are removed and the table
        // spans the longest lifetime.
        const uint32_t k = MathRoundToUnsigned(bolt.age * m_colorRate);
        ASSERT(k < m_colorTable.size());
        uint32_t color = m_colorTable[k];
        if (flags & GR_EFFECT_DRAW_HALF_BRIGHT)
            color = GrEffectHalfColor(color);

        // All bolts share one vertex buffer, so their indices count from its start, not from the
        // bolt.
        const uint16_t base = uint16_t(pv - static_cast<CloudVertex*>(vertices));
        *pv++ = {bolt.start.x, bolt.start.y, bolt.start.z, color, u0, 0.5f};
        for (uint32_t i = 1; i <= n; ++i) {
            // Offsets are fractions of the bolt's length, so a long bolt swings wider than a short
            // one.
            const Vector2& o = bolt.offsets[i];
            const Vector3 p =
                bolt.start + d * (float(i) / float(n + 1) * length) + (b * o.x + a * o.y) * length;
            const Vector3 left = p + side * m_params.halfWidth;
            const Vector3 right = p - side * m_params.halfWidth;
            const float u = u0 + float(i) * step;
            *pv++ = {left.x, left.y, left.z, color, u, 0.0f};
            *pv++ = {right.x, right.y, right.z, color, u, 1.0f};
        }
        const Vector3 end = degenerate ? bolt.start : bolt.end;
        *pv++ = {end.x, end.y, end.z, color, u0 + float(n + 1) * step, 0.5f};

        const uint16_t head[3] = {base, uint16_t(base + 2), uint16_t(base + 1)};
        pi = std::copy(head, head + 3, pi);
        // Joins interior points q + 1 and q + 2 by two triangles. With n = 3 and base 0 the
        // indices are 0 2 1, then 1 2 3 2 4 3, then 3 4 5 4 6 5, and last 5 6 7.
        for (uint32_t q = 0; q + 1 < n; ++q) {
            const uint16_t v = uint16_t(base + 2 * q);
            const uint16_t quad[6] = {uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3),
                                      uint16_t(v + 2), uint16_t(v + 4), uint16_t(v + 3)};
            pi = std::copy(quad, quad + 6, pi);
        }
        const uint16_t tail[3] = {uint16_t(base + 2 * n - 1), uint16_t(base + 2 * n),
                                  uint16_t(base + 2 * n + 1)};
        pi = std::copy(tail, tail + 3, pi);
    }
    ASSERT_TEXT(pv == static_cast<CloudVertex*>(vertices) + vertexCount,
                "pv == (Vertex *)vertices + vertexCount");
    ASSERT(pi == indices + indexCount);
}

HGrLightning GrLightningCreate(uint32_t transform, const GrRange* lifetime, float flickerRate,
                               uint32_t numSegments, float scrollSpeed, float textureLength,
                               float halfWidth, float amplitude, uint32_t flags) {
    ASSERT(PropIsInteractive());
    auto* lightning = new CIGrLightning(transform);
    LightningParams& params = lightning->m_params;
    params.lifetimeMin = lifetime->min;
    params.lifetimeMax = lifetime->max;
    params.flags = flags;
    params.flickerRate = flickerRate;
    // A bolt needs one interior point: its strip and index pattern are built around it.
    params.numSegments = numSegments ? numSegments : 1;
    params.scrollSpeed = scrollSpeed;
    params.textureLength = textureLength;
    params.halfWidth = halfWidth;
    params.amplitude = amplitude;
    lightning->m_colorTable.assign(1, 0xFFFFFFFF);
    // Without a flicker rate the timer never matters: it only counts down.
    lightning->m_flickerTimer = flickerRate > 0.0f ? 1.0f / flickerRate : 0.0f;
    return HandleCreate(lightning, "HGrLightning", GR_GEOMETRY_KEY);
}

// Returns the index for GrLightningSetSource and the source mask.
uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period,
                              const GrRange* size, const float* position, uint32_t targetMask) {
    CIGrLightning* ptr = IGrLightning(lightning);
    LightningEndpoint source;
    source.position = {position[0], position[1], position[2]};
    source.shape = shape;
    source.size = GrRangeStore(*size);
    source.period = period < LIGHTNING_MIN_PERIOD ? LIGHTNING_MIN_PERIOD : period;
    // A random start keeps sources with equal periods from firing together.
    source.timer = float(GrRand()) * GR_RAND_SCALE * source.period;
    source.targetMask = targetMask;
    ptr->m_sources.push_back(source);
    return uint32_t(ptr->m_sources.size() - 1);
}

// Targets are numbered in the order they are added; the limit matches the 32 bits of a target
// mask.
void GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const GrRange* size,
                          const float* position) {
    CIGrLightning* ptr = IGrLightning(lightning);
    ASSERT_TEXT(ptr->m_targets.size() < GR_LIGHTNING_MAX_TARGETS, "m_targets.Count() < 32");
    LightningEndpoint target = {};
    target.position = {position[0], position[1], position[2]};
    target.shape = shape;
    target.size = GrRangeStore(*size);
    ptr->m_targets.push_back(target);
}

// Live bolts move with their source. The timer is kept, so moving a source on each frame does not
// delay its firing.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          const GrRange* size, const float* position, uint32_t targetMask) {
    CIGrLightning* ptr = IGrLightning(lightning);
    ASSERT_TEXT(index < ptr->m_sources.size(), "index < m_sources.Count()");
    LightningEndpoint& source = ptr->m_sources[index];
    source.shape = shape;
    source.size = GrRangeStore(*size);
    source.period = period < LIGHTNING_MIN_PERIOD ? LIGHTNING_MIN_PERIOD : period;
    source.targetMask = targetMask;
    // Taken before the position is overwritten. Shifting by the difference keeps each bolt's
    // random place on the shape: a source moved by 1 in x takes a start at 0.2 to 1.2.
    const Vector3 moved = Vector3{position[0], position[1], position[2]} - source.position;
    source.position = {position[0], position[1], position[2]};
    for (LightningBolt& bolt : ptr->m_bolts) {
        if (bolt.source == index)
            bolt.start += moved;
    }
}

void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape,
                          const GrRange* size, const float* position) {
    CIGrLightning* ptr = IGrLightning(lightning);
    ASSERT_TEXT(index < ptr->m_targets.size(), "index < m_targets.Count()");
    LightningEndpoint& target = ptr->m_targets[index];
    target.shape = shape;
    target.size = GrRangeStore(*size);
    const Vector3 moved = Vector3{position[0], position[1], position[2]} - target.position;
    target.position = {position[0], position[1], position[2]};
    for (LightningBolt& bolt : ptr->m_bolts) {
        if (bolt.target == index)
            bolt.end += moved;
    }
}

// Samples the colour keys into a table, so drawing needs one lookup per bolt. No keys give white,
// and one key gives its colour for the whole life.
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t keyCount, const float* times,
                             const uint32_t* colors) {
    CIGrLightning* ptr = IGrLightning(lightning);
    if (keyCount <= 1) {
        ptr->m_colorTable.assign(1, keyCount ? colors[0] : 0xFFFFFFFF);
        ptr->m_colorRate = 0.0f;
        return;
    }
    const float maxLife = ptr->m_params.lifetimeMax;
    const float length = std::floor(maxLife * float(LIGHTNING_RAMP_RATE)) + 1.0f;
    // Compared as floats before the cast, so a very long lifetime cannot overflow it. A lifetime
    // of 0.125 gives floor(7.5) + 1 = 8 entries at a rate of 56 per second; 2 seconds are cut to
    // 16 entries at 7.5.
    const uint32_t n = length < float(LIGHTNING_RAMP_MAX) ? uint32_t(length) : LIGHTNING_RAMP_MAX;
    // A table of one entry has no rate: every age reads entry 0.
    ptr->m_colorRate = n > 1 ? float(n - 1) / maxLife : 0.0f;
    ptr->m_colorTable.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        const float age = ptr->m_colorRate > 0.0f ? float(k) / ptr->m_colorRate : 0.0f;
        ptr->m_colorTable[k] = GrRampSampleColor(keyCount, times, colors, age);
    }
}

// Advances the effect and returns 1 while any bolt is alive, including those just fired. Sources
// outside sourceMask keep their timers frozen.
uint32_t GrLightningUpdate(HGrLightning lightning, float dt, uint32_t sourceMask,
                           uint32_t targetMask) {
    CIGrLightning* ptr = IGrLightning(lightning);
    // Limits how many bolts one long frame can fire: at the shortest period, about 100 per source.
    dt = dt < 1.0f ? dt : 1.0f;

    std::vector<LightningBolt>& bolts = ptr->m_bolts;
    // Walks backwards so that the bolt moved into a freed place has already been aged. The offsets
    // array is saved before the entry is overwritten, otherwise it would be lost.
    for (size_t i = bolts.size(); i-- > 0;) {
        bolts[i].age += dt;
        if (bolts[i].age > bolts[i].lifetime) {
            ptr->m_spareOffsets.push_back(bolts[i].offsets);
            bolts[i] = bolts.back();
            bolts.pop_back();
        }
    }
    // With no bolts left the last bounds stay.
    if (!bolts.empty()) {
        Vector3 lo = bolts[0].start, hi = bolts[0].start;
        for (const LightningBolt& bolt : bolts) {
            for (const Vector3& position : {bolt.start, bolt.end}) {
                ASSERT(position.x != (float)HUGE_VAL);
                lo = {std::fmin(lo.x, position.x), std::fmin(lo.y, position.y),
                      std::fmin(lo.z, position.z)};
                hi = {std::fmax(hi.x, position.x), std::fmax(hi.y, position.y),
                      std::fmax(hi.z, position.z)};
            }
        }
        GrGeometrySetBounds(ptr, lo, hi);
    }

    // The timer restarts from a full interval, so bolts are reshaped at most once per update even
    // when the rate is higher than the frame rate.
    ptr->m_flickerTimer -= dt;
    if (ptr->m_flickerTimer <= 0.0f && ptr->m_params.flickerRate > 0.0f) {
        ptr->m_jitter = float(GrRand()) * (2.0f / 32767.0f) - 1.0f;
        ptr->m_flickerTimer = 1.0f / ptr->m_params.flickerRate;
        for (LightningBolt& bolt : bolts)
            ptr->Shape(bolt);
    }

    // Drops mask bits without an endpoint behind them. Counts of 32 and more are handled apart
    // because a 32-bit shift by 32 is undefined.
    const auto lowBits = [](size_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1; };
    sourceMask &= lowBits(ptr->m_sources.size());
    targetMask &= lowBits(ptr->m_targets.size());
    for (uint32_t bits = sourceMask; bits; bits &= bits - 1) {
        const uint32_t s = uint32_t(std::countr_zero(bits));
        ptr->m_sources[s].timer += dt;
        // Fires once for each full period that has passed and keeps the rest. Period 0.25, timer
        // 0.125 and dt 0.5 make 0.625, so two bolts are fired and 0.125 remains. Time is used up
        // even when no target is eligible, so no burst builds up.
        while (ptr->m_sources[s].period < ptr->m_sources[s].timer) {
            ptr->m_sources[s].timer -= ptr->m_sources[s].period;
            ptr->Fire(s, targetMask);
        }
    }
    return bolts.empty() ? 0 : 1;
}
