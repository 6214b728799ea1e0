// Material, visibility and effect animation of models, on the renderer's own objects.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/Bytes.h"
#include "engine/gr/GrId.h"
#include "engine/gr/GrLightInt.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlEffectAnim.h"
#include "engine/model/tests/MdlModelFixture.h"

namespace {

// Colour keys as the file keeps them: blue, green, red, alpha.
MdwTable ColorTable(uint32_t id, std::vector<int32_t> times, std::vector<uint8_t> bgra) {
    return {id, std::move(times), std::move(bgra)};
}

std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<uint8_t> bytes;
    for (float v : values) {
        uint32_t bits = std::bit_cast<uint32_t>(v);
        for (uint32_t b = 0; b < 4; ++b)
            bytes.push_back(uint8_t(bits >> (8 * b)));
    }
    return bytes;
}

// Three triangles: geosets 0, 1 and 2, each with its own material.
MdwModel ThreeGeosets() {
    MdwModel m = Triangle();
    m.geometry.layeredMtls.resize(3, m.geometry.layeredMtls[0]);
    m.geometry.geosets.resize(3, m.geometry.geosets[0]);
    for (uint32_t i = 0; i < 3; ++i)
        m.geometry.geosets[i].materialIndex = i;
    return m;
}

}   // namespace

class MdlEffectAnimTest : public MdlModelTest {
protected:
    ModelInstance* Make(const char* name, const MdwModel& file) {
        HModel model = Keep(ModelCreate(Loose(name, file).c_str(), {0, 0, 0}, 0, nullptr));
        EXPECT_EQ(ModelIsReady(model), 1u);
        return Model(model);
    }
    static CIGrModel* Gr(const ModelInstance* m) { return IGrModelFromHandle(m->m_grModel); }
    // Renders the frame's parts on the recording device, looking along +z from the origin, and
    // releases them; the flush's result, with what the device drew in *drawn.
    uint32_t DrawAndRelease(const TArray<HGrModel>& out, std::vector<GrFakeDrawnItem>* drawn) {
        HGrDevice device = m_devices.back();
        GrFakeDdiTakeDrawn();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
        GrModelArraySetViewState(out.Count(), out.Ptr());
        GrDeviceRenderModels(device, out.Count(), out.Ptr(), 0);
        const uint32_t flushed = GrDeviceFlush(device);
        for (HGrModel part : out)
            HandleRelease(part);
        *drawn = GrFakeDdiTakeDrawn();
        return flushed;
    }
};

// Track 0 (controlled by bit 5, which no track owns) has keys at 0, 100 and 300 from initial 0:
// on from 100 up to 300. Track 1 is controlled by track 0's state bit and turns on at 50.
TEST_F(MdlEffectAnimTest, VisibilityTracksToggleAtTheirKeysUnderTheirControllingBit) {
    MdwModel file = ThreeGeosets();
    file.skeleton.linkPoints.push_back({7, {0, 0, -10}, 0, 0});
    file.skeleton.visTracks.push_back({5, 0, {0, 100, 300}});
    file.skeleton.visTracks.push_back({0, 0, {0, 50}});
    file.geometry.visLists.push_back({{0, 1}, {3, 0}});
    file.geometry.visLists.push_back({{5, 2}});
    ModelInstance* m = Make("vis.mdl", file);
    CIGrModel* gr = Gr(m);
    struct Case {
        int32_t time;
        uint32_t on;
    };
    for (const Case& c : {Case{-10, 0},
                          {0, 0},
                          {99, 0},
                          {100, 1},
                          {299, 1},
                          {300, 0},
                          {1000, 0},
                          {150, 1},
                          {20, 0}}) {
        SCOPED_TRACE(c.time);
        m->m_mainPlay.time = c.time;
        IModelAnimateVisibility(m);
        EXPECT_EQ(gr->Submodel(1).visible, c.on);
        EXPECT_EQ(m->m_actionPoints[0].shown, c.on);
        EXPECT_EQ(gr->Submodel(2).visible, c.on);   // follows track 0 through its state bit
        EXPECT_EQ(gr->Submodel(0).visible, 1u);
        EXPECT_EQ(m->m_visibilityMask & 3, c.on ? 3u : 0u);
    }
}

// The animated frame runs the tracks on the main sequence's time.
TEST_F(MdlEffectAnimTest, UpdatesRunTheVisibilityTracksOnThePlayTime) {
    MdwModel file = ThreeGeosets();
    file.geometry.lights.push_back(MdwLight{});   // animated on every update
    file.skeleton.visTracks.push_back({5, 0, {0, 100, 300}});
    file.geometry.visLists.push_back({{0, 1}});
    HModel model = Keep(ModelCreate(Loose("visplay.mdl", file).c_str(), {0, 0, 0}, 0, nullptr));
    CIGrModel* gr = Gr(Model(model));
    Update(model, 0.0f);
    EXPECT_EQ(gr->Submodel(1).visible, 0u);
    Update(model, 0.0015f);
    EXPECT_EQ(Model(model)->m_mainPlay.time, 150);
    EXPECT_EQ(gr->Submodel(1).visible, 1u);
    Update(model, 0.002f);
    EXPECT_EQ(gr->Submodel(1).visible, 0u);
}

TEST_F(MdlEffectAnimTest, ColourTablesSampleOnThePlayTimeOrTheLoopedClock) {
    MdwModel file = Triangle();
    file.skeleton.colorTables.push_back(
        ColorTable(7, {0, 1000}, {0, 0, 0, 255, 200, 100, 50, 255}));
    file.skeleton.colorTables.push_back(ColorTable(8, {400}, {1, 2, 3, 4}));
    const ModelSkeleton* skel = Make("colors.mdl", file)->m_skel;
    const float half = 0.003921569f * 128;   // opacity 128
    struct Case {
        const char* name;
        uint32_t table, flags;
        int32_t time;
        float alphaScale;
        uint32_t want;
    };
    const Case cases[] = {
        {"first key at opacity 128", 1, MDL_COLOR_ON_PLAY_TIME, 0, half, 0x80000000},
        {"half way", 1, MDL_COLOR_ON_PLAY_TIME, 500, 1.0f, 0xFF193264},
        {"past the end", 1, MDL_COLOR_ON_PLAY_TIME, 5000, 1.0f, 0xFF3264C8},
        {"before the start", 1, MDL_COLOR_ON_PLAY_TIME, -5, 1.0f, 0xFF000000},
        {"one key is constant", 2, MDL_COLOR_ON_PLAY_TIME, 9999, 1.0f, 0x04030201},
        {"one key on the clock", 2, 0, 0, 1.0f, 0x04030201},
        {"no table", 0, MDL_COLOR_ON_PLAY_TIME, 0, half, 0x80FFFFFF},
        {"a table past the skeleton's", 3, 0, 0, 1.0f, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SampleColorTable(skel, c.table, c.flags, c.time, c.alphaScale), c.want);
    }
    // Off the play time the clock loops over the table's span.
    ModelFrameStep(0.00173f);
    const int32_t looped = int32_t(ModelGetClock() % 1000);
    EXPECT_EQ(SampleColorTable(skel, 1, 0, 123456, 1.0f),
              SampleColorTable(skel, 1, MDL_COLOR_ON_PLAY_TIME, looped, 1.0f));
}

// Geosets take their table's colour; clouds and bolts only when their material does not hand the
// table to the effect object itself; a layered material with a pixel shader keeps its own. The
// others take the base colour once it changed.
TEST_F(MdlEffectAnimTest, MaterialColoursComeFromTablesOrTheChangedBaseColour) {
    MdwModel file = ModelRealmEffectProp(u"post.tga");
    MdwGeometry& g = file.geometry;
    // Material 0 (the post) on a table, material 1 (the effects) on it with stage flag 1.
    g.layeredMtls[0].colorTableId = 7;
    g.layeredMtls[0].flags |= 0x10;   // the table runs on the play time
    g.layeredMtls[1].colorTableId = 7;
    g.layeredMtls[1].flags |= 0x10;
    g.layeredMtls[1].layers[0].flags = 0x9;   // a layer that gives it stage flag 1
    g.layeredMtls.push_back(g.layeredMtls[0]);
    g.layeredMtls.back().pixelShader = 1;
    g.geosets.push_back(g.geosets[0]);
    g.geosets.back().materialIndex = 2;
    file.skeleton.colorTables.push_back(
        ColorTable(7, {0, 1000}, {0, 0, 0, 255, 200, 100, 50, 255}));
    ModelInstance* m = Make("tables.mdl", file);
    ASSERT_EQ(m->m_geom->m_layeredMtls[1].stageFlags & 1, 1u);
    CIGrModel* gr = Gr(m);
    const uint32_t geosets = m->m_geom->m_geosets.count;
    const uint32_t cloud = geosets, cloth = geosets + 1, bolt = geosets + 2;
    const uint32_t cloudBefore = gr->Submodel(cloud).color;
    IModelSetOpacity(m, 128, 0);
    m->m_flags &= ~MODEL_STATE_BASE_COLOR_CHANGED;
    m->m_mainPlay.time = 500;
    IModelAnimateColors(m);
    EXPECT_EQ(gr->Submodel(0).color, 0x80193264u);
    EXPECT_EQ(gr->Submodel(cloth).color, 0x80193264u);   // cloths take the table as geosets do
    EXPECT_EQ(gr->Submodel(cloud).color, cloudBefore);
    EXPECT_EQ(gr->Submodel(bolt).color, cloudBefore);
    EXPECT_EQ(gr->Submodel(geosets - 1).color, cloudBefore);   // pixel shader: left alone

    const float base[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    MdlTexSetEffectColor(m, 3, base);
    IModelAnimateColors(m);
    EXPECT_FALSE(m->m_flags & MODEL_STATE_BASE_COLOR_CHANGED);
    EXPECT_EQ(gr->Submodel(cloud).color, 0x80FF7F3Fu);
    EXPECT_EQ(gr->Submodel(bolt).color, 0x80FF7F3Fu);
    EXPECT_EQ(gr->Submodel(geosets - 1).color, 0x80FF7F3Fu);
    EXPECT_EQ(gr->Submodel(0).color, 0x80193264u);
    // A model that keeps its base colour only forgets the change.
    m->m_flags |= MODEL_STATE_KEEP_BASE_COLOR;
    MdlTexSetEffectColor(m, 3, std::array<float, 4>{0, 0, 0, 1}.data());
    IModelAnimateColors(m);
    EXPECT_EQ(gr->Submodel(cloud).color, 0x80FF7F3Fu);
}

TEST_F(MdlEffectAnimTest, BinaryMaterialParametersBecomeSubmodelConstants) {
    MdwModel file = Triangle();
    file.geometry.layeredMtls.clear();
    MdwBinaryMtl binary;
    binary.texRefs.push_back({0x11, 0, 0});
    binary.constants = {{0x0, 1, "fxVector"},
                        {0x1 | 0x2, 2, "fxScalar"},
                        {0x1 | 0x6, 3, "fxByte"},
                        {0x1 | 0x4, 4, "fxColor"},
                        {0x0, 0, "fxNone"}};
    file.geometry.binaryMtls.push_back(binary);
    file.materialNames = {u"fx.amat"};
    MdwSkeleton& s = file.skeleton;
    s.vectorTables.push_back({1, {0}, Floats({1, 2, 3, 4})});
    s.scalarTables.push_back({2, {0, 1000}, Floats({1.0f, 1e-8f})});
    s.byteTables.push_back({3, {0, 1000}, {0, 255}});
    s.colorTables.push_back(ColorTable(4, {0, 1000}, {0, 0, 0, 0, 255, 128, 64, 32}));
    ModelInstance* m = Make("params.mdl", file);
    ASSERT_TRUE(m->m_flags & MODEL_STATE_BINARY_MATERIALS);
    m->m_mainPlay.time = 1000;
    IModelAnimateParams(m);
    const TArray<GrSubmodelConstant>* constants = Gr(m)->Submodel(0).constants;
    ASSERT_TRUE(constants);
    auto value = [&](const char* name) {
        uint32_t key = GrMaterialConstantGet(name);
        for (const GrSubmodelConstant& c : *constants) {
            if (c.key == key)
                return std::array<float, 4>{
                    std::bit_cast<float>(c.value[0]), std::bit_cast<float>(c.value[1]),
                    std::bit_cast<float>(c.value[2]), std::bit_cast<float>(c.value[3])};
        }
        ADD_FAILURE() << name << " not set";
        return std::array<float, 4>{};
    };
    using V = std::array<float, 4>;
    EXPECT_EQ(value("fxVector"), (V{1, 2, 3, 4}));
    EXPECT_EQ(value("fxScalar"), (V{1e-8f, 1e-8f, 1e-8f, 1e-8f}));   // the end key exactly
    EXPECT_EQ(value("fxByte"), (V{1, 1, 1, 1}));
    EXPECT_EQ(value("fxColor"), (V{64 / 255.0f, 128 / 255.0f, 1, 32 / 255.0f}));
    EXPECT_EQ(value("fxNone"), (V{0, 0, 0, 0}));
    m->m_mainPlay.time = 500;
    IModelAnimateParams(m);
    EXPECT_EQ(value("fxByte")[0], 127 / 255.0f);   // truncated before the division
}

// At 100 frames a second clouds step every frame; at 1000 every fifth frame with the summed
// time, reporting activity in between.
TEST_F(MdlEffectAnimTest, CloudsStepOnceHalfAMillisecondHasGathered) {
    ModelInstance* m = Make("clouds.mdl", ModelRealmEffectProp(u"post.tga"));
    // An empty cloud that may not emit reports no activity.
    m->m_effects.clouds[0].enabled = 0;
    EXPECT_EQ(IModelUpdateClouds(m, 1000), 0u);
    m->m_effects.clouds[0].enabled = 1;
    for (uint32_t frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(IModelUpdateClouds(m, 1000), 1u);   // enabled emitters at shown link points
        EXPECT_EQ(m->m_cloudTime, 0);
    }
    for (uint32_t frame = 1; frame <= 10; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(IModelUpdateClouds(m, 100), 1u);
        EXPECT_EQ(m->m_cloudTime, frame % 5 ? int32_t(frame % 5) * 100 : 0);
    }
}

TEST_F(MdlEffectAnimTest, CloudActivityCoversChildrenAndMarksThem) {
    HModel parent = Keep(ModelCreate(Loose("parent.mdl", ModelRealmEffectProp(u"post.tga")).c_str(),
                                     {0, 0, 0}, 0, nullptr));
    HModel child = Keep(ModelCreate(Loose("child.mdl", ModelRealmEffectProp(u"post.tga")).c_str(),
                                    {0, 0, 0}, 0, nullptr));
    ModelLink(parent, 1, child, 0);
    // Particles come from the emitters' periods: a second of steps fills the child's cloud.
    for (uint32_t frame = 0; frame < 20; ++frame)
        IModelUpdateClouds(Model(child), 5000);
    const float childActivity = GrCloudGetActivity(Model(child)->m_effects.clouds[0].cloud);
    ASSERT_GT(childActivity, 0.0f);
    EXPECT_EQ(ModelGetCloudActivity(parent, 0), childActivity);
    EXPECT_FALSE(Model(child)->m_flags & MODEL_STATE_HIDE_GEOSETS);
    EXPECT_EQ(ModelGetCloudActivity(parent, 1), childActivity);
    EXPECT_TRUE(Model(parent)->m_flags & MODEL_STATE_HIDE_GEOSETS);
    EXPECT_TRUE(Model(child)->m_flags & MODEL_STATE_HIDE_GEOSETS);
}

// Cloths switch to low detail once when the model leaves level 1, and back when it returns; a
// kept level switches nothing.
TEST_F(MdlEffectAnimTest, ClothsSwitchDetailOnceWithTheModelsLevel) {
    HModel model = Keep(ModelCreate(Loose("cloth.mdl", ModelRealmEffectProp(u"post.tga")).c_str(),
                                    {0, 0, 0}, 0, nullptr));
    ModelInstance* m = Model(model);
    struct Case {
        float distance;
        uint32_t flags;
        uint32_t level;
        bool low;
    };
    for (const Case& c : {Case{0, 0, 1, false},
                          {1000, 0, 2, true},
                          {1000, 0, 2, true},
                          {3000, 0, 4, true},
                          {0, MODEL_UPDATE_KEEP_LOD, 4, true},
                          {0, 0, 1, false}}) {
        SCOPED_TRACE(c.distance);
        ModelSetPoint(model, {0, c.distance, 0});
        Update(model, 0.01f, c.flags);
        EXPECT_EQ(m->m_drawBits & MODEL_DRAW_LOD_MASK, c.level);
        EXPECT_EQ(bool(m->m_drawBits & MODEL_DRAW_CLOTH_LOW), c.low);
    }
}

// Each track with keys replaces the light's value; colour bytes are truncated.
TEST_F(MdlEffectAnimTest, LightAnimationsReplaceOnlyTheTracksWithKeys) {
    MdwModel file = LitTriangle();
    file.geometry.lights[0] = {0, 10, 20, 30, 1.5f, 5.0f, 0.0f, {0, 0, 0}};
    MdwLightAnim anim;
    anim.colorTimes = {0, 0.01f};
    anim.colors = {0, 0, 0, 201, 101, 51};
    anim.times[2] = {0.005f};
    anim.values[2] = {300.0f};
    file.geometry.lightAnims.push_back(anim);
    ModelInstance* m = Make("light.mdl", file);
    const uint8_t* record = m->m_geom->m_lightAnims.records[0];
    const MdlLight& light = m->m_geom->m_lights[0];
    struct Case {
        int32_t time;
        std::array<uint8_t, 3> color;
    };
    for (const Case& c : {Case{-1, {0, 0, 0}}, {500, {100, 50, 25}}, {1000, {201, 101, 51}}}) {
        SCOPED_TRACE(c.time);
        MdlLightSample sample = MdlSampleLightAnim(record, light, c.time);
        EXPECT_EQ((std::array<uint8_t, 3>{sample.color[0], sample.color[1], sample.color[2]}),
                  c.color);
        EXPECT_EQ(sample.values[0], 1.5f);
        EXPECT_EQ(sample.values[1], 5.0f);
        EXPECT_EQ(sample.values[2], 300.0f);
    }
}

// The skeleton pass turns a streak emitter's local position and direction by its start link
// point's node and the model's placement, without moving them.
TEST_F(MdlEffectAnimTest, StreakEmittersTakeTheRotationAndScaleOfTheirLinkPoint) {
    MdwModel file = ModelRealmEffectProp(u"post.tga");
    MdwStreakEmitter& emitter = file.geometry.streakEmitters[0];
    emitter.startLink = 1;
    emitter.endLink = 0;
    emitter.position[0] = 1;
    emitter.direction[2] = 1;
    HModel model = Keep(ModelCreate(Loose("streak.mdl", file).c_str(), {0, 0, 0}, 0, nullptr));
    ModelSetPositionUp(model, {50, 60, 70}, {1, 0, 0}, {0, 0, -1});
    ModelSetScale(model, 2);
    Update(model, 0.01f);
    const MdlStreakState& state = Model(model)->m_effects.streakStates[0];
    EXPECT_NEAR(state.position.x, 0, 1e-5);
    EXPECT_NEAR(state.position.y, -2, 1e-5);
    EXPECT_NEAR(state.position.z, 0, 1e-5);
    EXPECT_NEAR(state.direction.x, 0, 1e-5);
    EXPECT_NEAR(state.direction.y, 0, 1e-5);
    EXPECT_NEAR(state.direction.z, 2, 1e-5);
}

// The skeleton pass puts each cloud emitter where its link point is in the world: the particles
// are born about the two link points of a prop placed far from the origin.
TEST_F(MdlEffectAnimTest, CloudEmittersEmitFromTheirLinkPointsInTheWorld) {
    HModel model = Keep(ModelCreate(Loose("emit.mdl", ModelRealmEffectProp(u"post.tga")).c_str(),
                                    {5000, 300, 0}, 0, nullptr));
    for (int frame = 0; frame < 3; ++frame)
        Update(model, 0.01f);
    const ModelInstance* m = Model(model);
    const HGrCloud cloud = m->m_effects.clouds[0].cloud;
    ASSERT_GT(GrCloudGetActivity(cloud), 0.0f);
    const GrBound& bound =
        static_cast<CIGrGeometry*>(GrIdResolveHandle(cloud, GR_GEOMETRY_KEY, DDI_ID_DYNASET))
            ->m_bound;
    const Vector3 a = m->m_actionPoints[0].position, b = m->m_actionPoints[1].position;
    EXPECT_NEAR(a.x, 5000.0f, 1e-3f);
    EXPECT_NEAR(bound.m_center.x, (a.x + b.x) / 2, 20.0f);
    EXPECT_NEAR(bound.m_center.y, (a.y + b.y) / 2, 20.0f);
    EXPECT_NEAR(bound.m_center.z, (a.z + b.z) / 2, 20.0f);
}

// Lights on skeleton nodes: an omni light on a moving node and a directional one on a node turned
// a quarter about z, as the device receives them after an update gathers them for the model.
TEST_F(MdlEffectAnimTest, NodeLightsReachTheDeviceWhereThePosePlacedThem) {
    MdwModel file = Triangle();
    file.geometry.lights = {{0, 255, 128, 0, 2.0f, 10.0f, 400.0f, {1, 2, 3}},
                            {1, 0, 0, 255, 1.0f, 0.0f, 0.0f, {1, 0, 0}}};
    MdwNode moving;
    moving.pivot[2] = 5;
    moving.flags = 1 | 0x4000000;   // a sibling of the root, with the first light
    moving.positions = {{0, {0, 0, 0}}, {1000, {10, 0, 0}}};
    const float h = std::sqrt(0.5f);
    MdwNode turned;
    turned.flags = 1 | 0x4000000;
    turned.rotations = {{0, {0, 0, h, h}}, {1000, {0, 0, h, h}}};
    file.skeleton.nodes.push_back(moving);
    file.skeleton.nodes.push_back(turned);
    HModel model = Keep(ModelCreate(Loose("lit.mdl", file).c_str(), {100, 0, 0}, 0, nullptr));
    ASSERT_EQ(ModelIsReady(model), 1u);
    ModelSeqPlayIndex(model, 0, MODEL_PLAY_NO_FADE);
    Update(model, 0.005f);
    const int32_t time = Model(model)->m_mainPlay.time;
    ASSERT_GT(time, 0);
    ASSERT_LT(time, 1000);
    const float x = 10.0f * float(time) / 1000.0f;   // along the moving node's track

    HGrDevice device = m_devices.back();
    uint32_t mask = 0, used = 0;
    const GrBound near = {{100, 0, 0}, 50, {50, 50, 50}};
    ASSERT_EQ(GrLightZoneGatherLights(DeviceId(device), nullptr, nullptr, &near, 1, &mask, &used),
              1u);
    ASSERT_EQ(GrDeviceFlush(device), 1u);
    std::vector<DdiCmdSetLight> lights = GrFakeTakeRecords<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    ASSERT_EQ(lights.size(), 2u);
    std::sort(lights.begin(), lights.end(), [](const DdiCmdSetLight& a, const DdiCmdSetLight& b) {
        return a.lightType > b.lightType;
    });
    // The omni light: its vector in the moving node's frame (the pivot at z 5, moved along x).
    EXPECT_EQ(lights[0].lightType, GR_LIGHT_OMNI);
    EXPECT_NEAR(lights[0].value[6], 100 + x + 1, 1e-4f);
    EXPECT_NEAR(lights[0].value[7], 2, 1e-4f);
    EXPECT_NEAR(lights[0].value[8], 5 + 3, 1e-4f);
    EXPECT_EQ(lights[0].value[10], 400.0f);
    // The directional light: x turned a quarter about z.
    EXPECT_EQ(lights[1].lightType, GR_LIGHT_DIRECTIONAL);
    EXPECT_NEAR(lights[1].value[6], 0, 1e-5f);
    EXPECT_NEAR(lights[1].value[7], -1, 1e-5f);
    EXPECT_NEAR(lights[1].value[8], 0, 1e-5f);
}

// Bolts as the device draws them: the lightning lives on the root slot, which holds the identity,
// so its ends are world points: link points where the pose placed them in the world, and the
// model's two anchors (effect colour slots 1 and 2) as they were given, wherever the model stands.
// A source at a link point the pose never placed never fires.
TEST_F(MdlEffectAnimTest, BoltsRunBetweenWorldPointsOnTheRootSlot) {
    // In front of the camera at the origin, which looks along +z.
    const Vector3 place = {5, -3, 400};
    const float first[4] = {-20, 60, 300, 1}, second[4] = {30, -70, 350, 1};
    struct Case {
        uint32_t flags;
        Vector3 start, end;   // in the world; NAN: the link point's world position
    };
    const float link = NAN;
    for (const Case& c : {Case{0, {link, link, link}, {link, link, link}},
                          Case{0x2, {-20, 60, 300}, {30, -70, 350}},
                          Case{0x1, {link, link, link}, {link, link, 350}}}) {
        SCOPED_TRACE(c.flags);
        MdwModel file = Triangle();
        file.skeleton.nodes[0].flags = 2 << 8;
        file.skeleton.linkPoints = {{1, {10, 0, -20}, 0, 0}, {2, {-10, 4, -40}, 0, 0}};
        // A third link point on a node that carries none: the pose never places it.
        MdwNode bare;
        bare.flags = 1;   // a sibling of the root
        file.skeleton.nodes.push_back(bare);
        file.skeleton.linkPoints.push_back({3, {0, 0, 0}, 1, 0});
        MdwLightning bolt;
        bolt.flags = c.flags;
        bolt.lifetime[0] = bolt.lifetime[1] = 5.0f;
        bolt.segments = 1;
        bolt.values[1] = 32.0f;   // texture length
        bolt.values[2] = 2.0f;    // half width
        bolt.sourceCount = 2;
        // Discs of radius 0: each bolt starts and ends exactly at its points.
        bolt.sources = {{0, 0.01f, {0, 0}, 1, 0}, {0, 0.01f, {0, 0}, 1, 2}};
        bolt.targets = {{0, 0.0f, {0, 0}, 0, 1}};
        file.geometry.lightnings.push_back(bolt);
        const std::string name = "bolt" + std::to_string(c.flags) + ".mdl";
        HModel model = Keep(ModelCreate(Loose(name.c_str(), file).c_str(), place, 0, nullptr));
        ASSERT_EQ(ModelIsReady(model), 1u);
        ModelSetEffectColor(model, 1, first);
        ModelSetEffectColor(model, 2, second);
        Update(model, 0.05f);
        TArray<HGrModel> out;
        ModelUpdate(model, 0.05f, &out, 0);
        const ModelInstance* m = Model(model);
        const Vector3 a = m->m_actionPoints[0].position, b = m->m_actionPoints[1].position;
        ASSERT_NEAR(a.x, place.x + 10, 1e-3f);   // the pose placed the link points in the world
        ASSERT_NEAR(b.x, place.x - 10, 1e-3f);
        std::vector<GrFakeDrawnItem> drawn;
        ASSERT_EQ(DrawAndRelease(out, &drawn), 1u);
        auto item = std::find_if(drawn.begin(), drawn.end(), [](const GrFakeDrawnItem& d) {
            return d.opcode == DDI_CMD_DRAW_DYNAMIC;
        });
        ASSERT_NE(item, drawn.end());
        // Bolts of four vertices {xyz, colour, uv}, start first and end last, carried into the
        // world by the lightning's one transform; every one from the placed source.
        ASSERT_EQ(item->fvf, 0x109u);
        ASSERT_GT(item->vertexCount, 0u);
        ASSERT_EQ(item->vertexCount % 4, 0u);
        ASSERT_EQ(item->vertices.size(), item->vertexCount * size_t(24));
        ASSERT_EQ(item->transforms.size(), 12u);
        auto world = [&](uint32_t vertex) {
            float v[3];
            std::memcpy(v, item->vertices.data() + 24 * size_t(vertex), sizeof v);
            const float* r = item->transforms.data();
            return Vector3{r[0] * v[0] + r[1] * v[1] + r[2] * v[2] + r[3],
                           r[4] * v[0] + r[5] * v[1] + r[6] * v[2] + r[7],
                           r[8] * v[0] + r[9] * v[1] + r[10] * v[2] + r[11]};
        };
        auto expect = [](const Vector3& got, const Vector3& want, const Vector3& at) {
            EXPECT_NEAR(got.x, std::isnan(want.x) ? at.x : want.x, 1e-3f);
            EXPECT_NEAR(got.y, std::isnan(want.y) ? at.y : want.y, 1e-3f);
            EXPECT_NEAR(got.z, std::isnan(want.z) ? at.z : want.z, 1e-3f);
        };
        for (uint32_t first = 0; first < item->vertexCount; first += 4) {
            expect(world(first), c.start, a);
            expect(world(first + 3), c.end, b);
        }
    }
}

// A streak emitter whose link point the pose never placed lays no trail: without the check its
// trail points sat at infinity and the drawn ribbon came out of them.
TEST_F(MdlEffectAnimTest, AStreakOnAnUnplacedLinkPointLaysNoTrail) {
    uint32_t placedDraws = 0;
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed);
        MdwModel file = ModelRealmEffectProp(u"post.tga");
        file.geometry.lightnings.clear();   // no bolts or particles beside the trail
        file.geometry.clouds.clear();
        MdwNode bare;
        bare.flags = 1;   // a sibling of the root that carries no link points
        file.skeleton.nodes.push_back(bare);
        file.skeleton.linkPoints.push_back(
            {3, {0, 0, 0}, uint32_t(file.skeleton.nodes.size() - 1), 0});
        MdwStreakEmitter& emitter = file.geometry.streakEmitters[0];
        emitter.startLink = placed ? 0 : uint32_t(file.skeleton.linkPoints.size() - 1);
        emitter.endLink = 1;
        emitter.lifeTime = 0.4f;
        emitter.period = 0.02f;
        const std::string name = placed ? "streak-placed.mdl" : "streak-unplaced.mdl";
        HModel model =
            Keep(ModelCreate(Loose(name.c_str(), file).c_str(), {0, 0, 300}, 0, nullptr));
        ASSERT_EQ(ModelIsReady(model), 1u);
        TArray<HGrModel> out;
        for (int frame = 0; frame < 6; ++frame) {
            for (HGrModel part : out)
                HandleRelease(part);
            out.SetCount(0);
            ModelUpdate(model, 0.05f, &out, 0);
        }
        std::vector<GrFakeDrawnItem> drawn;
        ASSERT_EQ(DrawAndRelease(out, &drawn), 1u);
        uint32_t draws = 0;
        for (const GrFakeDrawnItem& item : drawn) {
            if (item.opcode != DDI_CMD_DRAW_DYNAMIC || !item.vertexCount)
                continue;
            ++draws;
            const size_t stride = item.vertices.size() / item.vertexCount;
            for (uint32_t v = 0; v < item.vertexCount; ++v) {
                float at[3];
                std::memcpy(at, item.vertices.data() + stride * v, sizeof at);
                EXPECT_TRUE(std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2]))
                    << "vertex " << v;
            }
        }
        if (placed)
            placedDraws = draws;
        else
            EXPECT_EQ(draws + 1, placedDraws);   // all but the trail
    }
}

// A particle-only child that has played its sequence once lingers while its clouds hold
// particles, its geosets marked hidden, and rests undrawn once they are empty.
TEST_F(MdlEffectAnimTest, ParticleOnlyChildrenRestOnceTheirCloudsAreEmpty) {
    MdwModel holder = LitTriangle();
    holder.skeleton.linkPoints.push_back({5, {0, 0, -10}, 0, 0});
    holder.skeleton.nodes[0].flags = 1 << 8;
    HModel parent = Keep(ModelCreate(Loose("holder.mdl", holder).c_str(), {0, 0, 0}, 0, nullptr));
    HModel child = Keep(ModelCreate(Loose("fx.mdl", ModelRealmEffectProp(u"post.tga")).c_str(),
                                    {0, 0, 0}, 0, nullptr));
    ModelLink(parent, 5, child, MODEL_LINK_PARTICLE_ONLY);
    uint32_t drawn = 0;
    for (uint32_t frame = 0; frame < 12; ++frame)   // past the end of its one-second sequence
        drawn = Update(parent, 0.1f);
    EXPECT_EQ(drawn, 2u);
    EXPECT_GT(ModelGetCloudActivity(child, 0), 0.0f);
    EXPECT_TRUE(Model(child)->m_flags & MODEL_STATE_HIDE_GEOSETS);
    Model(child)->m_effects.clouds[0].enabled = 0;
    for (uint32_t frame = 0; frame < 20; ++frame)   // longer than any particle lives
        drawn = Update(parent, 0.1f);
    EXPECT_EQ(ModelGetCloudActivity(child, 0), 0.0f);
    EXPECT_EQ(drawn, 1u);
}

// Indices the reader cannot check against the skeleton or the renderer's objects are skipped:
// visibility actions past their arrays, bolts and streak emitters at link points that do not
// exist.
TEST_F(MdlEffectAnimTest, IndicesPastTheirArraysAreSkipped) {
    MdwModel file = ModelRealmEffectProp(u"post.tga");
    file.skeleton.visTracks.push_back({5, 0, {0, 100}});
    file.geometry.visLists.push_back({{1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}});
    file.geometry.lightnings[0].sources[0].linkPoint = 9;
    file.geometry.lightnings[0].targets[0].linkPoint = 9;
    file.geometry.streakEmitters[0].startLink = 9;
    file.geometry.streakEmitters[0].endLink = 9;
    HModel model = Keep(ModelCreate(Loose("bad.mdl", file).c_str(), {0, 0, 0}, 0, nullptr));
    ModelInstance* m = Model(model);
    const uint32_t submodels = Gr(m)->SubmodelCount();
    for (int32_t time : {0, 100, 0}) {
        m->m_mainPlay.time = time;
        IModelAnimateVisibility(m);
    }
    for (uint32_t i = 0; i < submodels; ++i)
        EXPECT_EQ(Gr(m)->Submodel(i).visible, 1u);
    EXPECT_EQ(m->m_effects.clouds[0].enabled, 1u);
    Update(model, 0.01f);
    Update(model, 0.01f);
    EXPECT_EQ(m->m_effects.streakStates[0].position.x, 0.0f);
}
