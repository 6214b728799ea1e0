// Overlays on the default map's flat ground, on the renderer's recording back end.
#include <gtest/gtest.h>

#include <cmath>

#include "base/rtl/Handle.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/MapOverlay.h"
#include "engine/map/path/Path.h"
#include "engine/map/sight/Sight.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "engine/map/tests/MapTestSupport.h"
#include "engine/map/tests/MapTesting.h"

namespace {

// Opens the default map on a fake device and checks overlays through the models they hand to a
// collection. A test creates an overlay, places it, and calls Collect, which moves the overlay
// clock on and returns what would be drawn; the overlay's own fields then show how it was built.
// Created overlays go into m_overlays, which TearDown releases, so a test that releases one itself
// must also clear that list.
class MapOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = MapTestFakeDevice();
        ASSERT_TRUE(m_device);
        TrnTestTables();
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, -20000}, {0, 0, 0}, {0, 1, 0});
        ASSERT_TRUE(MapOpen(u"(null)", 0, nullptr, 0));
        map = MapGetCurrent();
        // The ground streams in round the camera.
        Vector3 direction;
        for (int frame = 0; frame < 300; ++frame)
            MapUpdate(0.016f, {0, -1000, -500}, {0, 0, 0}, {0, 0, -1}, &direction);
        // A time step of 0 leaves the clock where it is, so a test's own steps add up from zero.
        Collect(0);   // the camera's move is taken
        const uint32_t white = 0xFFFFFFFF;
        m_texture = GrTextureCreateSolid(&white);
    }
    // Overlays go before the texture they were created with, and the device goes last because the
    // map and the texture were made on it. A test must leave a map open for MapClose here.
    void TearDown() override {
        for (HMapOverlay overlay : m_overlays)
            HandleRelease(overlay);
        HandleRelease(m_texture);
        MapClose();
        PathSetQueries(nullptr);
        SightSetQueries(nullptr);
        HandleRelease(m_device);
        GrFakeDdiRemove();
    }

    // Makes a disc of one layer. The flags go by address because creation takes an array with one
    // entry per layer.
    HMapOverlay Circle(float radius, uint32_t flags = 0) {
        m_overlays.push_back(MapOverlayCreateCircle(radius, 1, &m_texture, &flags));
        return m_overlays.back();
    }
    // With this rotation the shape's sides stay parallel to the world axes: a 100 x 50 rectangle
    // placed at (300, -200) has its centre at (350, -175).
    static void Place(HMapOverlay overlay, float x, float y, uint32_t plane = 0) {
        const float rotation[2] = {0, 1};
        MapOverlaySetPosition(overlay, {x, y, plane, 0}, rotation);
    }
    TArray<HHandle> Collect(float seconds) {
        TArray<HHandle> models;
        MapOverlaysCollect(map, seconds, &models);
        return models;
    }
    // The colour is packed with alpha in the top byte, followed by the first three colour bytes in
    // order.
    static uint32_t ModelColor(HHandle model) {
        return IGrModelFromHandle(model)->Submodel(0).color;
    }

    HGrDevice m_device = nullptr;
    HHandle m_texture = nullptr;
    std::vector<HMapOverlay> m_overlays;
    Map* map = nullptr;
};

// A side below one unit, or a radius, would make the texture scale huge (infinite at zero).
TEST_F(MapOverlayTest, SmallShapesAreWidenedToOneUnit) {
    // The radius 0.3 becomes 1, so the bounds run from -1 to 1 and the texture scale is 1 / 2 =
    // 0.5.
    const MapOverlay* disc = MapOverlayFromHandle(Circle(0.3f));
    EXPECT_EQ(disc->radius, 1.0f);
    EXPECT_EQ(disc->rect.x0, -1.0f);
    EXPECT_EQ(disc->rect.y1, 1.0f);
    EXPECT_EQ(disc->scaleU, 0.5f);
    EXPECT_TRUE(disc->flags & MAP_OVERLAY_DISC);

    const uint32_t flags = 0;
    m_overlays.push_back(MapOverlayCreateRect({0, 0, 0.5f, 4}, 1, &m_texture, &flags));
    MapOverlay* rect = MapOverlayFromHandle(m_overlays.back());
    // The short side grows from its low corner: x1 moves from 0.5 to 1 while x0 stays. The radius
    // is half the diagonal of the widened 1 x 4 rectangle, and scaleV is -1 / 4, negative because
    // v runs down a rectangle.
    EXPECT_EQ(rect->rect.x0, 0.0f);
    EXPECT_EQ(rect->rect.x1, 1.0f);
    EXPECT_EQ(rect->rect.y1, 4.0f);
    EXPECT_FLOAT_EQ(rect->radius, std::sqrt(17.0f) / 2);
    EXPECT_EQ(rect->scaleU, 1.0f);
    EXPECT_EQ(rect->scaleV, -0.25f);
    EXPECT_FALSE(rect->flags & MAP_OVERLAY_DISC);

    // The later changes of form keep to the same bounds.
    MapOverlaySetRect(m_overlays.back(), {2, 2, 2, 2.5f});
    // Sides of 0 and 0.5 both become 1, so x1 and y1 end at 2 + 1 = 3.
    EXPECT_EQ(rect->rect.x1, 3.0f);
    EXPECT_EQ(rect->rect.y1, 3.0f);
    // A radius turns the rectangle's scale into a disc's: 1 / (2 * 1) = 0.5, now positive.
    MapOverlaySetRadius(m_overlays.back(), 0);
    EXPECT_EQ(rect->radius, 1.0f);
    EXPECT_EQ(rect->scaleV, 0.5f);
    EXPECT_TRUE(std::isfinite(rect->scaleU));

    // Creation refuses a rectangle of zero width outright, whereas MapOverlaySetRect above widens
    // one.
    EXPECT_DEATH(MapOverlayCreateRect({1, 1, 1, 2}, 1, &m_texture, &flags),
                 "!MathRectIsEmpty\\(rect\\)");
}

// Follows one pulsing overlay from creation to release, with the clock at 0, 0.5 and 1.5 seconds.
TEST_F(MapOverlayTest, APlacedOverlayLiesOnTheGroundAndPulses) {
    HMapOverlay overlay = Circle(200, MAP_OVERLAY_LAYER_PULSE);
    EXPECT_EQ(Collect(0).Count(), 0u);   // not placed: no patch
    const uint8_t color[4] = {10, 20, 30, 200};
    MapOverlaySetColor(overlay, color);
    Place(overlay, 100, -100);
    // Depth 0.5 at half a cycle a second: half the alpha at t = 0.5, all of it at t = 1.5.
    TArray<HHandle> models = Collect(0.5f);
    ASSERT_EQ(models.Count(), 1u);
    // Alpha 200 is halved to 100, or 0x64; the bytes 10, 20 and 30 stay as 0A, 14 and 1E, so the
    // pulse touches alpha alone.
    EXPECT_EQ(ModelColor(models[0]), 0x640A141Eu);
    models = Collect(1.0f);
    ASSERT_EQ(models.Count(), 1u);
    EXPECT_EQ(ModelColor(models[0]), 0xC80A141Eu);
    // The patch follows the ground half a unit up.
    HHandle geoset = MapOverlayFromHandle(overlay)->geoset;
    ASSERT_TRUE(geoset);
    EXPECT_GT(GrGeosetGetVertexCount(geoset), 0u);
    // Left alone it keeps its model; with the last overlay gone the clock starts again.
    EXPECT_EQ(Collect(0).Count(), 1u);
    // The steps so far are 0, 0.5, 1.0 and 0 seconds.
    EXPECT_DOUBLE_EQ(map->overlays.time, 1.5);
    HandleRelease(overlay);
    // The handle is already released; left in the list it would be released again by TearDown.
    m_overlays.clear();
    // A full second passes, yet the clock reads 0 because an empty overlay list resets it.
    Collect(1.0f);
    EXPECT_EQ(map->overlays.time, 0.0);
}

TEST_F(MapOverlayTest, HiddenOrClearOverlaysNeitherRebuildNorDrawButKeepTheirModel) {
    HMapOverlay overlay = Circle(100);
    const MapOverlay* object = MapOverlayFromHandle(overlay);
    Place(overlay, 0, 0);
    ASSERT_EQ(Collect(0).Count(), 1u);
    // The first pass hides the overlay, the second sets its alpha to 0; both must behave alike.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        // Read again in each pass, since showing the overlay after a move rebuilds its patch and
        // may give it another model.
        const HHandle model = object->model;
        if (way == 0)
            MapOverlayHide(overlay);
        else
            MapOverlaySetAlpha(overlay, 0);
        // A move and a refresh of all overlays are both pending now, and neither may cause a
        // rebuild while nothing is drawn.
        Place(overlay, 500, 500);
        map->overlays.refreshAll = 1;
        EXPECT_EQ(Collect(0).Count(), 0u);
        EXPECT_EQ(object->model, model);
        EXPECT_TRUE(object->flags & MAP_OVERLAY_REBUILD);   // waits for its turn
        if (way == 0)
            MapOverlayShow(overlay);
        else
            MapOverlaySetAlpha(overlay, 255);
        ASSERT_EQ(Collect(0).Count(), 1u);
        EXPECT_FALSE(object->flags & MAP_OVERLAY_REBUILD);
        // Back at the start and collected, so the next pass begins with no rebuild pending.
        Place(overlay, 0, 0);
        Collect(0);
    }
}

TEST_F(MapOverlayTest, OnAPropPlaneWithoutAModelTheOldPatchStays) {
    HMapOverlay overlay = Circle(100);
    Place(overlay, 0, 0);
    ASSERT_EQ(Collect(0).Count(), 1u);
    const HHandle model = MapOverlayFromHandle(overlay)->model;
    // Plane 7 now belongs to layer 0 of prop 3, which has no model to lay a patch on.
    PathDoubleSetPropPlane(3, 0, 7);
    Place(overlay, 0, 0, 7);
    ASSERT_EQ(Collect(0).Count(), 1u);
    EXPECT_EQ(MapOverlayFromHandle(overlay)->model, model);
}

TEST_F(MapOverlayTest, LayerParametersAreValidated) {
    const uint32_t flags[2] = {MAP_OVERLAY_LAYER_PULSE, MAP_OVERLAY_LAYER_PULSE};
    const HHandle textures[2] = {m_texture, m_texture};
    m_overlays.push_back(MapOverlayCreateCircle(50, 2, textures, flags));
    HMapOverlay overlay = m_overlays.back();
    // Both pulsing layers get the same rate in one call, so the batch is accepted as a whole.
    const MapOverlayLayerParam both[] = {{0, MAP_OVERLAY_PULSE_RATE, 2},
                                         {1, MAP_OVERLAY_PULSE_RATE, 2}};
    MapOverlaySetLayerParams(overlay, 2, both);
    EXPECT_EQ(MapOverlayFromHandle(overlay)->layers[1].params[MAP_OVERLAY_PULSE_RATE], 2.0f);
    // A pulsing layer may not have a pulse depth of 0.
    const MapOverlayLayerParam flat[] = {{0, MAP_OVERLAY_PULSE_DEPTH, 0}};
    EXPECT_DEATH(MapOverlaySetLayerParams(overlay, 1, flat), "validated");
    // Changing the phase of one pulsing layer while the other keeps its own is refused.
    const MapOverlayLayerParam apart[] = {{1, MAP_OVERLAY_PULSE_PHASE, 0.5f}};
    EXPECT_DEATH(MapOverlaySetLayerParams(overlay, 1, apart), "validated");
    // With two layers the valid indices are 0 and 1. The death checks run in a child process, so
    // the overlay here keeps its accepted parameters for the last call.
    const MapOverlayLayerParam beyond[] = {{2, 0, 1}};
    EXPECT_DEATH(MapOverlaySetLayerParams(overlay, 1, beyond),
                 "ptr->layerIndex < m_layerArray.Count\\(\\)");
    // A layer that does not breathe may keep any scale depth.
    const MapOverlayLayerParam still[] = {{0, MAP_OVERLAY_SCALE_DEPTH, 0}};
    MapOverlaySetLayerParams(overlay, 1, still);
}

// The agents' handles may outlive the map: the overlays lose their patch, not their life.
TEST_F(MapOverlayTest, OverlaysOutliveTheirMap) {
    HMapOverlay overlay = Circle(100);
    Place(overlay, 0, 0);
    ASSERT_EQ(Collect(0).Count(), 1u);
    MapClose();
    const MapOverlay* object = MapOverlayFromHandle(overlay);
    // Closing the map drops the model and takes the overlay out of the map's list.
    EXPECT_EQ(object->model, nullptr);
    EXPECT_FALSE(object->link.IsLinked());
    // Colour and texture can still be set with no map open.
    const uint8_t color[4] = {1, 2, 3, 4};
    MapOverlaySetColor(overlay, color);
    MapOverlaySetLayerTexture(overlay, 0, m_texture);
    HandleRelease(overlay);
    m_overlays.clear();
    // TearDown closes a map, and the old pointer went with the closed one.
    ASSERT_TRUE(MapOpen(u"(null)", 0, nullptr, 0));
    map = MapGetCurrent();
}

// The texture matrix takes a camera-space point to the texture: 0..1 across the disc or the
// rectangle, centred on it (v runs down a rectangle, up a disc).
TEST_F(MapOverlayTest, TheTextureSpansTheShape) {
    const uint32_t flags = 0;
    m_overlays.push_back(MapOverlayCreateRect({0, 0, 100, 50}, 1, &m_texture, &flags));
    // The rectangle is already m_overlays[0]. Circle in the first entry appends the disc as
    // m_overlays[1], and braces evaluate in order, so that entry must stay ahead of those that use
    // index 1. Examples: the disc's u at x = 500 is (500 - 300 + 200) / 400 = 1, and the
    // rectangle's top edge y = -150 gives v = 0.
    const struct {
        HMapOverlay overlay;
        Vector2 world;
        Vector2 uv;
    } cases[] = {
        {Circle(200), {300, -200}, {0.5f, 0.5f}}, {m_overlays[0], {350, -175}, {0.5f, 0.5f}},
        {m_overlays[1], {500, -200}, {1, 0.5f}},  {m_overlays[1], {300, 0}, {0.5f, 1}},
        {m_overlays[0], {400, -175}, {1, 0.5f}},  {m_overlays[0], {350, -150}, {0.5f, 0}},
    };
    for (HMapOverlay overlay : m_overlays)
        Place(overlay, 300, -200);
    TArray<HHandle> models = Collect(0);
    ASSERT_EQ(models.Count(), 2u);
    // The texture matrices start from camera space, so the check needs the same view that was set
    // when the models were collected.
    const GrMatrix* view = GrTransformGet(GR_TRANSFORM_VIEW);
    for (const auto& c : cases) {
        const GrMatrix& t =
            IGrModelFromHandle(MapOverlayFromHandle(c.overlay)->model)->m_textureB[0];
        const float w[3] = {c.world.x, c.world.y, 0};
        // World to camera by the view, then camera to texture by the layer's matrix; the fourth
        // column of both holds the translation.
        float camera[3], uv[2];
        for (int i = 0; i < 3; ++i)
            camera[i] =
                view->m[i][0] * w[0] + view->m[i][1] * w[1] + view->m[i][2] * w[2] + view->m[i][3];
        for (int i = 0; i < 2; ++i)
            uv[i] =
                t.m[i][0] * camera[0] + t.m[i][1] * camera[1] + t.m[i][2] * camera[2] + t.m[i][3];
        EXPECT_NEAR(uv[0], c.uv.x, 1e-4) << c.world.x << ", " << c.world.y;
        EXPECT_NEAR(uv[1], c.uv.y, 1e-4) << c.world.x << ", " << c.world.y;
    }
}

}   // namespace
