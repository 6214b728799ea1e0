// Particle clouds: emission along the emitter's path, the skip after long pauses, obstacles,
// flipbooks, clearing the emitters and what a draw writes; and the effects' generator.
#include "engine/gr/GrCloud.h"

#include <algorithm>

#include "base/rtl/Handle.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/GrEffectTestSupport.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

const float s_zero3[3] = {0, 0, 0};
const GrRange s_none = {0, 0};
const GrRange s_unitMass = {1, 1};
// One flag per emitter, matching the count of 1 passed beside it in the updates; a 0 in its place
// stops the births, as the bounds test does.
const uint32_t s_active[1] = {1};

// The expected values are the well-known sequence of the generator state * 214013 + 2531011 read
// from bit 16 up: from state 1 the first state is 2745024, and 2745024 >> 16 = 41.
TEST(GrEffectRand, EveryThreadStartsTheSequenceAtStateOne) {
    uint32_t first[3] = {};
    GrRunOnFreshThread([&] {
        for (uint32_t& value : first)
            value = GrRand();
    });
    EXPECT_EQ(first[0], 41u);
    EXPECT_EQ(first[1], 18467u);
    EXPECT_EQ(first[2], 6334u);
    uint32_t again = 0;
    // A state shared between threads would go on with the fourth value here; 41 again shows that
    // the state belongs to the thread.
    GrRunOnFreshThread([&] { again = GrRand(); });
    EXPECT_EQ(again, 41u);
}

// Most tests run their body on a fresh thread, so the random sequence starts at the same state
// whatever ran before. The helpers are static so that those lambdas can call them without
// capturing the fixture.
class GrCloudTest : public GrTest {
protected:
    // Particles of scale 0 draw as three vertices at their centre: the draw shows positions.
    static HGrCloud CreateCloud(float lifetime, uint32_t flags = 0) {
        // Equal ends fix the lifetime, so the tests can work out exactly when a particle dies.
        const GrRange life = {lifetime, lifetime};
        return GrCloudCreate(0, 0.0f, s_zero3, s_zero3, 0.0f, &life, 0.0f, nullptr, flags);
    }
    // Births start with the first update that has a length and follow one period apart: 0.25 s at
    // a period of 0.1 gives births at 0, 0.1 and 0.2, so three particles.
    static int32_t AddEmitter(HGrCloud cloud, float period, const float velocity[3]) {
        return GrCloudAddEmitter(cloud, CLOUD_SHAPE_SPHERE, period, &s_none, velocity, &s_none,
                                 &s_none, &s_none, &s_unitMass);
    }
    // The emitter at position; the cloud must have been updated once already.
    static void MoveEmitter(HGrCloud cloud, float x, float y, float z) {
        const GrMatrix m = GrTestTranslation(x, y, z);
        // The cloud call below takes only the emitter's index; the matrix reaches it through the
        // world transform, which therefore has to be set first.
        GrTransformSet(GR_TRANSFORM_WORLD, &m);
        GrCloudSetEmitterTransform(cloud, 0);
    }
    static GrEffectDraw Draw(HGrCloud cloud, uint32_t flags = 0) {
        const GrMatrix identity = GrTestTranslation(0, 0, 0);
        return GrDrawEffect(GrEffectGeometry(cloud), &identity, identity, flags);
    }
    static uint32_t Particles(HGrCloud cloud) {
        CIGrGeometry* geometry = GrEffectGeometry(cloud);
        // Flipbook particles are indexed quads of 4 vertices, the others plain triangles of 3: 12
        // vertices mean three particles with indices and four without. An empty cloud gives 0.
        return geometry->GetVertexCount() / (geometry->GetIndexCount() ? 4 : 3);
    }

    GrEffectModelDouble m_models;
};

TEST_F(GrCloudTest, AnUpdateLongerThanThePeriodEmitsAlongThePathPreAged) {
    GrRunOnFreshThread([] {
        HGrCloud cloud = CreateCloud(10.0f);
        const float up[3] = {0, 1, 0};   // y shows each particle's age
        AddEmitter(cloud, 0.1f, up);
        MoveEmitter(cloud, 0, 0, 0);
        // This update of length 0 emits nothing but fixes where the emitter's path begins; the
        // next one then runs from x = 0 to 3.5.
        EXPECT_EQ(GrCloudUpdate(cloud, 0.0f, s_zero3, 1, s_active), 0u);
        MoveEmitter(cloud, 3.5f, 0, 0);
        EXPECT_EQ(GrCloudUpdate(cloud, 0.35f, s_zero3, 1, s_active), 1u);
        EXPECT_EQ(GrCloudGetActivity(cloud), 4.0f);   // the live particles

        GrEffectDraw draw = Draw(cloud);
        EXPECT_EQ(draw.outFlag, 1u);
        ASSERT_EQ(draw.vertexCount, 12u);
        const auto* v = draw.Vertices<CloudVertex>();
        // Born at u = 0, 1/3.5, 2/3.5, 3/3.5 of the update on the Hermite path from rest at 0
        // to 3.5 at 10 units a second: x = -3.5 u^3 + 7 u^2.
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            // Births are 0.1 s apart in an update of 0.35 s, so particle k is born at the fraction
            // 0.1 k / 0.35 = k / 3.5.
            const float u = float(k) / 3.5f;
            EXPECT_NEAR(v[3 * k].x, -3.5f * u * u * u + 7.0f * u * u, 1e-4f);
            // A particle moves for the rest of the update it is born in: the first is 0.35 s old
            // at its end, the last, born at 0.3, only 0.05 s. At one unit a second the height
            // equals the age.
            EXPECT_NEAR(v[3 * k].y, 0.35f - 0.1f * float(k), 1e-4f);
            EXPECT_EQ(v[3 * k].color, 0xFFFFFFFFu);
        }
        // dt 0 moves and emits nothing, and still tells that particles exist.
        EXPECT_EQ(GrCloudUpdate(cloud, 0.0f, s_zero3, 1, s_active), 1u);
        EXPECT_EQ(Draw(cloud).vertexBytes, draw.vertexBytes);
        // Clearing keeps the particles and tells the longest life left.
        EXPECT_NEAR(GrCloudClearEmitters(cloud), 10.0f - 0.05f, 1e-4f);
        // With its emitter still there the cloud would gain about ten particles in this second;
        // the count stays at four, and none of them is near its end at 10 s.
        GrCloudUpdate(cloud, 1.0f, s_zero3, 1, s_active);
        EXPECT_EQ(Particles(cloud), 4u);
        HandleRelease(cloud);
    });
}

TEST_F(GrCloudTest, AfterALongPauseOnlyParticlesThatCanStillLiveAreMade) {
    GrRunOnFreshThread([] {
        HGrCloud cloud = CreateCloud(1.0f);
        AddEmitter(cloud, 0.1f, s_zero3);
        GrCloudUpdate(cloud, 0.0f, s_zero3, 1, s_active);
        // At a period of 0.1 these 10 s hold a hundred births, but a particle lives 1 s, so just
        // those of the last second can still be alive at the end.
        GrCloudUpdate(cloud, 10.0f, s_zero3, 1, s_active);
        // One lifetime of particles, not the hundred of the whole pause.
        EXPECT_GE(Particles(cloud), 9u);
        // The margin of one either way allows for births that fall right on the ends of that last
        // second.
        EXPECT_LE(Particles(cloud), 11u);
        HandleRelease(cloud);
    });
}

TEST_F(GrCloudTest, ObstaclesStopOrKillCrossingParticlesAndUnknownTypesAreDropped) {
    struct Case {
        uint32_t type;
        uint32_t particles;   // after the crossing
        float z;              // of the survivor, two updates later
        uint32_t warnings;
    };
    for (const Case& c : {Case{CLOUD_OBSTACLE_STOP, 1, 0.0f, 0}, Case{CLOUD_OBSTACLE_KILL, 0, 0, 0},
                          Case{7, 1, -1.5f, 1}}) {
        SCOPED_TRACE(c.type);
        GrRunOnFreshThread([&] {
            HGrCloud cloud = CreateCloud(10.0f);
            const float down[3] = {0, 0, -10};
            // The period is longer than the 0.25 s the case runs, so there is exactly one particle
            // to follow.
            AddEmitter(cloud, 5.0f, down);
            MoveEmitter(cloud, 0, 0, 1);
            // A plane as normal and distance: z = 0, facing up towards the emitter at z = 1.
            const float floor[4] = {0, 0, 1, 0};
            const float damping = 0.0f;
            // The warning is counted around the setter alone, so an unknown type has to be
            // reported when it is set and not at the crossing.
            EXPECT_EQ(
                GrCountWarnings([&] { GrCloudSetObstacles(cloud, 1, floor, &c.type, &damping); }),
                c.warnings);
            GrCloudUpdate(cloud, 0.05f, s_zero3, 1, s_active);   // born, 0.5 above the floor
            // At 10 units a second the particle would go from z = 0.5 to -0.5 and so crosses the
            // plane within this step. Stopped, it stays at 0; with its obstacle dropped it falls
            // on to -1.5 in the next update.
            GrCloudUpdate(cloud, 0.1f, s_zero3, 1, s_active);
            ASSERT_EQ(Particles(cloud), c.particles);
            GrCloudUpdate(cloud, 0.1f, s_zero3, 1, s_active);
            // A killed particle leaves no vertex to read.
            if (c.particles) {
                EXPECT_NEAR(Draw(cloud).Vertices<CloudVertex>()[0].z, c.z, 1e-4f);
            }
            HandleRelease(cloud);
        });
    }
}

TEST_F(GrCloudTest, FlipbooksWithoutCellsOrFramesAreIgnored) {
    HGrCloud cloud = CreateCloud(10.0f);
    // Each triple has a zero in one place: columns, rows or number of frames.
    for (const uint32_t* cells :
         {(const uint32_t[]){0, 2, 3}, (const uint32_t[]){2, 0, 3}, (const uint32_t[]){2, 2, 0}}) {
        EXPECT_EQ(GrCountWarnings(
                      [&] { GrCloudSetFlipbook(cloud, cells[0], cells[1], 1, cells[2], 0.0f); }),
                  1u);
    }
    AddEmitter(cloud, 5.0f, s_zero3);
    GrCloudUpdate(cloud, 0.05f, s_zero3, 1, s_active);
    // An accepted flipbook would have turned the one particle into a quad of 4 vertices.
    EXPECT_EQ(GrEffectGeometry(cloud)->GetVertexCount(), 3u);   // still triangles
    HandleRelease(cloud);
}

TEST_F(GrCloudTest, QuadsTakeTheirFlipbookCellAndWriteExactlyTheirCounts) {
    GrRunOnFreshThread([] {
        HGrCloud cloud = CreateCloud(10.0f);
        // Two columns by two rows, starting at frame 1 of 3; the last argument of 0 keeps the
        // frame from advancing with age.
        GrCloudSetFlipbook(cloud, 2, 2, 1, 3, 0.0f);
        AddEmitter(cloud, 0.1f, s_zero3);
        GrCloudUpdate(cloud, 0.25f, s_zero3, 1, s_active);
        ASSERT_EQ(Particles(cloud), 3u);
        GrEffectDraw draw = Draw(cloud, GR_EFFECT_DRAW_HALF_BRIGHT);
        ASSERT_EQ(draw.indices.size(), 18u);
        // The second quad shows that indices are offset by the vertices before it: the corner
        // pattern 0 1 3, 3 1 2 plus 4.
        EXPECT_EQ(std::vector<uint16_t>(draw.indices.begin() + 6, draw.indices.begin() + 12),
                  (std::vector<uint16_t>{4, 5, 7, 7, 5, 6}));
        // Frame (0 + start 1) mod 3 = table entry 1: cell 2, the lower left one.
        const auto* v = draw.Vertices<CloudVertex>();
        // Cell 2 of a grid two wide is column 2 mod 2 = 0 and row 2 / 2 = 1, so u runs from 0 to
        // 0.5 and v from 0.5 to 1. The corners go round from the upper left.
        const float want[8] = {0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1};
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(v[c].u, want[2 * c]);
            EXPECT_FLOAT_EQ(v[c].v, want[2 * c + 1]);
        }
        // Half bright halves all four bytes, alpha too: 0xFF >> 1 = 0x7F.
        EXPECT_EQ(v[0].color, 0x7F7F7F7Fu);
        HandleRelease(cloud);
    });
}

TEST_F(GrCloudTest, ColourAndSizeFollowTheRampsOverTheParticlesAge) {
    GrRunOnFreshThread([] {
        HGrCloud cloud = CreateCloud(1.0f);   // tables of 61 entries, 60 a second
        const float times[2] = {0, 1};
        const float scales[2] = {0, 2};
        // At age 0.5, entry 30 of the 60 steps, each colour byte is halfway from 0 to 255, 127.5
        // rounded to 0x80, while alpha is 0xFF at both ends. The scale there is 1.
        const uint32_t colors[2] = {0xFF000000, 0xFFFFFFFF};
        GrCloudSetScaleRamp(cloud, 2, times, scales);
        GrCloudSetColorRamp(cloud, 2, times, colors);
        // A period longer than the update below leaves a single particle.
        AddEmitter(cloud, 0.9f, s_zero3);
        GrCloudUpdate(cloud, 0.5f, s_zero3, 1, s_active);   // one particle, aged 0.5
        GrEffectDraw draw = Draw(cloud);
        ASSERT_EQ(draw.vertexCount, 3u);
        const auto* v = draw.Vertices<CloudVertex>();
        EXPECT_EQ(v[0].color, 0xFF808080u);
        EXPECT_NEAR(v[0].y - v[1].y, 2.0f, 0.02f);   // a triangle of size 1: 1.5 above, 0.5 below
        HandleRelease(cloud);
    });
}

TEST_F(GrCloudTest, BoundsFollowTheParticlesAndResetWithoutThem) {
    GrRunOnFreshThread([] {
        HGrCloud cloud = CreateCloud(0.5f);
        CIGrGeometry* geometry = GrEffectGeometry(cloud);
        AddEmitter(cloud, 0.4f, s_zero3);
        MoveEmitter(cloud, 20, 0, 0);
        GrCloudUpdate(cloud, 0.01f, s_zero3, 1, s_active);
        ASSERT_EQ(Particles(cloud), 1u);
        EXPECT_NEAR(geometry->m_bound.m_center.x, 20.0f, 1e-3f);
        const uint32_t inactive[1] = {0};
        // One second outlasts the life of 0.5 s, and the inactive emitter makes no replacement, so
        // the cloud ends up empty.
        EXPECT_EQ(GrCloudUpdate(cloud, 1.0f, s_zero3, 1, inactive), 0u);
        EXPECT_EQ(geometry->m_bound.m_sphereRadius, 0.0f);
        // The centre must return to the origin as well, not stay at the 20 of the last particle.
        EXPECT_EQ(geometry->m_bound.m_center.x, 0.0f);
        EXPECT_EQ(GrCloudGetActivity(cloud), 0.0f);
        HandleRelease(cloud);
    });
}

}   // namespace
