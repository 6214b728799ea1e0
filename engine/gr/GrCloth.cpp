// Cloth: a Verlet mass-and-spring net stepped at a fixed 30 Hz in the space of the model's
// transforms, drawn interpolated between its last two steps.
//
// Spaces: positions live in the space the model's combined transforms produce (the world of the
// latest step). The anchor (the transform of the first vertex group) is remembered at the last two
// steps, so drawing can carry the interpolated positions back into the anchor's space and out
// again through the draw call's transform.
#include "engine/gr/GrCloth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Math.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrEffectInt.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeoInt.h"

namespace {

constexpr float CLOTH_STEP = 1.0f / 30.0f;
// The square of the step, 1/900, by which Verlet integration multiplies an acceleration.
constexpr float CLOTH_STEP_SQ = 0.0011111113f;
constexpr float CLOTH_EPSILON = 1e-8f;
constexpr float CLOTH_TELEPORT_SQ = 1600.0f;   // an anchor jump beyond 40 units re-places the cloth
constexpr uint32_t CLOTH_MAX_TEX_COUNT = 4;

// Both indices refer to the positions of the point set that owns the constraint. The rest length
// is rescaled in place by ScaleRestLengths, so it carries the anchor's scale once the cloth has
// been stepped.
struct ClothConstraint {
    uint32_t index[2];
    float restLength;
};

// Point and axis are given in the space of one of the model's transforms and taken to the world
// anew in each solver pass. The axis need not have unit length, as Collide normalizes it; a plane
// makes no use of the radius.
struct ClothCollider {
    uint32_t type;
    uint32_t transform;
    Vector3 point;
    Vector3 axis;
    float radius;
};

// Rebuilds one vertex that level 1 lacks as a weighted sum of three level 1 vertices. Entry k
// stands for level 0 vertex n + k, where n is the vertex count of level 1.
struct ClothLodVertex {
    float weights[3];
    uint16_t vertices[3];
};

// The simulated state of one detail level. The locked vertices come first, so index i below
// m_numLockedVerts means the same vertex in the positions and in both locked arrays.
struct ClothPointSet {
    uint32_t GetPositionCount() const { return m_count; }

    std::vector<Vector3> positions;
    // Positions one step earlier. There is no velocity array: the difference from the current
    // positions is the velocity, so making the two equal brings the cloth to rest.
    std::vector<Vector3> previous;
    uint32_t m_count = 0;
    std::vector<ClothConstraint> constraints;
    // Locked vertices as modelled, kept apart because the positions move into world space at the
    // first step.
    std::vector<Vector3> lockedRest;
    // Where this step's transforms put the locked vertices; written back after each solver pass.
    std::vector<Vector3> lockedWorld;
};

// Writes count vertices of position, normal and the texture sets; the back copy of a two-sided
// cloth gets its normals negated.
class CClothInterleaver {
public:
    CClothInterleaver(uint32_t texCount, bool back) : m_texCount(texCount), m_back(back) {}
    virtual ~CClothInterleaver() = default;
    virtual void Write(float* out, const Vector3* positions, const Vector3* normals,
                       const float* texCoords, uint32_t count) const = 0;

    uint32_t m_texCount;
    bool m_back;
};

template <uint32_t TEX_COUNT, bool BACK>
class CClothInterleaverFor final : public CClothInterleaver {
public:
    CClothInterleaverFor() : CClothInterleaver(TEX_COUNT, BACK) {}
    void Write(float* out, const Vector3* positions, const Vector3* normals, const float* texCoords,
               uint32_t count) const override {
        const float sign = BACK ? -1.0f : 1.0f;
        for (uint32_t i = 0; i < count; ++i) {
            *out++ = positions[i].x;
            *out++ = positions[i].y;
            *out++ = positions[i].z;
            *out++ = normals[i].x * sign;
            *out++ = normals[i].y * sign;
            *out++ = normals[i].z * sign;
            // Each set is a pair of floats, so a vertex takes 6 + 2 * TEX_COUNT floats: 10 for two
            // sets.
            for (uint32_t k = 0; k < TEX_COUNT * 2; ++k)
                *out++ = *texCoords++;
        }
    }
};

// Keys collide: two sets in front and one set at the back both give 2. The registry is therefore a
// multimap, and a lookup must compare both fields of the entries it finds.
uint32_t ClothInterleaverHash(uint32_t texCount, bool back) {
    return back ? texCount << 1 : texCount;
}

// Built before the first cloth draws and read-only afterwards.
const std::unordered_multimap<uint32_t, const CClothInterleaver*>& ClothInterleavers() {
    // Initialization of a local static runs once even if several threads arrive together. The map
    // is not freed, so references to it stay valid for the life of the program.
    static const auto* s_registry = [] {
        static const CClothInterleaverFor<1, false> s_front1;
        static const CClothInterleaverFor<2, false> s_front2;
        static const CClothInterleaverFor<3, false> s_front3;
        static const CClothInterleaverFor<4, false> s_front4;
        static const CClothInterleaverFor<1, true> s_back1;
        static const CClothInterleaverFor<2, true> s_back2;
        static const CClothInterleaverFor<3, true> s_back3;
        static const CClothInterleaverFor<4, true> s_back4;
        auto* registry = new std::unordered_multimap<uint32_t, const CClothInterleaver*>;
        const CClothInterleaver* const entries[] = {&s_front1, &s_front2, &s_front3, &s_front4,
                                                    &s_back1,  &s_back2,  &s_back3,  &s_back4};
        for (const CClothInterleaver* entry : entries)
            registry->emplace(ClothInterleaverHash(entry->m_texCount, entry->m_back), entry);
        return registry;
    }();
    return *s_registry;
}

// Returns null for a count outside 1 to 4, which GrClothCreate refuses beforehand.
const CClothInterleaver* ClothFindInterleaver(uint32_t texCount, bool back) {
    auto range = ClothInterleavers().equal_range(ClothInterleaverHash(texCount, back));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->m_texCount == texCount && it->second->m_back == back)
            return it->second;
    }
    return nullptr;
}

// Shared by every cloth's drawing: grown to the largest cloth drawn, never shrunk.
struct ClothScratch {
    // The arrays hold data for the length of one OutputVertices call and may be longer than the
    // cloth at hand, so loops must run to its vertex count and not to their size.
    std::vector<Vector3> positions;
    std::vector<Vector3> skinned;
    std::vector<Vector3> normals;
};

// A cloth with one or two detail levels. Update moves the current level on by at most one fixed
// step, and OutputVertices later blends the last two steps into the draw call's buffers, so
// drawing may run more often than stepping. The private helpers are the stages of a step and rely
// on the order in which Update calls them.
class CIGrCloth final : public CIGrGeometry {
public:
    CIGrCloth(uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformCount,
              const uint32_t* transformIndices)
        : CIGrGeometry(groupCount, groupTransformCounts, transformCount, transformIndices) {}

    uint32_t GetModelValue() override { return m_modelValue; }
    uint32_t GetVertexFvf() override { return m_fvf; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                        const GrMatrix* view, uint32_t* outFlag, uint32_t flags) override;
    uint32_t GetIndexCount() override;
    uint32_t GetVertexCount() override;

    void SetupLevel(uint32_t level, uint32_t vertexCount, const Vector3* positions,
                    uint32_t indexCount, const uint16_t* indices);
    void Update(float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                const Vector3& acceleration, float weight);
    void SetLod(uint32_t level);

    // Level 0 is the full net and level 1 the optional coarse one. Just the level in m_lodLevel is
    // stepped; the other goes stale until SetLod carries the positions over.
    ClothPointSet m_cps[2];
    uint32_t m_modelValue = 0;
    uint32_t m_twoSided = 0;
    // Set until the first step, which moves the modelled positions into world space. Before that,
    // positions and previous still hold the rest pose.
    uint32_t m_resetPending = 1;
    uint32_t m_flags = 0;
    uint32_t m_fvf = 0;
    // Front triangles, followed for a two-sided cloth by as many back triangles.
    std::vector<uint16_t> m_ib[2];
    GrMatrix m_anchor = {};
    GrMatrix m_anchorPrev = {};
    // The scale already multiplied into the rest lengths; a new scale is applied as a ratio to
    // this one.
    float m_anchorScale = 0.0f;
    uint32_t m_lodLevel = 0;
    // Time left until the next step is due. After a step it lies between 0 and CLOTH_STEP, and
    // OutputVertices derives its blend factor from it.
    float m_stepTimer = 0.0f;
    std::vector<Vector3> m_normals;
    std::vector<Vector3> m_normalsPrev;
    uint32_t m_numLockedVerts = 0;
    uint32_t m_numLodLevels = 1;
    std::vector<ClothCollider> m_colliders;
    uint32_t m_vertexStride = 0;
    // Stored in level 0 order. Level 1 reads the front part, as its vertices are the first ones of
    // level 0.
    std::vector<float> m_texCoords;
    uint32_t m_texCount = 0;
    std::vector<ClothLodVertex> m_lodMap;
    uint32_t m_vertexCount[2] = {};
    // One transform index per locked vertex, or one per vertex if the cloth was created with soft
    // lock. The first entry, if there is one, names the anchor.
    std::vector<uint32_t> m_vertGroups;
    std::vector<Vector3> m_restPositions;
    // One weight per free vertex, so vertex i is found at i - m_numLockedVerts. 0 leaves the
    // simulated position and 1 gives the skinned one.
    std::vector<float> m_softLock;

private:
    void ScaleRestLengths(float factor);
    void SolveConstraints(ClothPointSet& set);
    void Collide(ClothPointSet& set, HGrModel model);
    void ComputeNormals(const ClothPointSet& set);
};

}   // namespace

// One switch for all cloths. Counts, stepping and output all test it, so a disabled cloth
// consistently draws nothing.
static uint32_t s_clothEnabled = 1;

static ClothScratch& ClothScratchArrays() {
    static ClothScratch s_scratch;
    return s_scratch;
}

static CIGrCloth* IGrCloth(HGrCloth cloth) {
    return static_cast<CIGrCloth*>(GrIdResolveHandle(cloth, GR_GEOMETRY_KEY, DDI_ID_DYNASET));
}

// Fills a level from rest positions. m_numLockedVerts and m_twoSided must be set beforehand, and
// vertexCount must not be below the number of locked vertices, whose rest positions are read from
// the front of the array.
void CIGrCloth::SetupLevel(uint32_t level, uint32_t vertexCount, const Vector3* positions,
                           uint32_t indexCount, const uint16_t* indices) {
    ClothPointSet& set = m_cps[level];
    set.m_count = vertexCount;
    set.positions.assign(positions, positions + vertexCount);
    // Equal arrays mean that the cloth starts without velocity.
    set.previous = set.positions;
    set.lockedRest.assign(positions, positions + m_numLockedVerts);
    set.lockedWorld.assign(m_numLockedVerts, Vector3{0.0f, 0.0f, 0.0f});
    m_vertexCount[level] = vertexCount;
    std::vector<uint16_t>& ib = m_ib[level];
    ib.assign(indices, indices + indexCount);
    if (m_twoSided) {
        // The back faces use the second copy of the vertices with the winding reversed.
        const uint32_t triangles = indexCount / 3;
        // With 4 vertices, the triangle 0, 1, 2 gains the back face 6, 5, 4. GrClothCreate limits
        // two-sided cloths to 0x8000 vertices so that the shifted index still fits 16 bits.
        for (uint32_t t = 0; t < triangles; ++t) {
            for (int corner = 2; corner >= 0; --corner)
                ib.push_back(uint16_t(indices[t * 3 + corner] + vertexCount));
        }
    }
}

uint32_t CIGrCloth::GetIndexCount() {
    return s_clothEnabled ? uint32_t(m_ib[m_lodLevel].size()) : 0;
}

uint32_t CIGrCloth::GetVertexCount() {
    if (!s_clothEnabled)
        return 0;
    return m_cps[m_lodLevel].GetPositionCount() * (m_twoSided ? 2 : 1);
}

void CIGrCloth::ScaleRestLengths(float factor) {
    // The level not in use is scaled too, because SetLod switches levels without touching rest
    // lengths.
    for (uint32_t level = 0; level < m_numLodLevels; ++level) {
        for (ClothConstraint& constraint : m_cps[level].constraints)
            constraint.restLength *= factor;
    }
}

// Each end moves by about half the excess length towards the other. S / 2L is |d| to first order
// around L, and 2L / S is 1 / |d|: no square root per constraint.
void CIGrCloth::SolveConstraints(ClothPointSet& set) {
    // Corrections are made in place, so later constraints see the earlier ones. With L = 2 and |d|
    // = 3, s is 13, w is 4/13 and f about 0.19: each end moves about 0.58, and the length becomes
    // about 1.85. Further passes settle the remainder.
    for (const ClothConstraint& c : set.constraints) {
        Vector3& p0 = set.positions[c.index[0]];
        Vector3& p1 = set.positions[c.index[1]];
        const Vector3 d = p1 - p0;
        const float length = c.restLength;
        const float s = length * length + GrDot(d, d);
        float recipS = s;
        MathFastRecip(&recipS);
        float recip2L = 2.0f * length;
        MathFastRecip(&recip2L);
        float w = 2.0f * length * recipS;
        // For edges shorter than about one unit 1 / |d| exceeds 1, and the cap makes the
        // correction gentler. With L = 0.5 and |d| = 0.6, w would be 1.64; capped at 1, each end
        // moves 0.033 instead of about 0.05.
        w = w < 1.0f ? w : 1.0f;
        const float f = 0.5f * w * (s * recip2L - length);
        p0 += d * f;
        p1 -= d * f;
    }
}

void CIGrCloth::Collide(ClothPointSet& set, HGrModel model) {
    for (const ClothCollider& collider : m_colliders) {
        const GrMatrix* m = IGrEffectModels().WorldTransform(model, collider.transform);
        if (!m)
            continue;   // the model has no such slot: nothing to collide with
        const Vector3 p = GrTransformPoint(*m, collider.point);
        const Vector3 axis = GrTransformVector(*m, collider.axis);
        const float radius = collider.radius * GrMatrixGetScale(*m);
        float recipLength = GrDot(axis, axis);
        MathFastRecipSqrt(&recipLength);
        // With a unit axis, the dot products below are distances in world units whatever the
        // transform's scale.
        const Vector3 n = axis * recipLength;
        const float radiusSq = radius * radius;
        // Locked vertices are skipped, since Update puts them back on their transforms right after
        // this call.
        for (uint32_t i = m_numLockedVerts; i < set.m_count; ++i) {
            Vector3& q = set.positions[i];
            switch (collider.type) {
                case CLOTH_COLLIDER_CYLINDER: {
                    const Vector3 v = q - p;
                    // Distance along the axis from the collider's point. Vertices behind the point
                    // are let through, while nothing bounds the far end, so the cylinder extends
                    // without limit in the axis direction.
                    const float t = GrDot(v, n);
                    if (t < 0.0f)
                        break;
                    const Vector3 radial = v - n * t;
                    const float radialSq = GrDot(radial, radial);
                    if (radialSq < radiusSq) {
                        // The bracket estimates the distance from the axis without a square root
                        // and is not below the true one, so a vertex is not pushed past the
                        // surface. With radius 2 and distance 1 it gives 1.25, hence s = 1.6 and a
                        // new distance of 1.6; the next pass reaches about 1.95.
                        const float s =
                            radius / ((radialSq + radiusSq) / (2.0f * radius) + CLOTH_EPSILON);
                        q = p + n * t + radial * s;
                    }
                    break;
                }
                case CLOTH_COLLIDER_PLANE: {
                    // The plane is the set of points whose dot product with n equals c. A vertex
                    // with side 1 against c = 3 lies 2 units behind it and is moved 2 units along
                    // n.
                    const float c = GrDot(n, p);
                    const float side = GrDot(n, q);
                    if (side < c)
                        q += n * (c - side);
                    break;
                }
                case CLOTH_COLLIDER_SPHERE: {
                    const Vector3 v = q - p;
                    const float distSq = GrDot(v, v);
                    if (distSq < radiusSq) {
                        // The same estimate as for the cylinder, taken from the centre, so deep
                        // vertices reach the surface over several passes.
                        const float s =
                            radius / ((distSq + radiusSq) / (2.0f * radius) + CLOTH_EPSILON);
                        q = p + v * s;
                    }
                    break;
                }
                default:
                    // GrClothAddCollider keeps every other type out.
                    ASSERT_NO_CASE(curr->type);
            }
        }
    }
}

// Makes the last step's normals the previous ones and sums new ones from the triangles of the
// current level. The cross products are left unnormalized, so a large triangle weighs more in its
// corners' normals than a small one.
void CIGrCloth::ComputeNormals(const ClothPointSet& set) {
    // The swap hands over whole arrays, so both must already have the size of the current level;
    // GrClothCreate and SetLod see to that.
    ASSERT_TEXT(m_normals.size() == m_normalsPrev.size(), "a.Count() == b.Count()");
    m_normals.swap(m_normalsPrev);
    std::fill(m_normals.begin(), m_normals.end(), Vector3{0.0f, 0.0f, 0.0f});
    const std::vector<uint16_t>& ib = m_ib[m_lodLevel];
    // The back faces of a two-sided cloth share the front faces' normals, negated at output.
    const size_t count = m_twoSided ? ib.size() / 2 : ib.size();
    for (size_t k = 0; k + 2 < count; k += 3) {
        const uint16_t a = ib[k], b = ib[k + 1], c = ib[k + 2];
        const Vector3 face =
            GrCross(set.positions[b] - set.positions[a], set.positions[c] - set.positions[a]);
        m_normals[a] += face;
        m_normals[b] += face;
        m_normals[c] += face;
    }
    if (!(m_flags & GR_CLOTH_NORMALIZE))
        return;
    for (Vector3& n : m_normals) {
        // One Newton step on the bit-level estimate of 1 / sqrt(m).
        const float m = GrDot(n, n);
        // Subtracting the bits and halving negates and halves the exponent. For m = 4 the estimate
        // is 0.5 and the next line keeps it; for m = 2 it is 0.75, refined to about 0.706 against
        // a true 0.707. For m = 0 the result is large but finite, so a zero normal stays zero.
        float y = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(m)) >> 1);
        y = y * (1.47f - 0.47f * m * y * y);
        n = n * y;
    }
}

// Runs one step if it is due: place or carry the cloth along with the anchor, integrate, let the
// solver passes pull it into shape, then renew bounds and normals. The order matters, as
// integration needs the anchor's motion and the bounds and normals need the final positions.
void CIGrCloth::Update(float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                       const Vector3& accelerationIn, float weight) {
    // A pending reset goes through even with no time elapsed, so a cloth can be placed while time
    // stands still.
    if (!s_clothEnabled || (dt < CLOTH_EPSILON && !m_resetPending))
        return;
    // Starting at 0 with updates of 0.02 s, the first steps and leaves 0.0133, the second steps
    // and leaves 0.0267, and the third leaves 0.0067 without a step.
    m_stepTimer -= dt;
    if (m_stepTimer > 0.0f)
        return;
    // At most one step per update: time beyond it is dropped.
    m_stepTimer += CLOTH_STEP;
    // After a long frame of 0.1 s the timer would be about -0.067. At 0 the next update with time
    // on it steps again, and drawing shows the latest step.
    if (m_stepTimer < 0.0f)
        m_stepTimer = 0.0f;
    // The drag term below divides by the weight.
    if (weight == 0.0f)
        weight = CLOTH_EPSILON;

    GrEffectModels& models = IGrEffectModels();
    m_modelValue = models.RenderGroup(model);
    uint32_t transformCount = 0;
    const GrMatrix* transforms = models.CombinedTransforms(model, submodel, &transformCount);
    // A cloth without locked vertices and without soft lock hangs from the first group.
    const uint32_t anchorIndex = m_vertGroups.empty() ? 0 : m_vertGroups[0];
    ASSERT(transforms && anchorIndex < transformCount);
    const GrMatrix& anchor = transforms[anchorIndex];
    ClothPointSet& set = m_cps[m_lodLevel];

    bool still = false;   // this step resets or teleports: it gives the cloth no velocity
    if (m_resetPending) {
        // With both anchors the same, the jump measured below is zero and drawing has nothing to
        // blend.
        m_anchor = m_anchorPrev = anchor;
        m_anchorScale = GrMatrixGetScale(anchor);
        if (m_anchorScale != 1.0f)
            ScaleRestLengths(m_anchorScale);
        // The whole cloth, locked vertices included, is first placed by the anchor alone; the
        // solver passes then move the locked ones to their own transforms.
        for (uint32_t i = 0; i < set.m_count; ++i)
            set.positions[i] = set.previous[i] = GrTransformPoint(anchor, set.previous[i]);
        m_resetPending = 0;
        still = true;
    }
    const Vector3 jump = GrMatrixTranslation(anchor) - GrMatrixTranslation(m_anchor);
    // A jump of (30, 30, 0) squares to 1800 and re-places the cloth, while 30 units along one axis
    // give 900 and are left to the simulation. The cloth is shifted as it hangs, keeping its
    // shape.
    if (GrDot(jump, jump) > CLOTH_TELEPORT_SQ) {
        for (uint32_t i = 0; i < set.m_count; ++i) {
            set.previous[i] += jump;
            set.positions[i] = set.previous[i];
        }
        still = true;
    }
    // After a reset or teleport drawing must not sweep the cloth across the gap, so the earlier
    // anchor is dropped.
    m_anchorPrev = still ? anchor : m_anchor;
    m_anchor = anchor;

    const float scale = GrMatrixGetScale(anchor);
    if (std::fabs(scale - m_anchorScale) > CLOTH_EPSILON) {
        // If the scale goes from 2 to 3, lengths that already carry the 2 are multiplied by 1.5.
        ScaleRestLengths(scale / m_anchorScale);
        m_anchorScale = scale;
    }

    // The anchor's own motion drags the free vertices behind it.
    Vector3 acceleration = accelerationIn;
    const Vector3 moved = GrMatrixTranslation(m_anchor) - GrMatrixTranslation(m_anchorPrev);
    float length = GrDot(moved, moved);
    if (!still && length > 0.0f) {
        MathFastSqrt(&length);
        // The factor reduces to 1 / (CLOTH_STEP * weight), so the drag is the anchor's speed
        // divided by the weight. Moving 0.1 units in a step at weight 2 gives 0.1 * 30 / 2 = 1.5
        // against the motion.
        if (length > CLOTH_EPSILON)
            acceleration -= moved * ((1.0f / length) * (length / CLOTH_STEP) / weight);
    }

    for (uint32_t i = 0; i < set.m_count; ++i) {
        // Verlet step: the last displacement is repeated and the acceleration added. From 1.0 to
        // 1.1 with an acceleration of -9, the next value is 2.2 - 1.0 - 0.01 = 1.19.
        const Vector3 next =
            set.positions[i] * 2.0f - set.previous[i] + acceleration * CLOTH_STEP_SQ;
        set.previous[i] = set.positions[i];
        set.positions[i] = next;
    }
    // Targets are computed once, as the transforms do not change between passes.
    for (uint32_t i = 0; i < m_numLockedVerts; ++i) {
        ASSERT(m_vertGroups[i] < transformCount);
        set.lockedWorld[i] = GrTransformPoint(transforms[m_vertGroups[i]], set.lockedRest[i]);
    }
    // Locked vertices are restored last, so whatever the constraints and colliders did to them is
    // undone and the next pass pulls the free vertices towards their true places.
    for (uint32_t pass = 0; pass < iterations; ++pass) {
        SolveConstraints(set);
        Collide(set, model);
        for (uint32_t i = 0; i < m_numLockedVerts; ++i)
            set.positions[i] = set.lockedWorld[i];
    }
    // Done after the solver, so that neither the acceleration nor the solver's corrections remain
    // as velocity.
    if (still)
        set.previous = set.positions;

    constexpr float inf = std::numeric_limits<float>::infinity();
    Vector3 lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
    for (uint32_t i = 0; i < set.m_count; ++i) {
        const Vector3& p = set.positions[i];
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    // An empty cloth would pass on infinite bounds, so it keeps those it has.
    if (set.m_count) {
        // Every corner of the box goes into the anchor's space: under a rotation two opposite
        // corners alone do not bound the cloth.
        Vector3 boundLo = {inf, inf, inf}, boundHi = {-inf, -inf, -inf};
        // The three bits of corner choose between lo and hi for x, y and z: corner 5 is hi.x,
        // lo.y, hi.z.
        for (uint32_t corner = 0; corner < 8; ++corner) {
            const Vector3 p = {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                               corner & 4 ? hi.z : lo.z};
            Vector3 local;
            GrMatrixInvTransformPoint(m_anchor, &local, p);
            boundLo = {std::fmin(boundLo.x, local.x), std::fmin(boundLo.y, local.y),
                       std::fmin(boundLo.z, local.z)};
            boundHi = {std::fmax(boundHi.x, local.x), std::fmax(boundHi.y, local.y),
                       std::fmax(boundHi.z, local.z)};
        }
        GrGeometrySetBounds(this, boundLo, boundHi);
    }
    ComputeNormals(set);
}

// Changes the detail level while keeping the cloth's pose. Shared vertices keep their velocity
// too, because both position arrays are copied.
void CIGrCloth::SetLod(uint32_t level) {
    // A cloth without a coarse level therefore stays at level 0 whatever is asked for.
    if (level > m_numLodLevels - 1)
        level = m_numLodLevels - 1;
    if (level == m_lodLevel)
        return;
    m_stepTimer = 0.0f;   // the next update steps at once
    ClothPointSet& from = m_cps[m_lodLevel];
    ClothPointSet& to = m_cps[level];
    // OutputVertices expects exactly one normal per vertex of the current level in both arrays,
    // even if it runs before the next step.
    m_normals.resize(to.m_count);
    m_normalsPrev.resize(to.m_count);
    // Level 1 consists of the first vertices of level 0, so equal indices mean the same vertex and
    // a plain copy will do.
    const uint32_t common = from.m_count < to.m_count ? from.m_count : to.m_count;
    for (uint32_t i = 0; i < common; ++i) {
        to.positions[i] = from.positions[i];
        to.previous[i] = from.previous[i];
    }
    if (level < m_lodLevel) {
        ASSERT_TEXT(level == 0 && m_lodLevel == 1, "newLod == 0 && m_lodLevel == 1");
        // Vertices missing from the coarse net are set from its current shape and start without
        // velocity. Weights 0.5, 0.25 and 0.25 on x values 0, 4 and 8 give 3.
        for (uint32_t k = 0; k < m_lodMap.size(); ++k) {
            const ClothLodVertex& lod = m_lodMap[k];
            Vector3 p = {0.0f, 0.0f, 0.0f};
            for (int j = 0; j < 3; ++j)
                p += from.positions[lod.vertices[j]] * lod.weights[j];
            to.positions[common + k] = to.previous[common + k] = p;
        }
    }
    m_lodLevel = level;
}

// Writes the cloth as it stands between its last two steps, so what is seen trails the simulation
// by up to one step. The buffers must have the sizes that GetVertexCount and GetIndexCount report.
void CIGrCloth::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                               uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                               const GrMatrix* view, uint32_t* outFlag, uint32_t flags) {
    (void)view;
    (void)flags;
    *outFlag = 1;   // the vertices come out transformed
    // Switched off, the cloth reported no vertices and no indices.
    ASSERT(vertexCount == GetVertexCount());
    if (!s_clothEnabled)
        return;
    ASSERT(vertexFvf == m_fvf);
    ASSERT_TEXT(indexCount == m_ib[m_lodLevel].size(), "indexCount == m_ib[m_lodLevel].Count()");
    const ClothPointSet& set = m_cps[m_lodLevel];
    const uint32_t verts = set.m_count;
    ASSERT_TEXT(verts <= m_restPositions.size(), "verts <= m_restPositions.Count()");
    ASSERT_TEXT(verts == m_normals.size() && verts == m_normalsPrev.size(),
                "verts == m_normals.Count() && verts == m_normalsPrev.Count()");
    ASSERT_TEXT(m_vertGroups.size() >= m_numLockedVerts,
                "m_vertGroups.Count() >= m_numLockedVerts");

    // Right after a step the timer can be a full CLOTH_STEP, so t is 0 and the older step is
    // drawn; with 1/60 s left t is 0.5.
    const float t = 1.0f - m_stepTimer / CLOTH_STEP;
    GrMatrix inverse;
    // The matrix first holds the anchor blended at the same t as the positions and is inverted
    // afterwards. Using the latest anchor instead would make the cloth slide against the model
    // between steps.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            inverse.m[r][c] = m_anchorPrev.m[r][c] + t * (m_anchor.m[r][c] - m_anchorPrev.m[r][c]);
    }
    inverse.flags = m_anchorPrev.flags | m_anchor.flags;
    GrMatrixInverse(&inverse);
    GrMatrix toOutput;
    // Takes a point out of the blended anchor's space and through the draw call's first transform
    // in a single matrix.
    GrMatrixMultiply(&toOutput, transforms[0], inverse);

    ClothScratch& scratch = ClothScratchArrays();
    if (scratch.positions.size() < verts) {
        scratch.positions.resize(verts);
        scratch.skinned.resize(verts);
        scratch.normals.resize(verts);
    }
    // Locked vertices are skinned with the draw call's own transforms, not taken from the step, so
    // they stay attached to the model between steps.
    for (uint32_t i = 0; i < m_numLockedVerts && i < verts; ++i) {
        scratch.skinned[i] = GrTransformPoint(transforms[m_vertGroups[i]], m_restPositions[i]);
        scratch.positions[i] = scratch.skinned[i];
    }
    const bool soft = (m_flags & GR_CLOTH_SOFT_LOCK) != 0;
    if (soft) {
        ASSERT_TEXT(m_vertGroups.size() >= verts, "m_vertGroups.Count() >= verts");
        // Counted against level 0 at either level; level 1 uses the front part of the weights.
        ASSERT_TEXT(m_softLock.size() == m_cps[0].GetPositionCount() - m_numLockedVerts,
                    "m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts");
    }
    for (uint32_t i = m_numLockedVerts; i < verts; ++i) {
        const Vector3 q = set.previous[i] + (set.positions[i] - set.previous[i]) * t;
        const Vector3 w = GrTransformPoint(toOutput, q);
        if (!soft) {
            scratch.positions[i] = w;
            continue;
        }
        scratch.skinned[i] = GrTransformPoint(transforms[m_vertGroups[i]], m_restPositions[i]);
        // A weight of 0.25 moves a vertex a quarter of the way to its skinned place: from 10
        // towards 14 gives 11.
        scratch.positions[i] = w + (scratch.skinned[i] - w) * m_softLock[i - m_numLockedVerts];
    }
    for (uint32_t i = 0; i < verts; ++i) {
        // Level 1 is coarse enough that its normals are drawn as stepped.
        const Vector3 n = m_lodLevel == 0 ? m_normalsPrev[i] + (m_normals[i] - m_normalsPrev[i]) * t
                                          : m_normals[i];
        scratch.normals[i] = GrTransformVector(toOutput, n);
    }
    const CClothInterleaver* front = ClothFindInterleaver(m_texCount, false);
    ASSERT_TEXT(front, "output");
    auto* out = static_cast<float*>(vertices);
    front->Write(out, scratch.positions.data(), scratch.normals.data(), m_texCoords.data(), verts);
    if (m_twoSided) {
        const CClothInterleaver* back = ClothFindInterleaver(m_texCount, true);
        ASSERT_TEXT(back, "output");
        // The back copy starts right behind the front one, which is what the offset added to the
        // back faces' indices in SetupLevel refers to. Its normals are negated by the interleaver.
        back->Write(reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(vertices) +
                                             size_t(verts) * m_vertexStride),
                    scratch.positions.data(), scratch.normals.data(), m_texCoords.data(), verts);
    }
    if (indexCount)
        memcpy(indices, m_ib[m_lodLevel].data(), size_t(indexCount) * 2);
}

// Each input vertex is a position followed by texCount pairs of texture coordinates, and the first
// lockedCount vertices are the locked ones. Returns null if the counts do not fit; without
// vertexGroups, group 0 is used throughout.
HGrCloth GrClothCreate(uint32_t texCount, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const uint32_t* vertexGroups, uint32_t groupCount,
                       const uint32_t* groupTransformCounts, uint32_t transformCount,
                       const uint32_t* transformIndices, uint32_t flags) {
    ASSERT(PropIsInteractive());
    // Cloth records come from model files: counts that do not fit together are refused here
    // rather than read or drawn out of bounds later.
    if (texCount < 1 || texCount > CLOTH_MAX_TEX_COUNT) {
        LogMsg(2, "Cloth refused: %u texture coordinate sets.\n", texCount);
        return nullptr;
    }
    const bool twoSided = (flags & GR_CLOTH_TWO_SIDED) != 0;
    // Two copies of 0x8000 vertices use up the 65536 values of a 16-bit index.
    if (lockedCount > vertexCount || (twoSided && vertexCount > 0x8000)) {
        LogMsg(2, "Cloth refused: %u vertices, %u locked.\n", vertexCount, lockedCount);
        return nullptr;
    }
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            LogMsg(2, "Cloth refused: index %u of %u vertices.\n", indices[i], vertexCount);
            return nullptr;
        }
    }
    // Soft lock skins the free vertices too, so vertexGroups must then have an entry for each
    // vertex and not just for the locked ones.
    const uint32_t groupEntries = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    // A group count of 0 is treated as one group, which keeps group 0 valid.
    const uint32_t groups = groupCount > 1 ? groupCount : 1;
    for (uint32_t i = 0; vertexGroups && i < groupEntries; ++i) {
        if (vertexGroups[i] >= groups) {
            LogMsg(2, "Cloth refused: vertex group %u of %u groups.\n", vertexGroups[i], groups);
            return nullptr;
        }
    }

    auto* cloth = new CIGrCloth(groupCount, groupTransformCounts, transformCount, transformIndices);
    // Until the first step the positions are the rest pose, and identity anchors let
    // OutputVertices draw it under the first transform.
    GrMatrixIdentity(&cloth->m_anchor);
    GrMatrixIdentity(&cloth->m_anchorPrev);
    cloth->m_twoSided = twoSided ? 1 : 0;
    cloth->m_flags = flags;
    cloth->m_numLockedVerts = lockedCount;
    cloth->m_texCount = texCount;
    cloth->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texCount);
    cloth->m_vertexStride = GrFvfVertexSize(cloth->m_fvf);
    // With two texture sets a record is 12 + 16 = 28 bytes. Copying bytes puts no alignment demand
    // on the input.
    const size_t inStride = 12 + 8 * size_t(texCount);
    const auto* in = static_cast<const uint8_t*>(vertices);
    cloth->m_restPositions.resize(vertexCount);
    cloth->m_texCoords.resize(size_t(vertexCount) * texCount * 2);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        memcpy(&cloth->m_restPositions[i], in + i * inStride, 12);
        memcpy(&cloth->m_texCoords[size_t(i) * texCount * 2], in + i * inStride + 12,
               8 * size_t(texCount));
    }
    if (vertexGroups)
        cloth->m_vertGroups.assign(vertexGroups, vertexGroups + groupEntries);
    else
        cloth->m_vertGroups.assign(groupEntries, 0);
    cloth->m_normals.assign(vertexCount, Vector3{0.0f, 0.0f, 0.0f});
    cloth->m_normalsPrev.assign(vertexCount, Vector3{0.0f, 0.0f, 0.0f});
    // Comes after the locked count and the two-sided flag are stored, since SetupLevel reads both.
    cloth->SetupLevel(0, vertexCount, cloth->m_restPositions.data(), indexCount, indices);
    return HandleCreate(cloth, "HGrCloth", GR_GEOMETRY_KEY);
}

// Replaces the constraints of one level; edges holds two vertex indices per constraint. The first
// step multiplies the anchor's scale into the lengths, so lengths given before it are in the units
// of the rest pose.
void GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t* edges,
                           const float* lengths) {
    CIGrCloth* ptr = IGrCloth(cloth);
    ASSERT(level < ptr->m_numLodLevels);
    ClothPointSet& set = ptr->m_cps[level];
    set.constraints.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        ClothConstraint* curr = &set.constraints[i];
        curr->index[0] = edges[i * 2];
        curr->index[1] = edges[i * 2 + 1];
        curr->restLength = lengths[i];
        ASSERT_TEXT(curr->index[0] < set.m_count, "curr->index[0] < m_count");
        ASSERT_TEXT(curr->index[1] < set.m_count, "curr->index[1] < m_count");
    }
    // Sorted by vertex, the passes walk the positions nearly in order.
    std::sort(set.constraints.begin(), set.constraints.end(),
              [](const ClothConstraint& a, const ClothConstraint& b) {
                  // Orders by first vertex, then second: (2, 0), (1, 5), (1, 3) becomes (1, 3),
                  // (1, 5), (2, 0).
                  return a.index[0] != b.index[0] ? a.index[0] < b.index[0]
                                                  : a.index[1] < b.index[1];
              });
}

// Adds the coarse level, made of the first vertexCount vertices of level 0. Call it before the
// first update, since the positions of level 0 are taken as the rest pose and a step moves them
// into world space. The weights and vertices arrays hold three entries for each dropped vertex.
void GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount,
                   const uint16_t* indices, const float* weights, const uint16_t* vertices) {
    CIGrCloth* ptr = IGrCloth(cloth);
    ASSERT_TEXT(vertexCount >= ptr->m_numLockedVerts, "vertexCount >= m_numLockedVerts");
    ASSERT_TEXT(vertexCount <= ptr->m_cps[0].GetPositionCount(),
                "vertexCount <= m_cps[0].GetPositionCount()");
    ASSERT_TEXT(ptr->m_numLodLevels == 1, "m_numLodLevels == 1");
    const uint32_t dropped = ptr->m_cps[0].GetPositionCount() - vertexCount;
    bool fits = true;
    for (uint32_t i = 0; i < indexCount; ++i)
        fits = fits && indices[i] < vertexCount;
    for (uint32_t i = 0; i < dropped * 3; ++i)
        fits = fits && vertices[i] < vertexCount;
    // All indices are checked before anything is stored, so a refused level leaves the cloth as it
    // was with a single level.
    if (!fits) {
        LogMsg(2, "Cloth detail level refused: a vertex beyond %u.\n", vertexCount);
        return;
    }
    ptr->m_lodMap.resize(dropped);
    for (uint32_t k = 0; k < dropped; ++k) {
        for (int j = 0; j < 3; ++j) {
            ptr->m_lodMap[k].weights[j] = weights[k * 3 + j];
            ptr->m_lodMap[k].vertices[j] = vertices[k * 3 + j];
        }
    }
    ptr->SetupLevel(1, vertexCount, ptr->m_cps[0].positions.data(), indexCount, indices);
    // From here on SetLod can choose level 1 and GrClothSetConstraints accepts it, so the coarse
    // level's constraints have to follow this call.
    ptr->m_numLodLevels = 2;
}

// Colliders accumulate and are applied in the order they were added, so where two overlap the
// later one has the last word in a pass.
void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t transform, const float* point,
                        const float* axis, float radius) {
    CIGrCloth* ptr = IGrCloth(cloth);
    if (type > CLOTH_COLLIDER_SPHERE) {
        LogMsg(2, "Cloth collider of unknown type %u ignored.\n", type);
        return;
    }
    ClothCollider collider;
    collider.type = type;
    collider.transform = transform;
    collider.point = {point[0], point[1], point[2]};
    collider.axis = {axis[0], axis[1], axis[2]};
    collider.radius = radius;
    ptr->m_colliders.push_back(collider);
}

// The weights belong to the free vertices of level 0, in order after the locked ones.
void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights) {
    CIGrCloth* ptr = IGrCloth(cloth);
    ASSERT_TEXT(count == ptr->m_cps[0].GetPositionCount() - ptr->m_numLockedVerts,
                "count == m_cps[0].GetPositionCount() - m_numLockedVerts");
    // Soft lock skins every vertex: the cloth must have been created with a group for each.
    ASSERT(ptr->m_vertGroups.size() >= ptr->m_cps[0].GetPositionCount());
    ptr->m_softLock.assign(weights, weights + count);
    ptr->m_flags |= GR_CLOTH_SOFT_LOCK;
}

void GrClothSetLod(HGrCloth cloth, uint32_t level) {
    IGrCloth(cloth)->SetLod(level);
}

void GrClothUpdate(HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                   const float* acceleration, float weight) {
    const Vector3 a = {acceleration[0], acceleration[1], acceleration[2]};
    IGrCloth(cloth)->Update(dt, iterations, model, submodel, a, weight);
}

// While switched off, Update returns before it touches the timer or the positions, so cloths
// resume from their last step. If the anchor has moved more than 40 units by then, the teleport
// check carries them along.
void GrClothEnable(uint32_t on) {
    s_clothEnabled = on;
}
