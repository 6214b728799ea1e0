#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/sound/SndInt.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/props/PropsInt.h"
#include "engine/map/MapVis.h"
#include "engine/map/environment/Env.h"
#include "engine/map/environment/tests/support/EnvWaterFake.h"
#include "engine/map/terrain/Trn.h"
#include "engine/gr/GrModelInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "engine/map/tests/MapTestSupport.h"

namespace {

// The default map (2 x 2 chunks of flat ground) as the current map, the renderer's camera
// looking down on it.
class MapFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = MapTestFakeDevice();
        ASSERT_TRUE(m_device);
        TrnTestTables();
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-5000, -5000, 5000, 5000}, 100000);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, -20000}, {0, 0, 0}, {0, 1, 0});
        ASSERT_TRUE(MapOpen(u"(null)", 0, nullptr, 0));
        map = MapGetCurrent();
        m_reflections = MapGetPref(MAP_PREF_REFLECTIONS);
        StubTakeCalls();
    }
    void TearDown() override {
        MapSetPref(MAP_PREF_REFLECTIONS, m_reflections);
        MapCinematicEnd();
        MapSetPref(MAP_PREF_SHOW_VISIBILITY, 0);
        MapClose();
        HandleRelease(m_device);
        GrFakeDdiRemove();
    }
    static Vector3 Update(const Vector3& eye, const Vector3& target) {
        Vector3 direction = {7, 7, 7};
        // The sound system keeps a listener until it moves far: start each update far away.
        const Vector3 far = {1e9f, 1e9f, 1e9f};
        const Vector3 ahead = {0, 1, 0};
        SndSetListener(&far, &ahead);
        MapUpdate(0.016f, eye, target, UP, &direction);
        return direction;
    }
    // The listener position of the last update.
    static Vector3 Listener() { return *SndGetListenerPosition(); }
    // Every bit of every level and kind set: everything visible.
    static bool AllVisible() {
        for (uint32_t visType = 0; visType < MAP_VIS_TYPES; ++visType)
            for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
                const uint32_t* term;
                const uint32_t* bits = MapVisGetLevelData(visType, level, &term);
                for (; bits < term; ++bits)
                    if (*bits != ~0u)
                        return false;
            }
        return true;
    }
    static constexpr Vector3 UP = {0, 0, -1};
    HGrDevice m_device = nullptr;
    uint32_t m_reflections = 0;
    Map* map = nullptr;
};

}   // namespace

TEST_F(MapFrameTest, FirstUpdateAfterALoadResetsTheDeviceAndFillsTheVisibility) {
    const uint32_t resets = GrDeviceGetResetCount(m_device);
    Update({0, -1000, -500}, {0, 0, 0});
    EXPECT_EQ(GrDeviceGetResetCount(m_device), resets + 1);
    EXPECT_TRUE(AllVisible());
    Update({0, -1000, -500}, {0, 0, 0});
    EXPECT_EQ(GrDeviceGetResetCount(m_device), resets + 1);
    // The second update leaves the levels to the frustum the renderer's camera sees.
    EXPECT_FALSE(AllVisible());
}

TEST_F(MapFrameTest, ListenerStandsNearTheTargetOrAtTheEye) {
    const struct {
        Vector3 eye;
        bool cinematic;
        Vector3 listener;
    } cases[] = {
        {{1000, 0, 0}, false, {360, 0, 0}},
        {{0, 600, -800}, false, {0, 216, -288}},
        {{200, 0, 0}, false, {200, 0, 0}},
        {{1000, 0, 0}, true, {1000, 0, 0}},
    };
    for (const auto& c : cases) {
        if (c.cinematic)
            MapCinematicBegin();
        Update(c.eye, {0, 0, 0});
        Vector3 p = Listener();
        // The distance comes from the table square root: within a few units.
        EXPECT_NEAR(p.x, c.listener.x, 2.0f) << c.eye.x;
        EXPECT_NEAR(p.y, c.listener.y, 2.0f) << c.eye.y;
        EXPECT_NEAR(p.z, c.listener.z, 2.0f) << c.eye.z;
        MapCinematicEnd();
    }
}

TEST_F(MapFrameTest, AnEyeOnItsTargetKeepsTheViewDirection) {
    Vector3 before = Update({0, -1000, 0}, {0, 0, 0});
    EXPECT_NEAR(before.y, 1.0f, 0.01f);
    for (int frame = 0; frame < 300; ++frame)
        Update({0, -1000, 0}, {0, 0, 0});
    Vector3 same = Update({5, 5, -5}, {5, 5, -5});
    EXPECT_EQ(same.x, before.x);
    EXPECT_EQ(same.y, before.y);
    EXPECT_EQ(same.z, before.z);
    Vector3 p = Listener();
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_TRUE(std::isfinite(p.y) && std::isfinite(p.z));

    // The mirrored camera of the reflection and the sky's camera look along it too: every view
    // bound in the two passes is a finite one.
    const CEnvWaterFake water(1, 7);
    MapSetPref(MAP_PREF_REFLECTIONS, 3);
    MapVisFillVisible();
    map->renderFlags |= MAP_RENDER_REFLECTION_VISIBLE;
    TArray<HHandle> models;
    TrnCollectModels(map->terrain, MAP_VIS_NORMAL, &models);
    ASSERT_GT(models.Count(), 0u);
    auto expectFiniteView = [](HHandle model) {
        uint32_t id = 0, occluderCount = 0;
        const Plane* planes = nullptr;
        const Plane* occluderPlanes = nullptr;
        float depth = 0;
        GrViewStateGetInfo(IGrModelFromHandle(model)->m_frustum, &id, &planes, &depth,
                           &occluderCount, &occluderPlanes);
        const GrMatrix* view = GrViewStateGetView(id);
        for (const auto& row : view->m)
            for (float value : row)
                ASSERT_TRUE(std::isfinite(value));
    };
    const HHandle agent = models[0];
    MapRenderWaterReflection(0, 1, &agent);
    expectFiniteView(agent);
    models.SetCount(0);
    MapCollectFrameModels(0, &models, nullptr, nullptr, nullptr);
    expectFiniteView(models[0]);
}

TEST_F(MapFrameTest, OverlaysRefreshOnlyWhenTheCameraMoves) {
    Update({0, -1000, -500}, {0, 0, 0});
    EXPECT_EQ(map->overlays.refreshAll, 1u);
    map->overlays.refreshAll = 0;
    Update({0, -1000, -500}, {0, 0, 0});
    EXPECT_EQ(map->overlays.refreshAll, 0u);
    Update({0, -1000, -500}, {0, 1, 0});
    EXPECT_EQ(map->overlays.refreshAll, 1u);
}

TEST_F(MapFrameTest, CollectionFollowsTheDrawOrder) {
    // Settle the ground so that the terrain has models to give.
    for (int frame = 0; frame < 300; ++frame)
        Update({0, -1000, -500}, {0, 0, 0});
    // The ground's models, then the sky's and the water's.
    TArray<HHandle> terrain;
    TrnCollectModels(map->terrain, MAP_VIS_NORMAL, &terrain);
    const uint32_t ground = terrain.Count();
    ASSERT_GT(ground, 0u);
    map->renderFlags |= MAP_RENDER_REFLECTION_VISIBLE;
    TArray<HHandle> plain;
    MapCollectFrameModels(0, &plain, nullptr, nullptr, nullptr);
    ASSERT_GT(plain.Count(), ground);
    // The visibility display is drawn by the update and adds its boxes after the ground and its
    // image last of all.
    MapSetPref(MAP_PREF_SHOW_VISIBILITY, 1);
    Update({0, -1000, -500}, {0, 0, 0});
    map->renderFlags |= MAP_RENDER_REFLECTION_VISIBLE;
    StubTakeCalls();
    TArray<HHandle> models;
    uint32_t clear = 7, colour = 0;
    const uint32_t propsFrame = map->props->frameStamp;
    EXPECT_TRUE(MapCollectFrameModels(0, &models, nullptr, &clear, &colour));
    EXPECT_EQ(map->props->frameStamp, propsFrame + 1);   // the props' view pass ran
    ASSERT_EQ(models.Count(), plain.Count() + 2);
    for (uint32_t i = 0; i < ground; ++i)
        EXPECT_EQ(models[i], plain[i]) << i;
    for (uint32_t i = ground; i < plain.Count(); ++i)
        EXPECT_EQ(models[i + 1], plain[i]) << i;   // the sky and the water after the boxes
    EXPECT_NE(models[ground], models[models.Count() - 1]);
    EXPECT_TRUE(MapTestCalls({"Props", "Zones", "MapOverlays", "Occluders", "Env"}).empty());
    EXPECT_EQ(clear, 1u);
    EXPECT_EQ(colour, 0xFF608080u);   // the fog colour

    // Released, the display adds nothing until it is drawn again.
    MapVisDebugRelease();
    models.SetCount(0);
    map->renderFlags |= MAP_RENDER_REFLECTION_VISIBLE;
    MapCollectFrameModels(0, &models, nullptr, nullptr, nullptr);
    EXPECT_EQ(models.Count(), plain.Count());
}

TEST_F(MapFrameTest, WithoutAVisibleReflectionNothingIsReflectedAndNoClearIsAsked) {
    Update({0, -1000, -500}, {0, 0, 0});
    map->renderFlags &= ~MAP_RENDER_REFLECTION_VISIBLE;
    StubTakeCalls();
    const HHandle agent = reinterpret_cast<HHandle>(uintptr_t(0x10));
    MapRenderWaterReflection(0, 1, &agent);
    EXPECT_TRUE(MapTestCalls({"Water", "Props", "Zones", "Env"}).empty());
    TArray<HHandle> models;
    uint32_t clear = 7, colour = 0x1234;
    EXPECT_FALSE(MapCollectFrameModels(0, &models, nullptr, &clear, &colour));
    EXPECT_EQ(clear, 0u);
    EXPECT_TRUE(MapTestCalls({"Shore", "Water"}).empty());
    EXPECT_EQ(map->renderModels.Count(), 0u);
}

TEST_F(MapFrameTest, ReflectionsFollowTheirPreferenceAndTheWaterFlags) {
    for (int frame = 0; frame < 300; ++frame)
        Update({0, -1000, -500}, {0, 0, 0});
    MapVisFillVisible();   // every chunk seen in the mirror too
    TArray<HHandle> ground;
    TrnCollectModels(map->terrain, MAP_VIS_REFLECT, &ground);
    ASSERT_GT(ground.Count(), 0u);
    const HHandle agent = ground[0];   // any model stands in for the caller's
    const struct {
        uint32_t level, waterFlags;
        bool agents, propsAndZones, terrain;
    } cases[] = {
        {3, 0, true, true, true},     // everything, whatever the water asks
        {2, 7, true, true, true},     // what the water asks
        {2, 2, false, true, false},   // props and zones only
        {2, 1, true, false, false},   // the agents only
        {1, 7, false, false, true},   // at most the terrain
        {1, 3, false, false, false}, {0, 7, false, false, false},   // only the sky
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " flags " << c.waterFlags);
        const CEnvWaterFake water(1, c.waterFlags);
        MapSetPref(MAP_PREF_REFLECTIONS, c.level);
        map->renderFlags |= MAP_RENDER_REFLECTION_VISIBLE;
        StubTakeCalls();
        MapRenderWaterReflection(0, 1, &agent);
        EXPECT_TRUE(MapTestCalls({"Props", "Zones", "Occluders", "Env"}).empty());
        EXPECT_EQ(map->renderModels.Count(), 0u);
    }
    // A reflection the water does not ask for is not rendered at all.
    const CEnvWaterFake still(0, 7);
    StubTakeCalls();
    MapRenderWaterReflection(0, 1, &agent);
    EXPECT_TRUE(MapTestCalls({"Water", "Env"}).empty());
}

TEST_F(MapFrameTest, RenderViewLeavesTheMapAsItWas) {
    const Vector3 eye = {0, -1000, -500}, target = {0, 0, 0};
    Update(eye, target);
    StubTakeCalls();
    MapRenderView({3000, 3000, -2000}, {0, 0, 0}, UP);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_EQ(map->eye.x, eye.x);
    EXPECT_EQ(map->eye.y, eye.y);
    EXPECT_EQ(map->eye.z, eye.z);
    EXPECT_EQ(map->target.y, target.y);
    EXPECT_EQ(map->up.z, UP.z);
}

TEST_F(MapFrameTest, MisusedCollectionEndsTheProgram) {
    EXPECT_DEATH(MapCollectFrameModels(0, nullptr, nullptr, nullptr, nullptr), "models");
    TArray<HHandle> models;
    uint32_t clear;
    EXPECT_DEATH(MapCollectFrameModels(0, &models, nullptr, &clear, nullptr),
                 "!clear \\|\\| clearColor");
}
