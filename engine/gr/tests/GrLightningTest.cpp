// Lightning: firing rates, the shape of a drawn bolt, bolts whose ends meet, and flicker.
#include "engine/gr/GrLightning.h"

#include <cmath>

#include "base/rtl/Handle.h"
#include "engine/gr/tests/GrEffectTestSupport.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

// A range of zero shrinks the sphere around an end to a point, so bolts start and stop at exact
// coordinates.
const GrRange s_point = {0, 0};

// The defaults give one straight, steady bolt of 200 units per half second. With an amplitude of 0
// the points stay on the line, which lets a test compute them.
struct LightningSetup {
    float period = 0.5f;
    uint32_t numSegments = 3;
    float amplitude = 0.0f;
    float flickerRate = 0.0f;
    float sourceX = -100.0f;
    float targetX = 100.0f;
};

HGrLightning GrTestLightning(const LightningSetup& setup) {
    // Bolts live for 5 seconds, longer than the updates of any one test here add up to, so none
    // expires and vertex counts only grow.
    const GrRange lifetime = {5, 5};
    HGrLightning lightning = GrLightningCreate(0, &lifetime, setup.flickerRate, setup.numSegments,
                                               0.0f, 50.0f, 2.0f, setup.amplitude, 0);
    const float source[3] = {setup.sourceX, 0, 0}, target[3] = {setup.targetX, 0, 0};
    GrLightningAddSource(lightning, LIGHTNING_SHAPE_SPHERE, setup.period, &s_point, source, 1);
    GrLightningAddTarget(lightning, LIGHTNING_SHAPE_SPHERE, &s_point, target);
    return lightning;
}

// Seen from (0, -10, 0): the bolt along x faces the camera with its width along z.
GrEffectDraw GrTestDrawLightning(HGrLightning lightning) {
    const GrMatrix identity = GrTestTranslation(0, 0, 0);
    return GrDrawEffect(GrEffectGeometry(lightning), &identity, GrTestTranslation(0, 10, 0));
}

class GrLightningTest : public GrTest {};

TEST_F(GrLightningTest, ShortPeriodsFireAHundredBoltsASecondAndDtStopsAtOne) {
    GrRunOnFreshThread([] {
        LightningSetup setup;
        setup.period = 0.001f;
        HGrLightning lightning = GrTestLightning(setup);
        CIGrGeometry* geometry = GrEffectGeometry(lightning);
        // The last two arguments are bit masks that enable sources and targets. A period of 0.001
        // asks for 1000 bolts a second, but the rate is held to 100.
        EXPECT_EQ(GrLightningUpdate(lightning, 1.0f, 1, 1), 1u);
        // A bolt has one vertex at each end and a pair at each of its numSegments inner points: 2
        // + 2 * 3 = 8.
        const uint32_t perBolt = 2 * (setup.numSegments + 1);
        EXPECT_GE(geometry->GetVertexCount(), 100 * perBolt);
        EXPECT_LE(geometry->GetVertexCount(), 101 * perBolt);
        // The time step is cut to 1 second, so this adds about 100 bolts and not 500. The bounds
        // leave room for one extra bolt per update.
        GrLightningUpdate(lightning, 5.0f, 1, 1);   // one second of it
        EXPECT_GE(geometry->GetVertexCount(), 200 * perBolt);
        EXPECT_LE(geometry->GetVertexCount(), 202 * perBolt);
        // Nothing fires without the source's bit, nor without a target's.
        const uint32_t before = geometry->GetVertexCount();
        GrLightningUpdate(lightning, 0.5f, 0, 1);
        GrLightningUpdate(lightning, 0.5f, 1, 0);
        EXPECT_EQ(geometry->GetVertexCount(), before);
        HandleRelease(lightning);
    });
}

TEST_F(GrLightningTest, ABoltIsAStripFromStartToEndAcrossTheView) {
    GrRunOnFreshThread([] {
        HGrLightning lightning = GrTestLightning({});
        // A step of 0.6 passes the period of 0.5 once, so exactly one bolt is drawn.
        GrLightningUpdate(lightning, 0.6f, 1, 1);
        GrEffectDraw draw = GrTestDrawLightning(lightning);
        EXPECT_EQ(draw.outFlag, 0u);
        ASSERT_EQ(draw.vertexCount, 8u);
        EXPECT_EQ(draw.indices,
                  (std::vector<uint16_t>{0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7}));
        const auto* v = draw.Vertices<CloudVertex>();
        EXPECT_FLOAT_EQ(v[0].x, -100.0f);
        EXPECT_FLOAT_EQ(v[7].x, 100.0f);
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE(i);
            // Three inner points cut the 200 units into four pieces of 50. Vertices 1 and 2 lie at
            // x = -50, 3 and 4 at 0, 5 and 6 at 50, with the two of a pair on opposite sides of
            // the line.
            EXPECT_NEAR(v[2 * i - 1].x, -100.0f + 50.0f * float(i), 1e-3f);
            EXPECT_NEAR(std::fabs(v[2 * i - 1].z), 2.0f, 0.05f);   // half width, across the view
            EXPECT_NEAR(v[2 * i].z, -v[2 * i - 1].z, 1e-5f);
            EXPECT_FLOAT_EQ(v[2 * i].u, float(i));   // 50 units of bolt per texture repeat
        }
        HandleRelease(lightning);
    });
}

TEST_F(GrLightningTest, NoSegmentsMeansOneAndABoltWithoutLengthStaysAtItsStart) {
    GrRunOnFreshThread([] {
        LightningSetup setup;
        // With 0 segments the bolt still gets one inner point, so it has 2 + 2 = 4 vertices and
        // two triangles.
        setup.numSegments = 0;
        setup.sourceX = setup.targetX = 7.0f;
        HGrLightning lightning = GrTestLightning(setup);
        GrLightningUpdate(lightning, 0.6f, 1, 1);
        GrEffectDraw draw = GrTestDrawLightning(lightning);
        ASSERT_EQ(draw.vertexCount, 4u);
        EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
        for (uint32_t i = 0; i < draw.vertexCount; ++i) {
            const CloudVertex& v = draw.Vertices<CloudVertex>()[i];
            EXPECT_EQ(v.x, 7.0f);
            EXPECT_EQ(v.y, 0.0f);
            EXPECT_EQ(v.z, 0.0f);
            // A bolt without length has no direction to build its width from, and its vertices
            // fall on the start point. Its texture coordinate must stay finite all the same.
            EXPECT_TRUE(std::isfinite(v.u));
        }
        HandleRelease(lightning);
    });
}

TEST_F(GrLightningTest, BoltsKeepTheirShapeUnlessTheyFlicker) {
    for (float rate : {0.0f, 100.0f}) {
        SCOPED_TRACE(rate);
        GrRunOnFreshThread([rate] {
            LightningSetup setup;
            setup.amplitude = 0.2f;
            setup.flickerRate = rate;
            HGrLightning lightning = GrTestLightning(setup);
            GrLightningUpdate(lightning, 0.6f, 1, 1);
            // Vertex 3 belongs to the middle inner point, which the amplitude moves off the line.
            // The bolt's width runs along z, so y shows this displacement.
            const float before = GrTestDrawLightning(lightning).Vertices<CloudVertex>()[3].y;
            EXPECT_NE(before, 0.0f);
            // With both masks 0 nothing new fires, so vertex 3 is still on the same bolt and any
            // change in it comes from flicker.
            GrLightningUpdate(lightning, 0.1f, 0, 0);
            const float after = GrTestDrawLightning(lightning).Vertices<CloudVertex>()[3].y;
            // The comparison is exact: without flicker the shape must be kept as it was, and not
            // come out nearly the same from a new calculation.
            EXPECT_EQ(before == after, rate == 0.0f);
            HandleRelease(lightning);
        });
    }
}

}   // namespace
