// Dynasets: locks, counts and bounds, and the back end's copy through the geometry callbacks.
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

// Adds one dynaset to the device fixture. It is released before the base fixture tears down,
// because it belongs to the graphics layer that the base takes apart, and a test that never
// creates one leaves the handle null.
class GrDynaTest : public GrTest {
protected:
    void TearDown() override {
        if (m_dynaset)
            HandleRelease(m_dynaset);
        GrTest::TearDown();
    }
    // Resolves the public handle to the internal geometry, so that tests can read counts and
    // bounds which the handle functions do not return.
    CIGrGeometry* Geometry() {
        return static_cast<CIGrGeometry*>(
            GrIdResolveHandle(m_dynaset, GR_GEOMETRY_KEY, DDI_ID_DYNASET));
    }
    HGrDynaset m_dynaset = nullptr;
};

// Each lock sets the vertex count anew: 10, then 4. Bounds of -1 to 1 give a half extent of 1,
// while a corner at -2000000 discards the box and leaves an extent of 0. An index count of 0 may
// come with a null pointer.
TEST_F(GrDynaTest, CountsFollowTheLastLockAndBoundsBeyondAMillionReset) {
    m_dynaset = GrDynasetCreate(0x0003, 3);
    EXPECT_EQ(Geometry()->m_transformCount, 4u);
    GrDynasetLockVertices(m_dynaset, 10);
    Vector3 min = {-1, -1, -1}, max = {1, 1, 1};
    GrDynasetUnlockVertices(m_dynaset, &min, &max);
    EXPECT_NEAR(Geometry()->m_bound.m_boxExtent.x, 1.0f, 0.01f);
    GrDynasetLockVertices(m_dynaset, 4);
    min.x = -2e6f;
    GrDynasetUnlockVertices(m_dynaset, &min, &max);
    EXPECT_EQ(Geometry()->GetVertexCount(), 4u);
    EXPECT_EQ(Geometry()->m_bound.m_boxExtent.x, 0.0f);
    const uint16_t indices[3] = {0, 1, 2};
    GrDynasetSetIndices(m_dynaset, 3, indices);
    EXPECT_EQ(Geometry()->GetIndexCount(), 3u);
    GrDynasetSetIndices(m_dynaset, 0, nullptr);
    EXPECT_EQ(Geometry()->GetIndexCount(), 0u);
}

TEST_F(GrDynaTest, TheBackEndCopiesOrSkinsTheVertices) {
    CreateCleanDevice();
    m_dynaset = GrDynasetCreate(0x0003, 0);
    auto* vertex = reinterpret_cast<float*>(GrDynasetLockVertices(m_dynaset, 1));
    const float position[3] = {1, 2, 3};
    // Format 0x0003 takes 16 bytes a vertex here: three floats of position, then a 32-bit group
    // that picks the transform.
    memcpy(vertex, position, 12);
    uint32_t group = 1;
    memcpy(vertex + 3, &group, 4);
    Vector3 min = {0, 0, 0}, max = {1, 1, 1};
    GrDynasetUnlockVertices(m_dynaset, &min, &max);
    uint16_t* indices = GrDynasetLockIndices(m_dynaset, 3);
    indices[0] = 0;
    indices[1] = indices[2] = 0;
    GrDynasetUnlockIndices(m_dynaset);

    uint32_t id = Geometry()->m_id;
    const DdiCallbacks& cb = GrFakeDdiCallbacks();
    EXPECT_EQ(cb.DdiCbDynasetFormat(id), 0x0003u);
    EXPECT_EQ(cb.DdiCbDynasetIndexCount(id), 3u);
    EXPECT_EQ(cb.DdiCbDynasetVertexCount(id), 1u);
    uint32_t viewId;
    const Plane* planes;
    float depth;
    uint32_t occluders;
    const Plane* occluderPlanes;
    GrViewStateGetInfo(GrViewStateGetCurrent(), &viewId, &planes, &depth, &occluders,
                       &occluderPlanes);
    // Group 1 gets an identity rotation and a shift of 10 along z. Transform 0 stays zero, so
    // using the wrong group would show in the output.
    GrMatrix transforms[2] = {};
    transforms[1].m[0][0] = transforms[1].m[1][1] = transforms[1].m[2][2] = 1.0f;
    transforms[1].m[2][3] = 10.0f;
    float out[4] = {};
    uint16_t outIndices[3];
    uint32_t outFlag = 7;
    // The format asked for is the dynaset's own, so the 16 bytes are copied untransformed and the
    // flag is 0.
    cb.DdiCbDynasetFill(1, out, 0x0003, 3, outIndices, id, viewId, transforms, &outFlag, 0);
    EXPECT_EQ(outFlag, 0u);
    EXPECT_EQ(memcmp(out, vertex, 16), 0);
    ErrAssertSetRecordMode(true);   // another format is reported, then converted
    cb.DdiCbDynasetFill(1, out, 0x0001, 3, outIndices, id, viewId, transforms, &outFlag, 0);
    EXPECT_EQ(outFlag, 1u);
    // The converted vertex has been moved by its group's transform: z is 3 + 10 = 13.
    EXPECT_FLOAT_EQ(out[2], 13.0f);
}

// A second lock before the unlock is fatal, and so is an unlock without a lock. Both blocks run in
// child processes, so the dynasets they leave behind never exist in this one.
TEST(GrDynaDeath, LocksDoNotNest) {
    EXPECT_DEATH(
        {
            HGrDynaset dynaset = GrDynasetCreate(0x0001, 0);
            GrDynasetLockVertices(dynaset, 1);
            GrDynasetLockVertices(dynaset, 1);
        },
        "");
    EXPECT_DEATH(
        {
            HGrDynaset dynaset = GrDynasetCreate(0x0001, 0);
            Vector3 zero = {};
            GrDynasetUnlockVertices(dynaset, &zero, &zero);
        },
        "");
}

}   // namespace
