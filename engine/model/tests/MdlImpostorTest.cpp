// Impostors on the recording back end: the decision and its cross-fade, the sharing of target
// sets, the sheets' rectangles and the quad's mapping onto them, the periodic pass and the release.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTextureSheet.h"
#include "engine/model/mdlimpostor/MdlImpostorInt.h"
#include "engine/model/tests/MdlModelFixture.h"

namespace {

constexpr float DISTANCE = 1000.0f;   // the file's impostor distance
constexpr uint32_t CAPS_RT_ALPHA = 0x100000;
// The snapshots of a model at the origin seen by a viewer on -y and on +x.
constexpr uint32_t SOUTH = 2;
constexpr uint32_t EAST = 7;

// Two parts (so that the file keeps its impostor) of the given bounds.
MdwModel Statue(float radius, float height) {
    MdwModel m = Triangle();
    m.geometry.geosets.resize(2, m.geometry.geosets[0]);
    m.skeleton.bits = 0x2;
    m.skeleton.cylinders[0] = {0, radius, height, 0.0f};
    m.skeleton.impostorDistance = DISTANCE;
    return m;
}

class MdlImpostorTest : public MdlModelTest {
protected:
    void SetUp() override {
        MdlModelTest::SetUp();
        SetCaps(CAPS_RT_ALPHA);
        ModelImpostorCreateSheets();
        ModelForceBasicMaterials(1);   // the snapshots draw at once
    }
    void TearDown() override {
        for (HHandle handle : m_handles)
            HandleRelease(handle);
        m_handles.clear();
        ModelImpostorReleaseAll();
        ModelForceBasicMaterials(0);
        MdlModelTest::TearDown();
    }

    static void SetCaps(uint32_t caps) {
        if (GrDeviceGetMode(nullptr) >= GR_MODES)
            GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(nullptr, GrDeviceGetMode(nullptr), GR_METRIC_CAPS, caps);
    }
    HModel Create(const MdwModel& model, const Vector3& position = {0, 0, 0}) {
        static uint32_t files = 0;
        std::string name = "statue" + std::to_string(++files) + ".mdl";
        return Keep(ModelCreate(Loose(name.c_str(), model).c_str(), position, 0, nullptr));
    }
    static uint32_t Id(HModel model) { return Model(model)->m_impostorId; }
    static ImpostorRecord* Record(HModel model) { return ImpostorRecordOf(Id(model)); }
    static ImpostorTargetSet* Set(HModel model) {
        return ImpostorTargetSetOf(Record(model)->targetSet);
    }
    // The decision for a viewer at eye (default: far along -y).
    static uint32_t Decide(HModel model, int32_t clock, const Vector3& eye = {0, -2000, 0},
                           uint32_t flags = 0, uint32_t* out = nullptr) {
        uint32_t past = 0;
        return ModelImpostorUpdate(Id(model), eye, Model(model)->m_impostorDistance, clock, flags,
                                   out ? out : &past);
    }
};

TEST(MdlImpostorShape, OctantsAndSnapshotSizes) {
    struct Octant {
        float x, y;
        uint32_t angle;
    };
    // A viewer exactly on a diagonal falls to the octant of the y axis.
    for (const Octant& c :
         {Octant{1, 1, 2}, Octant{-1, 1, 1}, Octant{1, -1, 5}, Octant{-1, -1, 6}, Octant{2, 1, 3},
          Octant{-2, 1, 0}, Octant{2, -1, 4}, Octant{-2, -1, 7}, Octant{0, 0, 5}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(ImpostorAngleIndex(c.x, c.y), c.angle);
    }
    struct Size {
        float radius, top, bottom;
        uint32_t width, height;
    };
    for (const Size& c :
         {Size{50, 20, 0, 64, 32}, Size{10, 100, 0, 32, 64}, Size{45, 90, 0, 32, 32},
          Size{60, -100, 0, 64, 64}, Size{45, 95, 5, 32, 32}}) {
        SCOPED_TRACE(testing::Message() << c.radius << ", " << c.top << ", " << c.bottom);
        uint32_t width = 0, height = 0;
        ImpostorSnapshotSize(c.radius, c.top, c.bottom, &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(MdlImpostorTest, TheFirstDecisionSnapsTheFadeAndLaterOnesStepIt) {
    HModel far = Create(Statue(30, 70));
    HModel near = Create(Statue(30, 70));
    ASSERT_TRUE(Id(far) && Id(near));
    EXPECT_EQ(ModelImpostorGetFade(Id(far)), -1);
    EXPECT_EQ(Decide(far, 1000), 1u);
    EXPECT_EQ(ModelImpostorGetFade(Id(far)), MODEL_IMPOSTOR_FULL_FADE);   // no fade-in
    Decide(near, 1000, {0, -10, 0});
    EXPECT_EQ(ModelImpostorGetFade(Id(near)), 0);
    // Coming near for 40000 ticks, and back away for 10000.
    Decide(far, 41000, {0, -10, 0});
    EXPECT_EQ(ModelImpostorGetFade(Id(far)), MODEL_IMPOSTOR_FULL_FADE - 40000);
    Decide(far, 51000);
    EXPECT_EQ(ModelImpostorGetFade(Id(far)), MODEL_IMPOSTOR_FULL_FADE - 30000);
    // Flag 2 neither steps nor counts; flag 1 answers 0 for a near viewer before counting.
    const ImpostorTarget& target = Set(far)->targets[SOUTH];
    const uint32_t requests = target.requests;
    Decide(far, 90000, {0, -2000, 0}, MODEL_IMPOSTOR_NO_STEP);
    EXPECT_EQ(ModelImpostorGetFade(Id(far)), MODEL_IMPOSTOR_FULL_FADE - 30000);
    EXPECT_EQ(target.requests, requests);
    uint32_t past = 0;
    EXPECT_EQ(Decide(far, 90000, {0, -10, 0}, MODEL_IMPOSTOR_NEAR_RETURNS, &past), 0u);
    EXPECT_EQ(past, 0u);
    EXPECT_EQ(target.stamp, 51000);
    EXPECT_EQ(target.requests, requests);
}

TEST_F(MdlImpostorTest, TheOpacitySplitsBetweenQuadAndModelByTheFade) {
    HModel model = Create(Statue(30, 70));
    Decide(model, 0);
    Decide(model, 75000, {0, -10, 0});
    ASSERT_EQ(ModelImpostorGetFade(Id(model)), 75000);
    uint8_t remaining = 0;
    EXPECT_EQ(ModelImpostorSetOpacity(Id(model), 255.0f, &remaining), 0u);
    EXPECT_EQ(remaining, 128);
    EXPECT_EQ(IGrModelFromHandle(ModelImpostorGetModel(Id(model)))->Submodel(0).color, 0x7FFFFFFFu);
    Decide(model, 150000);
    EXPECT_EQ(ModelImpostorSetOpacity(Id(model), 255.0f, &remaining), 1u);
    EXPECT_EQ(remaining, 0);
}

TEST_F(MdlImpostorTest, ModelsShareATargetSetPerFacingOctant) {
    const MdwModel statue = Statue(30, 70);
    HModel a = Create(statue);
    HModel b = Keep(ModelCreate(Model(a)->m_skel->m_name, {500, 0, 0}, 0, nullptr));
    ASSERT_EQ(Record(a)->targetSet, Record(b)->targetSet);
    EXPECT_EQ(Set(a)->count, 2u);
    // Turned to face -x: another octant, another set.
    ModelSetPosition(b, {500, 0, 0}, {-1, 0, 0});
    EXPECT_NE(Record(a)->targetSet, Record(b)->targetSet);
    EXPECT_EQ(Set(a)->count, 1u);
    EXPECT_EQ(Set(b)->octant, 7u);
    EXPECT_EQ(Record(b)->position.x, 500.0f);
    // Turning within the octant keeps the set.
    const uint32_t set = Record(b)->targetSet;
    ModelSetPosition(b, {600, 0, 0}, {-0.96f, 0.28f, 0});
    EXPECT_EQ(Record(b)->targetSet, set);
    EXPECT_EQ(Record(b)->position.x, 600.0f);
}

TEST_F(MdlImpostorTest, TheQuadReadsItsRectangleInsetOnEverySide) {
    HModel model = Create(Statue(30, 70));
    // The second 32 x 32 rectangle of a fresh sheet lies at (32, 0)-(64, 32).
    ASSERT_EQ(Decide(model, 0, {0, -2000, 0}), 1u);
    ASSERT_EQ(Decide(model, 0, {2000, 0, 0}), 1u);
    const ImpostorTarget& target = Set(model)->targets[EAST];
    ASSERT_EQ(target.status, IMP_STATUS_ALLOCATED);
    EXPECT_FLOAT_EQ(target.uv[0], 0.125f);
    EXPECT_FLOAT_EQ(target.uv[1], 0.0f);
    EXPECT_FLOAT_EQ(target.uv[2], 0.25f);
    EXPECT_FLOAT_EQ(target.uv[3], 0.125f);
    // Quad (u, v) reads the sheet at (x0 + e + u (x1 - x0 - 2e), 1 - (y0 + e) - v (...)).
    const GrMatrix& m = IGrModelFromHandle(ModelImpostorGetModel(Id(model)))->m_textureB[0];
    const float e = 0.006f;
    EXPECT_NEAR(m.m[0][3], 0.125f + e, 1e-6);
    EXPECT_NEAR(m.m[1][3], 1.0f - e, 1e-6);
    EXPECT_NEAR(m.m[0][0] + m.m[0][3], 0.25f - e, 1e-6);
    EXPECT_NEAR(m.m[1][1] + m.m[1][3], 1.0f - 0.125f + e, 1e-6);
    EXPECT_EQ(Record(model)->material, target.mtl);
}

TEST_F(MdlImpostorTest, FreeingATargetFallsEveryQuadOfTheSetBackToTheDummy) {
    const MdwModel statue = Statue(30, 70);
    HModel a = Create(statue);
    HModel b = Keep(ModelCreate(Model(a)->m_skel->m_name, {0, 0, 0}, 0, nullptr));
    ASSERT_EQ(Decide(a, 0, {0, -2000, 0}), 1u);
    ASSERT_EQ(Decide(b, 0, {2000, 0, 0}), 1u);
    ImpostorFreeTarget(Record(a)->targetSet, SOUTH);
    const HGrMaterial dummy = ImpostorGet().dummyMtl;
    EXPECT_EQ(Record(a)->material, dummy);
    EXPECT_EQ(Record(b)->material, dummy);
    ASSERT_EQ(Decide(b, 0, {2000, 0, 0}), 1u);
    EXPECT_EQ(Record(b)->material, Set(b)->targets[EAST].mtl);
    EXPECT_NE(Record(b)->material, dummy);
}

TEST_F(MdlImpostorTest, WithoutRenderTargetAlphaNoModelShowsAnImpostor) {
    ModelImpostorReleaseAll();
    SetCaps(0);
    ModelImpostorCreateSheets();
    EXPECT_EQ(ModelImpostorIsEnabled(), 0u);
    EXPECT_EQ(ImpostorGet().freeSheets.Count(), 0u);
    HModel model = Create(Statue(30, 70), {0, 3000, 0});
    TArray<HGrModel> out;
    ModelUpdate(model, 0.0f, &out, 0);
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(IGrModelFromHandle(out[0]), IGrModelFromHandle(Model(model)->m_grModel));
    HandleRelease(out[0]);
}

// The update draws the quad alone far away, both while the impostor fades out (the model taking
// the rest of the opacity), and the model alone once the fade is over.
TEST_F(MdlImpostorTest, AFarModelDrawsItsQuadAndANearOneItself) {
    HModel model = Create(Statue(30, 70), {0, 3000, 0});
    const CIGrModel* quad = IGrModelFromHandle(ModelImpostorGetModel(Id(model)));
    const CIGrModel* self = IGrModelFromHandle(Model(model)->m_grModel);
    auto update = [&] {
        TArray<HGrModel> out;
        ModelUpdate(model, 0.0f, &out, 0);
        std::vector<const CIGrModel*> drawn;
        for (HGrModel part : out) {
            drawn.push_back(IGrModelFromHandle(part));
            HandleRelease(part);
        }
        return drawn;
    };
    EXPECT_EQ(update(), std::vector<const CIGrModel*>{quad});
    ModelViewSet({0, 2900, 0}, {0, 1, 0});
    ModelFrameStep(0.75f);   // half the cross-fade
    EXPECT_EQ(update(), (std::vector<const CIGrModel*>{quad, self}));
    EXPECT_EQ(Model(model)->m_currentOpacity, 128u);
    EXPECT_EQ(quad->m_submodel[0].color >> 24, 127u);
    ModelFrameStep(1.0f);
    EXPECT_EQ(update(), std::vector<const CIGrModel*>{self});
    EXPECT_EQ(Model(model)->m_currentOpacity, 255u);
}

// Frames as the model frame step runs them: the decisions at a clock, then the pass at the same
// clock. With room for a 32 x 32 snapshot the pass only moves sheets between the lists; once the
// sheets are full, a snapshot wanted without room makes the next pass take space from snapshots
// nobody asked for.
TEST_F(MdlImpostorTest, ThePeriodicPassRebalancesFullSheetsForWantedSnapshots) {
    ModelImpostorReleaseAll();
    ImpostorCreateSheets(1, 64, 64);   // room for four snapshots
    ImpostorService& s = ImpostorGet();
    const int32_t t = s.lastPass;   // the frames' clocks follow the last pass of other tests
    HModel a = Create(Statue(30, 70));
    HModel b = Keep(ModelCreate(Model(a)->m_skel->m_name, {0, 0, 0}, 0, nullptr));
    const Vector3 eyes[5] = {
        {0, -2000, 0}, {2000, 0, 0}, {0, 2000, 0}, {-2000, 0, 0}, {1400, 1500, 0}};
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(Decide(a, t + 60000, eyes[i]), 1u);
    ModelImpostorStep(t + 60000);
    EXPECT_EQ(s.pending, 0u);
    EXPECT_EQ(s.targetCount, 3u);
    EXPECT_EQ(s.freeSheets.Count(), 1u);
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(Decide(a, t + 120000, eyes[i]), 1u);
    ModelImpostorStep(t + 120000);
    EXPECT_EQ(s.fullSheets.Count(), 1u);
    EXPECT_EQ(s.freeSheets.Count(), 0u);
    EXPECT_EQ(s.targetCount, 4u);   // all four were wanted in that frame
    // No room for a fifth angle: its decisions answer 0, and the next pass frees snapshots that
    // were not wanted in the frame, keeping the one that was.
    const uint32_t fifth = ImpostorAngleIndex(-1400, -1500);
    EXPECT_EQ(Decide(b, t + 180000, eyes[4]), 0u);
    EXPECT_EQ(Decide(b, t + 180000, eyes[4]), 0u);
    ASSERT_EQ(Decide(a, t + 180000, eyes[0]), 1u);
    ModelImpostorStep(t + 180000);
    EXPECT_LT(s.targetCount, 4u);
    EXPECT_EQ(Set(a)->targets[SOUTH].status, IMP_STATUS_ALLOCATED);
    EXPECT_EQ(Decide(b, t + 240000, eyes[4]), 1u);
    EXPECT_EQ(Set(b)->targets[fifth].status, IMP_STATUS_ALLOCATED);
    EXPECT_TRUE(Set(b)->targets[fifth].mtl);
}

TEST_F(MdlImpostorTest, AfterAReleaseAndNewSheetsEveryQuadComesBackWithItsMaterial) {
    HModel model = Create(Statue(30, 70));
    ASSERT_EQ(Decide(model, 0), 1u);
    ModelImpostorReleaseAll();
    EXPECT_FALSE(ModelImpostorGetModel(Id(model)));
    EXPECT_EQ(Set(model)->targets[SOUTH].status, IMP_STATUS_NOT_AVAILABLE);
    ModelImpostorCreateSheets();
    ASSERT_EQ(Decide(model, 10), 1u);
    HGrModel quad = ModelImpostorGetModel(Id(model));
    ASSERT_TRUE(quad);
    EXPECT_TRUE(Set(model)->targets[SOUTH].mtl);
    EXPECT_EQ(Record(model)->material, Set(model)->targets[SOUTH].mtl);
}

// The bounds come from the file: a box that reaches behind the snapshot camera (a distance
// shorter than the model) or has no width still gives a finite frustum of some extent.
TEST_F(MdlImpostorTest, TheFrustumOfAnyBoundsIsFiniteAndNotEmpty) {
    struct Case {
        const char* what;
        float radius, top, bottom, distance;
    };
    for (const Case& c : {Case{"usual", 30, 70, 0, 3000}, Case{"camera inside", 100, 300, 0, 10},
                          Case{"no width", 0, 70, 0, 3000}, Case{"a point", 0, 0, 0, 3000},
                          Case{"behind the camera", 100, 1100, 1000, 10}}) {
        SCOPED_TRACE(c.what);
        RectF rect = {};
        float depth = 0;
        ImpostorFrustumBounds(c.radius, c.top, c.bottom, c.distance, &rect, &depth);
        EXPECT_TRUE(std::isfinite(rect.x0) && std::isfinite(rect.x1) && std::isfinite(rect.y0) &&
                    std::isfinite(rect.y1));
        EXPECT_GT(rect.x1 - rect.x0, 0.0f);
        EXPECT_GT(rect.y1 - rect.y0, 0.0f);
        EXPECT_GT(depth, 0.0f);
    }
}

}   // namespace
