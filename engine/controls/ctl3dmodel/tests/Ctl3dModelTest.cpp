// The 3D model view on the recording back end: what one draw sends to the device and in which
// order, the light and the model replaced, and the renderer's state left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "base/testing/Testing.h"
#include "engine/controls/ctl3dmodel/Ctl3dModel.h"
#include "engine/controls/ctl3dmodel/tests/Ctl3dModelFixture.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/model/MdlModel.h"
#include "engine/model/Model.h"
#include "tools/model/ModelWriter.h"

namespace {

// One lit triangle standing upright (negative z is up) in front of the camera.
MdwModel Ctl3dModelTriangle(float height) {
    MdwModel m;
    MdwLayeredMtl mtl;
    mtl.flags = 0x2;   // lit
    mtl.layers.push_back(MdwLayer{});
    m.geometry.layeredMtls.push_back(mtl);
    m.textureNames = {u"skin.tex"};
    MdwGeoset geoset;
    geoset.positions = {-10, 0, 0, 10, 0, 0, 0, 0, -height};
    geoset.indices[0] = {0, 1, 2};
    m.geometry.geosets.push_back(geoset);
    m.skeleton.cylinders.push_back({0, 25, 100, 0.0f});
    return m;
}

class Ctl3dModelTest : public TCtl3dModelTest<FrameDrawTest> {
protected:
    void SetUp() override {
        TCtl3dModelTest::SetUp();
        m_view = Window(FRAME_ID_ROOT, Ctl3dModelProc, {100, 100}, {256, 256}, FRAME_STYLE_CLIP, 7);
        const Vector3 eye = {0, -100, -40};
        Ctl3dModelSetEye(m_view, &eye);
        const Vector3 target = {0, 0, -40};
        FrameMsgSend(m_view, CTL3DMODEL_MSG_SET_TARGET, const_cast<Vector3*>(&target), nullptr);
        FrameLayoutUpdate();
    }
    std::u16string File(const char* name, float height) {
        m_dir.Write(name, MdwWriteExpanded(Ctl3dModelTriangle(height)));
        return m_dir.Path(name);
    }
    void Light(uint8_t red, float intensity, float intensity2 = 0) {
        const Vector3 side = {1, 0, 0};
        const uint8_t color[3] = {red, 0, 0}, color2[3] = {0, 0, 255};
        Ctl3dModelSetLight(m_view, &side, color, intensity, color2, intensity2);
    }
    // Message 49 as the render cache sends it, the device's queue flushed after it.
    std::vector<GrFakeDdiCall> Draw(float elapsed = 0.1f) {
        GrFakeDdiTakeCalls();
        FrameCacheDrawParams params = {elapsed, {0, 0, 1, 1}};
        FrameSend(FrameGet(m_view), FRAME_MSG_CACHE_VIEWPORT, &params, nullptr);
        GrDeviceFlush(m_device);
        return GrFakeDdiTakeCalls();
    }
    // The opcodes of every call, in order, without the batches' sub-records.
    static std::vector<uint32_t> Opcodes(const std::vector<GrFakeDdiCall>& calls) {
        std::vector<uint32_t> opcodes;
        for (const GrFakeDdiCall& call : calls)
            for (uint32_t op : GrFakeOpcodes(call.bytes))
                opcodes.push_back(op);
        return opcodes;
    }
};

TEST_F(Ctl3dModelTest, ADrawClearsDepthLightsWithoutFogAndRestoresTheRenderersState) {
    Light(200, 1.0f);
    Ctl3dModelSetModel(m_view, File("a.mdl", 60).c_str());
    GrFakeDdiTakeDrawn();
    GrDeviceSetFog(m_device, 0x808080, 10, 500);
    GrDeviceSetHazeRange(m_device, 20, 400);
    GrDeviceFlush(m_device);
    const GrMatrix projection = *GrTransformGet(GR_TRANSFORM_PROJECTION);
    const GrMatrix view = *GrTransformGet(GR_TRANSFORM_VIEW);

    const std::vector<GrFakeDdiCall> calls = Draw();
    // Textures, the depth-only clear, fog and haze off, the batch with its light, then the fog
    // state as it was.
    const std::vector<uint32_t> want = {DDI_CMD_TEXTURES_USED, DDI_CMD_CLEAR,      DDI_CMD_FOG,
                                        DDI_CMD_HAZE,          DDI_CMD_DRAW_BATCH, DDI_CMD_FOG,
                                        DDI_CMD_HAZE};
    EXPECT_EQ(Opcodes(calls), want);

    const std::vector<GrFakeDrawnItem> drawn = GrFakeDdiTakeDrawn();
    ASSERT_EQ(drawn.size(), 1u);

    EXPECT_EQ(memcmp(GrTransformGet(GR_TRANSFORM_PROJECTION), &projection, sizeof(GrMatrix)), 0);
    EXPECT_EQ(memcmp(GrTransformGet(GR_TRANSFORM_VIEW), &view, sizeof(GrMatrix)), 0);
}

// Both intensities 0 leave no light; each new light releases the one before and its zone, and
// only the newest lights the model.
TEST_F(Ctl3dModelTest, ANewLightReleasesTheOldAndNoneIsLeftForZeroIntensities) {
    Ctl3dModelSetModel(m_view, File("a.mdl", 60).c_str());
    const uint32_t handles = HandleGetAllocCount();
    Light(200, 1.0f);
    EXPECT_EQ(HandleGetAllocCount(), handles + 2);   // the light and its zone
    Light(100, 0.5f, 0.5f);
    EXPECT_EQ(HandleGetAllocCount(), handles + 2);
    Light(100, 0.0f, 0.0f);
    EXPECT_EQ(HandleGetAllocCount(), handles);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Draw(), "m_light");
}

// The replaced model is released; the new one's first renderer model has the identity world
// transform, and the next draw shows only it.
TEST_F(Ctl3dModelTest, AModelReplacedAfterADrawIsReleasedAndOnlyTheNewOneIsDrawn) {
    Light(200, 1.0f);
    Ctl3dModelSetModel(m_view, File("a.mdl", 60).c_str());
    Draw();
    const uint32_t handles = HandleGetAllocCount();
    GrTransformTranslate(GR_TRANSFORM_WORLD, {5, 5, 5});
    Ctl3dModelSetModel(m_view, File("b.mdl", 120).c_str());
    EXPECT_EQ(HandleGetAllocCount(), handles);
    const GrMatrix* world = GrTransformGet(GR_TRANSFORM_WORLD);
    EXPECT_EQ(world->m[0][3], 0.0f);
    EXPECT_EQ(world->m[0][0], 1.0f);

    GrFakeDdiTakeDrawn();
    Draw();
    const std::vector<GrFakeDrawnItem> drawn = GrFakeDdiTakeDrawn();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_GE(drawn[0].transforms.size(), 12u);
    EXPECT_EQ(drawn[0].transforms[3], 0.0f);   // identity: no translation
    EXPECT_EQ(drawn[0].transforms[0], 1.0f);
}

// Message 72 does nothing; messages 51 and 52 leave the frame as the frame system has it.
TEST_F(Ctl3dModelTest, TheReservedMessageAndTheEmptyLayoutChangeNothing) {
    Light(200, 1.0f);
    Ctl3dModelSetModel(m_view, File("a.mdl", 60).c_str());
    const std::vector<uint32_t> before = Opcodes(Draw());
    EXPECT_EQ(FrameMsgSend(m_view, CTL3DMODEL_MSG_RESERVED, nullptr, nullptr), 0u);
    EXPECT_EQ(Opcodes(Draw()), before);

    Vector2 size = {12, 34};
    FrameMsgIdealSize query = {100, 100, &size};
    FrameSend(FrameGet(m_view), FRAME_MSG_IDEAL_SIZE, &query, nullptr);
    EXPECT_EQ(size.x, 12.0f);
    EXPECT_EQ(size.y, 34.0f);
    const RectF rect = FrameGetFrameRect(m_view);
    FrameMsgLayout layout = {256, 256, {0, 0, 256, 256}, {0, 0, 256, 256}};
    FrameSend(FrameGet(m_view), FRAME_MSG_LAYOUT, &layout, nullptr);
    ExpectRectF(FrameGetFrameRect(m_view), rect);
}

}   // namespace
