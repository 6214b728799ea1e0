// Cloth: the fixed step and its reset, teleports, drawing (two-sided, levels, soft lock) and the
// records it refuses.
#include "engine/gr/GrCloth.h"

#include <cmath>

#include "base/rtl/Handle.h"
#include "engine/gr/tests/GrEffectTestSupport.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

struct ClothInputVertex {
    float position[3];
    float uv[2];
};

// v0 locked at the origin, v1 and v2 free: one triangle in the x-y plane.
const ClothInputVertex s_triangle[3] = {
    {{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}};
const uint16_t s_triangleIndices[3] = {0, 1, 2};
const float s_still[3] = {0, 0, 0};

struct ClothOutputVertex {
    Vector3 position;
    Vector3 normal;
    float uv[2];
};

class GrClothTest : public GrTest {
protected:
    void TearDown() override {
        GrClothEnable(1);
        if (m_cloth)
            HandleRelease(m_cloth);
        GrTest::TearDown();
    }
    HGrCloth CreateTriangle(uint32_t flags, uint32_t locked = 1, const uint32_t* groups = nullptr,
                            uint32_t groupCount = 1) {
        return GrClothCreate(1, 3, s_triangle, 3, s_triangleIndices, locked, groups, groupCount,
                             nullptr, 0, nullptr, flags);
    }
    void Update(float dt, uint32_t iterations = 1, const float* acceleration = s_still) {
        GrClothUpdate(m_cloth, dt, iterations, m_model.Handle(), 0, acceleration, 1.0f);
    }
    GrEffectDraw Draw(const GrMatrix& transform) {
        const GrMatrix identity = GrTestTranslation(0, 0, 0);
        GrMatrix transforms[2] = {transform, transform};
        return GrDrawEffect(GrEffectGeometry(m_cloth), transforms, identity);
    }

    GrEffectModelDouble m_models;
    CGrFakeEffectModel m_model;
    HGrCloth m_cloth = nullptr;
};

TEST_F(GrClothTest, FirstUpdateStepsAtDtZeroAndLaterZeroUpdatesDoNot) {
    m_cloth = CreateTriangle(0);
    m_model.combined[0] = GrTestTranslation(5, 0, 0);
    Update(0.0f);
    EXPECT_EQ(GrEffectGeometry(m_cloth)->GetModelValue(), 3u);
    // The reset took the cloth into the anchor's space without velocity.
    GrEffectDraw draw = Draw(m_model.combined[0]);
    EXPECT_EQ(draw.outFlag, 1u);
    const auto* v = draw.Vertices<ClothOutputVertex>();
    EXPECT_FLOAT_EQ(v[0].position.x, 5.0f);
    EXPECT_NEAR(v[1].position.x, 6.0f, 1e-5f);
    EXPECT_NEAR(v[2].position.y, 1.0f, 1e-5f);

    m_model.renderGroup = 4;
    Update(0.0f);
    EXPECT_EQ(GrEffectGeometry(m_cloth)->GetModelValue(), 3u);
    Update(1.0f);   // several steps' time makes one step
    EXPECT_EQ(GrEffectGeometry(m_cloth)->GetModelValue(), 4u);
}

TEST_F(GrClothTest, AnAnchorJumpBeyondFortyUnitsMovesTheClothRigidly) {
    struct Case {
        float jump;
        float wantX;   // the free vertex v1 after the step
    };
    // Exactly 40 is motion: the drag (the anchor's velocity over the step, reversed) pulls v1
    // back by 40 / 30. Beyond it the whole cloth moves with the anchor.
    for (const Case& c : {Case{40.0f, 1.0f - 40.0f / 30.0f}, Case{40.5f, 41.5f}}) {
        SCOPED_TRACE(c.jump);
        m_cloth = CreateTriangle(0);
        m_model.combined[0] = GrTestTranslation(0, 0, 0);
        Update(0.0f);
        m_model.combined[0] = GrTestTranslation(c.jump, 0, 0);
        Update(1.0f, 0);
        GrEffectDraw draw = Draw(m_model.combined[0]);
        EXPECT_NEAR(draw.Vertices<ClothOutputVertex>()[1].position.x, c.wantX, 2e-2f);
        HandleRelease(m_cloth);
        m_cloth = nullptr;
    }
}

TEST_F(GrClothTest, ConstraintPassesPullStretchedVerticesToTheirRestLength) {
    struct Case {
        uint32_t iterations;
        float wantX;
    };
    // v1 starts 1 unit beyond its rest length from the locked v0. A pass moves it by about half
    // the excess (S / 2L overestimates a length this far from rest: 0.6 at first).
    for (const Case& c : {Case{0, 2.0f}, Case{1, 1.4f}, Case{12, 1.0f}}) {
        SCOPED_TRACE(c.iterations);
        const ClothInputVertex stretched[3] = {
            {{0, 0, 0}, {0, 0}}, {{2, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}};
        m_cloth = GrClothCreate(1, 3, stretched, 3, s_triangleIndices, 1, nullptr, 1, nullptr, 0,
                                nullptr, 0);
        const uint16_t edge[2] = {0, 1};
        const float length = 1.0f;
        GrClothSetConstraints(m_cloth, 0, 1, edge, &length);
        Update(0.0f, c.iterations);
        EXPECT_NEAR(Draw(m_model.combined[0]).Vertices<ClothOutputVertex>()[1].position.x, c.wantX,
                    2e-2f);
        HandleRelease(m_cloth);
        m_cloth = nullptr;
    }
}

TEST_F(GrClothTest, TwoSidedClothDoublesItsVerticesWithReversedBackFaces) {
    m_cloth = CreateTriangle(GR_CLOTH_TWO_SIDED);
    CIGrGeometry* geometry = GrEffectGeometry(m_cloth);
    EXPECT_EQ(geometry->GetVertexCount(), 6u);
    EXPECT_EQ(geometry->GetIndexCount(), 6u);
    Update(0.0f);
    Update(1.0f);
    GrEffectDraw draw = Draw(m_model.combined[0]);
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 5, 4, 3}));
    const auto* v = draw.Vertices<ClothOutputVertex>();
    // Normals come from the front triangles only; the back copy is the front with them negated.
    EXPECT_GT(v[0].normal.z, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[i + 3].position.x, v[i].position.x);
        EXPECT_FLOAT_EQ(v[i + 3].normal.z, -v[i].normal.z);
        EXPECT_FLOAT_EQ(v[i + 3].uv[0], v[i].uv[0]);
    }
}

TEST_F(GrClothTest, SwitchedOffClothsKeepTheirStateAndReportNothing) {
    m_cloth = CreateTriangle(0);
    Update(0.0f);
    GrClothEnable(0);
    CIGrGeometry* geometry = GrEffectGeometry(m_cloth);
    EXPECT_EQ(geometry->GetVertexCount(), 0u);
    EXPECT_EQ(geometry->GetIndexCount(), 0u);
    m_model.renderGroup = 9;
    Update(1.0f);
    EXPECT_EQ(geometry->GetModelValue(), 3u);
    GrClothEnable(1);
    EXPECT_EQ(geometry->GetVertexCount(), 3u);
    Update(1.0f);
    EXPECT_EQ(geometry->GetModelValue(), 9u);
}

TEST_F(GrClothTest, LevelsClampAndRebuildDroppedVerticesFromTheirWeights) {
    m_cloth = CreateTriangle(0);
    const uint16_t lodIndices[3] = {0, 1, 1};
    const float weights[3] = {0.5f, 0.5f, 0.0f};
    const uint16_t from[3] = {0, 1, 0};
    GrClothAddLod(m_cloth, 2, 3, lodIndices, weights, from);
    Update(0.0f);
    GrClothSetLod(m_cloth, 5);   // beyond the last level: the last one
    EXPECT_EQ(GrEffectGeometry(m_cloth)->GetVertexCount(), 2u);
    GrClothSetLod(m_cloth, 0);
    GrEffectDraw draw = Draw(m_model.combined[0]);
    ASSERT_EQ(draw.vertexCount, 3u);
    EXPECT_NEAR(draw.Vertices<ClothOutputVertex>()[2].position.x, 0.5f, 1e-5f);
    EXPECT_NEAR(draw.Vertices<ClothOutputVertex>()[2].position.y, 0.0f, 1e-5f);
}

TEST_F(GrClothTest, SoftLockWeightOneDrawsTheSkinnedPlaceWhileSimulating) {
    const uint32_t groups[3] = {0, 0, 0};
    m_cloth = CreateTriangle(GR_CLOTH_SOFT_LOCK, 1, groups);
    const float weights[2] = {1.0f, 0.0f};
    GrClothSetSoftLock(m_cloth, 2, weights);
    const float gravity[3] = {0, 0, -900};
    Update(0.0f, 1, gravity);
    Update(1.0f, 1, gravity);
    GrEffectDraw draw = Draw(GrTestTranslation(0, 0, 10));
    const auto* v = draw.Vertices<ClothOutputVertex>();
    EXPECT_FLOAT_EQ(v[1].position.x, 1.0f);
    EXPECT_FLOAT_EQ(v[1].position.z, 10.0f);     // skinned, although it fell
    EXPECT_NEAR(v[2].position.z, 8.0f, 1e-3f);   // simulated: two steps of 900 / 900
}

TEST_F(GrClothTest, CreationRefusesRecordsThatDoNotFitTogether) {
    const uint32_t group1[1] = {1};
    struct Case {
        const char* what;
        uint32_t texCount, locked, groupCount, flags;
        const uint32_t* groups;
        bool created;
    };
    for (const Case& c : {Case{"no texture set", 0, 1, 1, 0, nullptr, false},
                          Case{"five texture sets", 5, 1, 1, 0, nullptr, false},
                          Case{"group beyond the count", 1, 1, 1, 0, group1, false},
                          Case{"group below the count", 1, 1, 2, 0, group1, true},
                          Case{"more locked than vertices", 1, 4, 1, 0, nullptr, false}}) {
        SCOPED_TRACE(c.what);
        // Records of fewer texture sets than asked are read as one set here: the refusal comes
        // before any vertex is read.
        std::vector<float> records(3 * 11, 0.0f);
        HGrCloth cloth =
            GrClothCreate(c.texCount, 3, records.data(), 3, s_triangleIndices, c.locked, c.groups,
                          c.groupCount, nullptr, 0, nullptr, c.flags);
        EXPECT_EQ(cloth != nullptr, c.created);
        if (cloth)
            HandleRelease(cloth);
    }
    const uint16_t beyond[3] = {0, 1, 3};
    EXPECT_EQ(GrClothCreate(1, 3, s_triangle, 3, beyond, 1, nullptr, 1, nullptr, 0, nullptr, 0),
              nullptr);
}

TEST_F(GrClothTest, UnknownCollidersAreIgnoredAndKnownOnesPushFreeVertices) {
    m_cloth = CreateTriangle(0);
    const float point[3] = {0, 1.2f, 0}, axis[3] = {0, 0, 1};
    EXPECT_EQ(GrCountWarnings([&] { GrClothAddCollider(m_cloth, 7, 0, point, axis, 0.5f); }), 1u);
    GrClothAddCollider(m_cloth, CLOTH_COLLIDER_SPHERE, 0, point, axis, 0.5f);
    Update(0.0f);
    GrEffectDraw draw = Draw(m_model.combined[0]);
    const auto* v = draw.Vertices<ClothOutputVertex>();
    EXPECT_FLOAT_EQ(v[0].position.x, 0.0f);   // the step ran to the locking
    // v2 was 0.2 inside the sphere's centre: pushed out to about the surface (first order).
    EXPECT_NEAR(v[2].position.y, 1.2f - 0.2f * 0.5f / 0.29f, 1e-3f);
    EXPECT_NEAR(v[1].position.x, 1.0f, 1e-5f);
}

TEST_F(GrClothTest, WithoutLockedVerticesTheFirstTransformAnchorsTheCloth) {
    m_cloth = CreateTriangle(0, 0);
    m_model.combined[0] = GrTestTranslation(0, 3, 0);
    Update(0.0f);
    GrEffectDraw draw = Draw(m_model.combined[0]);
    EXPECT_NEAR(draw.Vertices<ClothOutputVertex>()[0].position.y, 3.0f, 1e-5f);
    EXPECT_NEAR(draw.Vertices<ClothOutputVertex>()[1].position.x, 1.0f, 1e-5f);
}

}   // namespace
