// Particle clouds. Particles live unordered in one array (a death swaps the last one in), so an
// update allocates nothing per particle. Emission walks the path an emitter travelled during the
// update and places each particle at its own moment on it, pre-aged by the rest of the update.
#include "engine/gr/GrCloud.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Math.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrEffectInt.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrInt.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/GrTrans.h"

namespace {

// The rate fixes how finely the color and scale ramps are sampled, and the maximum caps the table.
// A cloud whose longest life passes about 4.25 seconds gets coarser entries instead of a longer
// table.
constexpr uint32_t CLOUD_RAMP_RATE = 60;   // table entries per second of age
constexpr uint32_t CLOUD_RAMP_MAX = 256;
// Caps what one emitter adds to the particle array's reserve. It limits memory set aside up front,
// not the number of particles, since the array still grows when more are born.
constexpr uint32_t CLOUD_RESERVE_PER_EMITTER = 128;
// A box coordinate at or beyond this size, infinity included, makes GrCloudUpdate reset the bounds
// instead of storing them.
constexpr float CLOUD_BOUND_LIMIT = 1e6f;
// Draw flags that ask for the particles sorted back to front.
constexpr uint32_t CLOUD_DRAW_SORT = 0xE0000;

// The struct has no destructor and holds the model handle as a plain value, so the vector may move
// emitters about without touching the reference. Whoever drops an emitter must release its model
// by hand, as ~CIGrCloud and GrCloudClearEmitters do.
struct CloudEmitter {
    uint32_t shape = 0;
    // Time built up towards the next particle, in seconds. Between updates it is what remains
    // after whole periods were spent, so the emission rhythm does not depend on the update length.
    float timer = 0.0f;
    float period = 0.0f;
    GrRangeSpan size = {};
    Vector3 velocity = {};
    GrRangeSpan inherit = {};
    GrRangeSpan outward = {};
    GrRangeSpan random = {};
    GrRangeSpan particleMass = {};
    // Start of the path that Emit walks, with the velocity there as its first tangent. Emit
    // overwrites both once it has walked the path.
    Vector3 previousPosition = {};
    Vector3 previousVelocity = {};
    // Owned by the emitter, being a handle made by Duplicate; null when no model is set.
    HGrModel model = nullptr;
    std::vector<uint32_t> submodels;
    GrMatrix matrix = {};
};

// Plain values that own nothing, so a dead particle can be overwritten by another one and the
// array can be sorted freely. Nothing may keep an index or a pointer to a particle across a step
// or a draw.
struct CloudParticle {
    Vector3 position;
    Vector3 velocity;
    // Set at birth from force, mass and the cloud's acceleration, and later changed only by
    // obstacles. Drag is not in it, because it depends on the velocity and is worked out in each
    // step.
    Vector3 acceleration;
    float inverseMass;
    float age;
    float lifetime;
    // A number from 0 to 15 that picks the particle's turn among the 16 flat directions. Being
    // stored, it keeps a flat quad from spinning from one draw to the next.
    uint32_t random;
};

// The front of the plane is where a*x + b*y + c*z + d is positive, and the obstacle acts on
// particles going from there to the back. The bounce also needs (a, b, c) to be of unit length.
struct CloudObstacle {
    Plane plane;
    uint32_t type;
    float damping;
};

struct CloudFlipbook {
    uint32_t cellsX, cellsY, start, count;
    float fps;
    std::vector<float> texCoords;   // 8 a frame: the four corners' (u, v)
};

// ConvertFvf writes straight into an array of these, so the layout must stay exactly a position
// followed by a normal.
struct CloudPositionNormal {
    Vector3 position;
    Vector3 normal;
};

// GrCloudUpdate drives the particles through StepParticles and Emit, and OutputVertices turns the
// same array into triangles or quads. The vertex and index counts follow directly from the array's
// size, so it must not change between asking for the counts and filling the buffers.
class CIGrCloud final : public CIGrGeometry {
public:
    explicit CIGrCloud(uint32_t transform) : CIGrGeometry(transform) {}
    ~CIGrCloud() override;

    uint32_t GetVertexFvf() override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                        const GrMatrix* view, uint32_t* outFlag, uint32_t flags) override;
    uint32_t GetIndexCount() override {
        return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * uint32_t(m_particleArray.size()) : 0;
    }
    uint32_t GetVertexCount() override {
        return ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3) * uint32_t(m_particleArray.size());
    }

    // Upper end of the lifetime range. The ramp tables span exactly this time, and Emit uses it to
    // skip particles that are already too old.
    float MaxLife() const { return m_particleLifetime.min + m_particleLifetime.span; }
    uint32_t RampLength() const;
    void StepParticles(uint32_t first, float h);
    void Emit(CloudEmitter& emitter, float dt);

    // Set by the first update, even one of zero length. Until then GrCloudSetEmitterTransform
    // moves an emitter without leaving a path behind it.
    uint32_t m_started = 0;
    Vector3 m_force = {};
    Vector3 m_acceleration = {};
    float m_drag = 0.0f;
    GrRangeSpan m_particleLifetime = {};
    uint32_t m_rebirthProbability = 0;
    CIGrCloud* m_rebirthCloud = nullptr;
    uint32_t m_flags = 0;
    CloudFlipbook* m_flipbook = nullptr;
    std::vector<CloudEmitter> m_emitters;
    std::vector<CloudParticle> m_particleArray;
    std::vector<CloudObstacle> m_obstacles;
    // Has at least one entry from creation on, which OutputVertices needs when it clamps its index
    // to the last one. With a scale table present both tables have the same length, as one index
    // reads both.
    std::vector<uint32_t> m_colorTable;
    std::vector<float> m_scaleTable;
    // The particle size while there is no scale table. With one it holds the ramp's largest key
    // and serves only to pad the bounds.
    float m_scale = 0.0f;
    // Table entries per second of age, shared by both tables; 0 sends every age to entry 0.
    float m_tableRate = 0.0f;
    // The box of the update in progress.
    Vector3 m_min = {}, m_max = {};

private:
    bool HitObstacles(CloudParticle& particle, const Vector3& oldPosition, Vector3 oldVelocity,
                      float h);
    void Widen(const Vector3& p);
};

}   // namespace

// Gives back the reference on the rebirth cloud taken in GrCloudCreate and the model handles the
// emitters own.
CIGrCloud::~CIGrCloud() {
    if (m_rebirthCloud)
        m_rebirthCloud->DecRef();
    for (CloudEmitter& emitter : m_emitters) {
        if (emitter.model)
            IGrEffectModels().Release(emitter.model);
    }
    delete m_flipbook;
}

static CIGrCloud* IGrCloud(HGrCloud cloud) {
    return static_cast<CIGrCloud*>(GrIdResolveHandle(cloud, GR_GEOMETRY_KEY, DDI_ID_DYNASET));
}

// The extra entry gives the table both ends of the life. A longest life of 2 seconds gives 120 + 1
// = 121 entries, one of 10 seconds would give 601 and is cut to 256, and one of 0.01 seconds gives
// a single entry.
uint32_t CIGrCloud::RampLength() const {
    const float n = std::floor(MaxLife() * float(CLOUD_RAMP_RATE)) + 1.0f;
    return n < float(CLOUD_RAMP_MAX) ? uint32_t(n) : CLOUD_RAMP_MAX;
}

// fmin and fmax return the other operand when one is NaN, so a particle with a broken position
// leaves the box as it was.
void CIGrCloud::Widen(const Vector3& p) {
    m_min = {std::fmin(m_min.x, p.x), std::fmin(m_min.y, p.y), std::fmin(m_min.z, p.z)};
    m_max = {std::fmax(m_max.x, p.x), std::fmax(m_max.y, p.y), std::fmax(m_max.z, p.z)};
}

static Vector3 CloudRemoveNormal(const Vector3& v, const Vector3& n) {
    return v - n * GrDot(v, n);
}

// False when the particle dies at a crossing.
bool CIGrCloud::HitObstacles(CloudParticle& particle, const Vector3& oldPosition,
                             Vector3 oldVelocity, float h) {
    // Obstacles are taken in the order they were set, and each sees the position the earlier ones
    // left. The start of the movement stays the same for all of them, while oldVelocity is a copy
    // that is altered along with the particle's velocity.
    for (const CloudObstacle& obstacle : m_obstacles) {
        const Vector3 n = {obstacle.plane.a, obstacle.plane.b, obstacle.plane.c};
        const float dNew = GrDot(n, particle.position) + obstacle.plane.d;
        const float dOld = GrDot(n, oldPosition) + obstacle.plane.d;
        if (!(dNew <= 0.0f && dOld > 0.0f))
            continue;   // only a crossing from the front counts
        // Tested before anything is moved, as the caller throws the particle away.
        if (obstacle.type == CLOUD_OBSTACLE_KILL)
            return false;
        // The share of the movement done when the plane is met. From 3 units in front to 1 unit
        // behind it is 3 / (3 + 1) = 0.75. The divisor cannot be zero, because dOld is positive
        // and dNew is not.
        const float s = dOld / (dOld - dNew);
        particle.position = oldPosition + (particle.position - oldPosition) * s;
        particle.velocity = oldVelocity + (particle.velocity - oldVelocity) * s;
        if (GrDot(n, particle.position + particle.velocity) + obstacle.plane.d > 0.0f) {
            particle.velocity = CloudRemoveNormal(particle.velocity, n);
            oldVelocity = CloudRemoveNormal(oldVelocity, n);
            particle.acceleration = CloudRemoveNormal(particle.acceleration, n);
        }
        switch (obstacle.type) {
            case CLOUD_OBSTACLE_BOUNCE:
                // Mirrors the velocity at the plane: with the normal (0, 1, 0), a velocity of (3,
                // -4, 0) becomes (3, 4, 0).
                particle.velocity -= n * (2.0f * GrDot(particle.velocity, n));
                oldVelocity -= n * (2.0f * GrDot(oldVelocity, n));
                break;
            case CLOUD_OBSTACLE_SLIDE:
                break;
            case CLOUD_OBSTACLE_STOP:
                // With velocity and acceleration both zero, later steps add nothing and the
                // particle rests on the plane until its life ends. The continue skips the damping
                // and the remaining travel, which would have no effect here.
                particle.velocity = particle.acceleration = oldVelocity = {0.0f, 0.0f, 0.0f};
                continue;
            default:
                // GrCloudSetObstacles keeps every other type out.
                ASSERT_NO_CASE(obstacle->type);
        }
        // The damping is the share of speed lost at the contact, so 0.25 keeps three quarters of
        // it.
        particle.velocity = particle.velocity * (1.0f - obstacle.damping);
        oldVelocity = oldVelocity * (1.0f - obstacle.damping);
        // Spends the rest of the step with the new velocity. When the plane was met at 0.75 of the
        // step, a quarter of h is left.
        particle.position += particle.velocity * (h * (1.0f - s));
    }
    return true;
}

// Only survivors widen the update's box, so a cloud whose last particles die this update has
// no box and resets its bounds.
void CIGrCloud::StepParticles(uint32_t first, float h) {
    // Runs from the end down to first, so that the particle swapped into a gap has already been
    // stepped and is not stepped twice. Emit passes the index of the newest particle to step that
    // one alone.
    for (size_t i = m_particleArray.size(); i-- > first;) {
        CloudParticle& particle = m_particleArray[i];
        particle.age += h;
        // A particle whose age equals its lifetime exactly still lives through this step.
        bool alive = particle.age <= particle.lifetime;
        if (alive) {
            const Vector3 oldPosition = particle.position, oldVelocity = particle.velocity;
            const Vector3 a = particle.acceleration - particle.velocity * m_drag;
            const Vector3 dv = a * h;
            // Adding half the velocity change gives the exact path for an acceleration constant
            // over the step. With velocity 2, acceleration 4 and h 0.5, dv is 2, the particle
            // moves (2 + 1) * 0.5 = 1.5 and leaves with velocity 4.
            particle.position += (particle.velocity + dv * 0.5f) * h;
            particle.velocity += dv;
            if (!m_obstacles.empty())
                alive = HitObstacles(particle, oldPosition, oldVelocity, h);
        }
        if (!alive) {
            // The last particle was visited already.
            particle = m_particleArray.back();
            m_particleArray.pop_back();
            continue;
        }
        Widen(particle.position);
    }
}

// Needs dt above zero, since it divides by it, and a positive period, without which the loop below
// would not end. Every particle made here goes through StepParticles at once and may already die
// there.
void CIGrCloud::Emit(CloudEmitter& emitter, float dt) {
    if (emitter.timer + dt < emitter.period) {
        emitter.timer += dt;
        return;
    }
    const Vector3 p = GrMatrixTranslation(emitter.matrix);
    const Vector3 v = (p - emitter.previousPosition) * (1.0f / dt);

    std::vector<CloudPositionNormal> surface;
    if (emitter.shape == CLOUD_SHAPE_MODEL && emitter.model && !emitter.submodels.empty()) {
        GrEffectModels& models = IGrEffectModels();
        // One submodel is picked for the whole call, and each particle then picks its own vertex
        // from it. The check above keeps the modulo away from an empty list.
        const uint32_t submodel = emitter.submodels[GrRand() % emitter.submodels.size()];
        CGrIdObject* geometry = models.SubmodelGeometry(emitter.model, submodel);
        if (geometry && geometry->GetType() == DDI_ID_GEOSET) {
            uint32_t count = 0, fvf = 0;
            const void* source = nullptr;
            GrCallbackGeosetVertices(geometry->GetId(), &count, &source, &fvf);
            uint32_t transformCount = 0;
            const GrMatrix* transforms =
                models.CombinedTransforms(emitter.model, submodel, &transformCount);
            // If the submodel has no vertices, or is no geoset, the surface stays empty and the
            // particles are born on the emitter's path instead.
            surface.resize(count);
            ConvertFvf(surface.data(), 0, GR_FVF_POSITION | GR_FVF_NORMAL, source, fvf, count,
                       transforms, 0);
        }
    }

    // The Hermite path from the previous position to the current one, with the velocities at
    // both ends as tangents.
    const Vector3 p0 = emitter.previousPosition, p1 = p;
    // Velocities times dt give tangents per unit of u, the path parameter that runs from 0 to 1
    // over the update.
    const Vector3 t0 = emitter.previousVelocity * dt, t1 = v * dt;
    const Vector3 c3 = p0 * 2.0f - p1 * 2.0f + t0 + t1;
    const Vector3 c2 = p1 * 3.0f - p0 * 3.0f - t0 * 2.0f - t1;
    const Vector3 c1 = t0, c0 = p0;

    emitter.timer += dt;
    const float maxLife = MaxLife();
    // After a long update this spares making particles only to kill them. Whole periods are taken
    // off, so the rhythm is kept: with a period of 0.1, a longest life of 1 and a timer of 2.34,
    // 13 periods go and 1.04 remains.
    if (emitter.timer > maxLife) {
        // Particles that would be dead by now are not made at all.
        emitter.timer -=
            emitter.period * std::nearbyint((emitter.timer - maxLife) / emitter.period);
    }
    const Vector3 row0 = {emitter.matrix.m[0][0], emitter.matrix.m[0][1], emitter.matrix.m[0][2]};
    const Vector3 row1 = {emitter.matrix.m[1][0], emitter.matrix.m[1][1], emitter.matrix.m[1][2]};
    while (emitter.timer >= emitter.period) {
        // What is left in the timer after the subtraction is the time since this particle's birth.
        // With dt 0.5, period 0.25 and a timer of 0.625, particles are born at u 0.25 and 0.75,
        // with 0.375 and 0.125 seconds still to live through, and 0.125 carries over.
        emitter.timer -= emitter.period;
        const float u = (dt - emitter.timer) / dt;
        CloudParticle particle;
        particle.position = ((c3 * u + c2) * u + c1) * u + c0;
        Vector3 offset = {0.0f, 0.0f, 0.0f};
        const CloudPositionNormal* vertex = nullptr;
        if (!surface.empty()) {
            vertex = &surface[GrRand() % surface.size()];
            // A model's surface replaces the path as the birthplace; the path then still gives the
            // inherited velocity.
            particle.position = vertex->position;
        }
        // With a zero size the offset stays zero, and so the outward velocity further down adds
        // nothing either.
        if (!GrRangeIsZero(emitter.size)) {
            const GrRangeSpan& size = emitter.size;
            switch (emitter.shape) {
                case CLOUD_SHAPE_DISC: {
                    const float angle = 6.2831855f * float(GrRand()) * GR_RAND_SCALE;
                    const float r = GrRandInRange(size);
                    offset = row0 * (r * std::cos(angle)) + row1 * (r * std::sin(angle));
                    break;
                }
                case CLOUD_SHAPE_LINE:
                    offset = row0 * GrRandInRange(size);
                    break;
                case CLOUD_SHAPE_MODEL:
                    // Without a surface there is no normal to spread around, so the particle stays
                    // at its point on the path.
                    if (vertex)
                        offset = GrRandomVectorHemisphere(size, vertex->normal);
                    break;
                case CLOUD_SHAPE_RECT: {
                    const float a = (float(GrRand()) * GR_RAND_SCALE - 0.5f) * 2.0f;
                    const float b = (float(GrRand()) * GR_RAND_SCALE - 0.5f) * 2.0f;
                    // The range is read here as two half extents: its upper end along row0 and its
                    // lower end along row1. A size from 1 to 4 spreads by 4 one way and by 1 the
                    // other.
                    offset = row0 * ((size.min + size.span) * a) + row1 * (size.min * b);
                    break;
                }
                case CLOUD_SHAPE_SPHERE:
                    offset = GrRandomVector(size);
                    break;
                default:
                    ASSERT_NO_CASE(emitter->shape);
            }
            particle.position += offset;
        }
        // The velocity is taken as given; the emitter's matrix does not turn it.
        particle.velocity = emitter.velocity;
        if (!GrRangeIsZero(emitter.inherit)) {
            // The derivative of the path polynomial at u. It is a distance per whole update, so
            // the division by dt below turns it into units per second.
            const Vector3 slope = (c3 * (3.0f * u) + c2 * 2.0f) * u + c1;
            particle.velocity += slope * (GrRandInRange(emitter.inherit) / dt);
        }
        // The speed grows with the distance from the birthplace's centre: an offset of 2 units and
        // a factor of 3 give 6 units per second.
        if (!GrRangeIsZero(emitter.outward))
            particle.velocity += offset * GrRandInRange(emitter.outward);
        if (!GrRangeIsZero(emitter.random))
            particle.velocity += GrRandomVector(emitter.random);
        // GrCloudAddEmitter refuses a mass range whose lower end is not above zero, which keeps
        // this division finite.
        particle.inverseMass = 1.0f / GrRandInRange(emitter.particleMass);
        particle.age = 0.0f;
        particle.lifetime = GrRandInRange(m_particleLifetime);
        // The force is divided by the mass while the acceleration acts alike on all particles:
        // force 6 on mass 2 adds 3.
        particle.acceleration = m_force * particle.inverseMass + m_acceleration;
        particle.random = GrRand() & 15;
        m_particleArray.push_back(particle);
        // Born emitter.timer before the end of the update: it ends the update at its true age.
        StepParticles(uint32_t(m_particleArray.size() - 1), emitter.timer);
    }
    emitter.previousPosition = p;
    emitter.previousVelocity = v;
}

// Writes the particles in array order, each with its color and size looked up by age. The
// positions are moved by the first transform and the corners are added after that, so the corners
// get the transform's scale but not its rotation.
void CIGrCloud::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                               uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                               const GrMatrix* view, uint32_t* outFlag, uint32_t flags) {
    const bool quads = (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0;
    const uint32_t count = uint32_t(m_particleArray.size());
    ASSERT(vertexFvf == CloudVertex::Fvf);
    ASSERT_TEXT(vertexCount == (quads ? 4 * count : 3 * count),
                "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * "
                "m_particleArray.Count() : 3 * m_particleArray.Count())");
    ASSERT_TEXT(indexCount == (quads ? 6 * count : 0),
                "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * "
                "m_particleArray.Count() : 0)");
    *outFlag = 1;
    const GrMatrix& w = transforms[0];
    const GrMatrix& v = *view;
    if ((flags & CLOUD_DRAW_SORT) && count >= 2) {
        Vector3 q;
        // The third row of the view matrix times the world matrix gives depth straight from a
        // particle's untransformed position. The translations are left out because they shift
        // every depth equally and cannot change the order.
        q.x = v.m[2][0] * w.m[0][0] + v.m[2][1] * w.m[1][0] + v.m[2][2] * w.m[2][0];
        q.y = v.m[2][0] * w.m[0][1] + v.m[2][1] * w.m[1][1] + v.m[2][2] * w.m[2][1];
        q.z = v.m[2][0] * w.m[0][2] + v.m[2][1] * w.m[1][2] + v.m[2][2] * w.m[2][2];
        // Sorts the cloud's own array, which is allowed because particles have no fixed place in
        // it. Larger depths come first.
        std::sort(m_particleArray.begin(), m_particleArray.end(),
                  [&q](const CloudParticle& a, const CloudParticle& b) {
                      return GrDot(q, a.position) > GrDot(q, b.position);
                  });
    }
    // The length of the first row stands for the scale of the whole transform, so a uniform scale
    // is assumed.
    float s = w.m[0][0] * w.m[0][0] + w.m[0][1] * w.m[0][1] + w.m[0][2] * w.m[0][2];
    MathFastSqrt(&s);

    // Camera-facing corner offsets, per unit of particle size.
    Vector3 facing[4];
    if (quads) {
        // The quad corners already carry the transform's scale here; the triangle corners get it
        // per particle instead.
        const float h = 0.5f * s;
        const Vector3 corners[4] = {{-h, h, 0.0f}, {h, h, 0.0f}, {h, -h, 0.0f}, {-h, -h, 0.0f}};
        for (int k = 0; k < 4; ++k)
            GrMatrixInvTransformVector(v, &facing[k], corners[k]);
    } else {
        // One triangle that just encloses the unit square around the centre: at height 0.5 it is
        // exactly 1 wide. Its texture coordinates run past 0 to 1 so that this square shows the
        // full texture, as x -0.5 to 0.5 maps to u 0 to 1.
        const Vector3 corners[3] = {{0.0f, 1.5f, 0.0f}, {1.0f, -0.5f, 0.0f}, {-1.0f, -0.5f, 0.0f}};
        for (int k = 0; k < 3; ++k)
            GrMatrixInvTransformVector(v, &facing[k], corners[k]);
    }
    Vector3 flat[16];
    if (m_flags & GR_CLOUD_FLAT) {
        for (int k = 0; k < 16; ++k) {
            const float angle = float(k) * 0.39269909f;   // 22.5 degrees
            // The sixteen directions lie in the plane z = 0 and do not turn towards the viewer.
            // The corners sit at half the size from the centre, so a flat quad is smaller than a
            // facing one, whose sides are that full size.
            flat[k] = {0.5f * s * std::cos(angle), -0.5f * s * std::sin(angle), 0.0f};
        }
    }
    static const float s_quadUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    static const float s_triangleUv[6] = {0.5f, -1.0f, 1.5f, 1.0f, -0.5f, 1.0f};

    auto* out = static_cast<CloudVertex*>(vertices);
    const uint32_t colorCount = uint32_t(m_colorTable.size());
    for (uint32_t i = 0; i < count; ++i) {
        const CloudParticle& particle = m_particleArray[i];
        uint32_t k = MathRoundToUnsigned(particle.age * m_tableRate);
        // Rounding, or a table cut short, could point past the end, so the last entry is held.
        k = k < colorCount - 1 ? k : colorCount - 1;
        uint32_t color = m_colorTable[k];
        if (flags & GR_EFFECT_DRAW_HALF_BRIGHT)
            color = GrEffectHalfColor(color);
        float size = m_scale;
        if (!m_scaleTable.empty()) {
            ASSERT(k < m_scaleTable.size());
            size = m_scaleTable[k];
        }
        const Vector3 centre = GrTransformPoint(w, particle.position);
        if (quads) {
            const float* uv = s_quadUv;
            if (m_flipbook) {
                const uint32_t frame =
                    (MathRoundToUnsigned(m_flipbook->fps * particle.age) + m_flipbook->start) %
                    m_flipbook->count;
                uv = &m_flipbook->texCoords[size_t(frame) * 8];
            }
            for (uint32_t c = 0; c < 4; ++c) {
                const Vector3 offset =
                    (m_flags & GR_CLOUD_FLAT) ? flat[(particle.random + 4 * c) % 16] : facing[c];
                const Vector3 p = centre + offset * size;
                *out++ = {p.x, p.y, p.z, color, uv[c * 2], uv[c * 2 + 1]};
            }
            // The indices have 16 bits, so four vertices per particle can be addressed for up to
            // 16384 particles.
            const uint16_t b = uint16_t(4 * i);
            const uint16_t quad[6] = {b,
                                      uint16_t(b + 1),
                                      uint16_t(b + 3),
                                      uint16_t(b + 3),
                                      uint16_t(b + 1),
                                      uint16_t(b + 2)};
            memcpy(indices + 6 * i, quad, sizeof(quad));
        } else {
            const float triangle = s * size;
            for (uint32_t c = 0; c < 3; ++c) {
                const Vector3 p = centre + facing[c] * triangle;
                *out++ = {p.x, p.y, p.z, color, s_triangleUv[c * 2], s_triangleUv[c * 2 + 1]};
            }
        }
    }
}

HGrCloud GrCloudCreate(uint32_t transform, float scale, const float* force,
                       const float* acceleration, float drag, const GrRange* particleLifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags) {
    CIGrCloud* rebirthCloudPtr = rebirthCloud ? IGrCloud(rebirthCloud) : nullptr;
    if (!ASSERT_CHECK_TEXT(rebirthCloudPtr || !rebirthProbability,
                           "rebirthCloudPtr || !rebirthProbability"))
        return nullptr;
    // A zero life would also make the ramp functions divide by zero when they work out the table
    // rate.
    if (!ASSERT_CHECK_TEXT(particleLifetime->min > 0, "particleLifetime.min > 0"))
        return nullptr;
    auto* cloud = new CIGrCloud(transform);
    cloud->m_force = {force[0], force[1], force[2]};
    cloud->m_acceleration = {acceleration[0], acceleration[1], acceleration[2]};
    cloud->m_drag = drag;
    cloud->m_particleLifetime = GrRangeStore(*particleLifetime);
    if (rebirthCloudPtr) {
        // The cloud keeps its own reference, so the caller may release the rebirth cloud's handle;
        // the destructor gives it back.
        rebirthCloudPtr->AddRef();
        cloud->m_rebirthCloud = rebirthCloudPtr;
        cloud->m_rebirthProbability = MathRoundToUnsigned(rebirthProbability * 32767.0f);
    }
    // Flat particles are drawn only through the quad branch, so the flag brings quads with it.
    cloud->m_flags = (flags & GR_CLOUD_FLAT) ? flags | GR_CLOUD_QUAD_GEOMETRY : flags;
    cloud->m_colorTable.assign(1, 0xFFFFFFFF);
    cloud->m_scale = scale;
    ASSERT(PropIsInteractive());
    return HandleCreate(cloud, "HGrCloud", GR_GEOMETRY_KEY);
}

int32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const GrRange* size,
                          const float* velocity, const GrRange* inherit, const GrRange* outward,
                          const GrRange* random, const GrRange* particleMass) {
    CIGrCloud* ptr = IGrCloud(cloud);
    // Emit divides by the period and counts down by it, so zero or less is refused with -1.
    if (!ASSERT_CHECK_TEXT(period > 0, "period > 0"))
        return -1;
    if (!ASSERT_CHECK_TEXT(particleMass->min > 0, "particleMass.min > 0"))
        return -1;
    CloudEmitter emitter;
    emitter.shape = shape;
    emitter.timer = period;   // the first update emits at once
    emitter.period = period;
    emitter.size = GrRangeStore(*size);
    emitter.velocity = {velocity[0], velocity[1], velocity[2]};
    emitter.inherit = GrRangeStore(*inherit);
    emitter.outward = GrRangeStore(*outward);
    emitter.random = GrRangeStore(*random);
    emitter.particleMass = GrRangeStore(*particleMass);
    GrMatrixIdentity(&emitter.matrix);
    ptr->m_emitters.push_back(std::move(emitter));

    size_t reserve = ptr->m_particleArray.size();
    for (const CloudEmitter& e : ptr->m_emitters) {
        // Estimates the particles one emitter keeps alive at a time. A longest life of 2 seconds
        // and a period of 0.0625 give 33, while a period of 0.01 is held at 128.
        const float perLife = std::floor(ptr->MaxLife() / e.period) + 1.0f;
        reserve += perLife < float(CLOUD_RESERVE_PER_EMITTER) ? size_t(perLife)
                                                              : CLOUD_RESERVE_PER_EMITTER;
    }
    ptr->m_particleArray.reserve(reserve);
    return int32_t(ptr->m_emitters.size() - 1);
}

void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter) {
    CIGrCloud* ptr = IGrCloud(cloud);
    if (emitter >= ptr->m_emitters.size())
        return;
    CloudEmitter& e = ptr->m_emitters[emitter];
    e.matrix = *GrTransformGet(GR_TRANSFORM_WORLD);
    // Before the first update the start of the path moves along with the emitter, so placing it
    // does not draw a trail of particles from the origin.
    if (!ptr->m_started)
        e.previousPosition = GrMatrixTranslation(e.matrix);
}

void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model,
                            uint32_t submodelCount, const uint32_t* submodels) {
    CIGrCloud* ptr = IGrCloud(cloud);
    ASSERT(emitter != (unsigned)-1);
    ASSERT_TEXT(submodelCount && submodels, "submodelCount && submodel");
    if (emitter >= ptr->m_emitters.size())
        return;
    CloudEmitter& e = ptr->m_emitters[emitter];
    GrEffectModels& models = IGrEffectModels();
    HGrModel previous = e.model;
    // The new handle is taken before the old one is released, so setting the model the emitter
    // already has does not drop it in between.
    e.model = model ? models.Duplicate(model) : nullptr;
    if (previous)
        models.Release(previous);
    e.submodels.assign(submodels, submodels + submodelCount);
}

void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float* planes, const uint32_t* types,
                         const float* dampings) {
    CIGrCloud* ptr = IGrCloud(cloud);
    ptr->m_obstacles.clear();
    for (uint32_t i = 0; i < count; ++i) {
        // HitObstacles has no case for other types, so they must not get into the list. The
        // remaining obstacles keep their order.
        if (types[i] > CLOUD_OBSTACLE_KILL) {
            LogMsg(2, "Cloud obstacle of unknown type %u ignored.\n", types[i]);
            continue;
        }
        const float* plane = planes + 4 * size_t(i);
        ptr->m_obstacles.push_back(
            {{plane[0], plane[1], plane[2], plane[3]}, types[i], dampings[i]});
    }
}

void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellsX, uint32_t cellsY, uint32_t start,
                        uint32_t count, float fps) {
    CIGrCloud* ptr = IGrCloud(cloud);
    if (!cellsX || !cellsY || !count) {
        // Frames are counted modulo count and cells divide by the cell counts.
        LogMsg(2, "Cloud flipbook of %u x %u cells, %u frames, ignored.\n", cellsX, cellsY, count);
        return;
    }
    if (!ptr->m_flipbook)
        ptr->m_flipbook = new CloudFlipbook;
    // A flipbook cell is mapped to four corners, so the cloud switches to quads, which also
    // changes its vertex and index counts.
    ptr->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    CloudFlipbook& book = *ptr->m_flipbook;
    book.cellsX = cellsX;
    book.cellsY = cellsY;
    book.start = start;
    book.count = count;
    book.fps = fps;
    book.texCoords.resize(size_t(count) * 8);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t frame = start + k;
        // Cells are numbered along the rows. In a sheet of 4 by 2 cells, frame 5 is column 1 of
        // row 1 and covers u 0.25 to 0.5 and v 0.5 to 1.
        const float u0 = float(frame % cellsX) / float(cellsX);
        const float v0 = float(frame / cellsX) / float(cellsY);
        const float u1 = u0 + 1.0f / float(cellsX), v1 = v0 + 1.0f / float(cellsY);
        const float corners[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
        memcpy(&book.texCoords[size_t(k) * 8], corners, sizeof(corners));
    }
}

void GrCloudSetColorRamp(HGrCloud cloud, uint32_t rampKeyCount, const float* rampTime,
                         const uint32_t* rampColor) {
    CIGrCloud* ptr = IGrCloud(cloud);
    ASSERT(rampKeyCount);
    ASSERT(rampTime);
    ASSERT(rampColor);
    // A single color needs no table: with a rate of 0 every age reads entry 0. If a scale table
    // exists, the color is spread over a full table instead, so that both keep the same length.
    if (rampKeyCount < 2 && ptr->m_scaleTable.empty()) {
        ptr->m_colorTable.assign(1, rampColor[0]);
        ptr->m_tableRate = 0.0f;
        return;
    }
    const uint32_t n = ptr->RampLength();
    // Puts the last entry exactly at the longest life. At 2 seconds the 121 entries give 60 a
    // second; at 10 seconds the 256 entries give 25.5.
    ptr->m_tableRate = float(n - 1) / ptr->MaxLife();
    ptr->m_colorTable.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        // A table of one entry has a rate of 0, and that entry is sampled at age 0 rather than by
        // a division by zero.
        const float age = ptr->m_tableRate > 0.0f ? float(k) / ptr->m_tableRate : 0.0f;
        ptr->m_colorTable[k] = GrRampSampleColor(rampKeyCount, rampTime, rampColor, age);
    }
}

void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t rampKeyCount, const float* rampTime,
                         const float* rampScale) {
    CIGrCloud* ptr = IGrCloud(cloud);
    ASSERT(rampKeyCount);
    ASSERT(rampTime);
    ASSERT(rampScale);
    if (rampKeyCount < 2) {
        // The color table and the rate stay as they are, since the color ramp may still use them.
        ptr->m_scaleTable.clear();
        ptr->m_scale = rampScale[0];
        return;
    }
    const uint32_t n = ptr->RampLength();
    ptr->m_tableRate = float(n - 1) / ptr->MaxLife();
    ptr->m_scaleTable.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        const float age = ptr->m_tableRate > 0.0f ? float(k) / ptr->m_tableRate : 0.0f;
        ptr->m_scaleTable[k] = GrRampSampleScale(rampKeyCount, rampTime, rampScale, age);
    }
    // Without a color ramp of this length, the first color is repeated so that the shared index
    // and rate fit both tables.
    if (ptr->m_colorTable.size() != n)
        ptr->m_colorTable.assign(n, ptr->m_colorTable[0]);
    float largest = 0.0f;
    for (uint32_t k = 0; k < rampKeyCount; ++k)
        largest = rampScale[k] > largest ? rampScale[k] : largest;
    ptr->m_scale = largest;
}

uint32_t GrCloudUpdate(HGrCloud cloud, float dt, const float* wind, uint32_t count,
                       const uint32_t* active) {
    (void)wind;
    CIGrCloud* ptr = IGrCloud(cloud);
    ptr->m_started = 1;
    IGrPerfAdd(GR_COUNTER_PARTICLES, uint32_t(ptr->m_particleArray.size()));
    // Nothing moves in an update of zero length, and Emit would divide by it. The bounds stay as
    // they were.
    if (dt == 0.0f)
        return ptr->m_particleArray.empty() ? 0 : 1;
    constexpr float inf = std::numeric_limits<float>::infinity();
    ptr->m_min = {inf, inf, inf};
    ptr->m_max = {-inf, -inf, -inf};
    // The old particles are stepped before any are emitted, because Emit ages its own particles
    // and they would otherwise be stepped twice.
    ptr->StepParticles(0, dt);
    const size_t emitters = count < ptr->m_emitters.size() ? count : ptr->m_emitters.size();
    for (size_t e = emitters; e-- > 0;) {
        // A switched-off emitter does not run, so its timer stands still. Emitters beyond count
        // are treated the same way.
        if (active[e])
            ptr->Emit(ptr->m_emitters[e], dt);
    }
    const Vector3 lo = ptr->m_min, hi = ptr->m_max;
    const float limit = CLOUD_BOUND_LIMIT;
    if (std::fabs(lo.x) < limit && std::fabs(lo.y) < limit && std::fabs(lo.z) < limit &&
        std::fabs(hi.x) < limit && std::fabs(hi.y) < limit && std::fabs(hi.z) < limit) {
        // The drawn triangle's tip lies 1.5 sizes from the centre, the farthest any corner
        // reaches, so this covers every facing.
        const float margin = 1.5f * ptr->m_scale;
        const Vector3 pad = {margin, margin, margin};
        GrGeometrySetBounds(ptr, lo - pad, hi + pad);
    } else {
        GrBoundReset(&ptr->m_bound);
    }
    return ptr->m_particleArray.empty() ? 0 : 1;
}

float GrCloudGetActivity(HGrCloud cloud) {
    return float(IGrCloud(cloud)->m_particleArray.size());
}

// Emission ends here while the living particles stay and go on being stepped. The result is the
// longest life left among them, in seconds and 0 for an empty cloud, though an obstacle may end
// them sooner.
float GrCloudClearEmitters(HGrCloud cloud) {
    CIGrCloud* ptr = IGrCloud(cloud);
    for (CloudEmitter& emitter : ptr->m_emitters) {
        if (emitter.model)
            IGrEffectModels().Release(emitter.model);
    }
    ptr->m_emitters.clear();
    float longest = 0.0f;
    for (const CloudParticle& particle : ptr->m_particleArray) {
        const float left = particle.lifetime - particle.age;
        longest = left > longest ? left : longest;
    }
    return longest;
}
