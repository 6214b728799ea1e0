// The end-to-end tests' scenes.
#include "engine/gr/tests/e2e/support/GrScene.h"

#include <cstring>

#include "engine/gr/GrFvf.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "platform/d3d9/Soft9.h"
#include "platform/win32/Win32Window.h"

// The first two entries of blocks are the upper pair, the last two the lower pair; texel (2, 3)
// takes 3 / 2 * 2 + 2 / 2 = block 3.
HGrTexture GrSceneBlockTexture(const uint32_t blocks[4]) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 1, nullptr);
    auto* texels = reinterpret_cast<uint32_t*>(bits[0]);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            texels[y * 4 + x] = blocks[y / 2 * 2 + x / 2];
    HGrTexture texture =
        GrTextureCreate({bits, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS});
    GrImageFree(bits);
    return texture;
}

// A diffuse of zero means no vertex colour at all, so a vertex colour of zero cannot be asked for.
HGrGeoset GrSceneQuad(const RectF& rect, float z, uint32_t diffuse) {
    struct Corner {
        float x, y, u, v;
    };
    // Wound clockwise on screen, the front face.
    const Corner corners[4] = {{rect.x0, rect.y0, 0, 1},
                               {rect.x0, rect.y1, 0, 0},
                               {rect.x1, rect.y1, 1, 0},
                               {rect.x1, rect.y0, 1, 1}};
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
    if (diffuse)
        fvf |= GR_FVF_DIFFUSE;
    std::vector<uint32_t> words;
    // Copies the float's bits unchanged, so that floats and the packed colour can share one array
    // of 32-bit words.
    auto put = [&words](float f) {
        uint32_t w;
        memcpy(&w, &f, 4);
        words.push_back(w);
    };
    for (const Corner& c : corners) {
        put(c.x), put(c.y), put(z);
        put(0), put(0), put(-1);
        if (diffuse)
            words.push_back(diffuse);
        put(c.u), put(c.v);
    }
    // Two triangles share the diagonal from corner 0 to corner 2 and keep the same winding;
    // reversing one would turn it away from the camera.
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return GrGeosetCreate(4, fvf, words.data(), 6, indices, 0);
}

// Leaves the current world transform at the identity, which matters to a test that had set its own
// before the call.
HGrModel GrSceneModel(HGrGeoset geoset, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetViewState(model);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);   // world slots start as zero
    return model;
}

HGrDevice GrSceneOpenDevice(Coord2u size) {
    Win32WindowSetHeadless(true);
    Soft9Configure(Soft9DefaultConfig());
    Soft9LogEnable(false);
    GrTestResetPerf();
    GrTestResetTransforms();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (!device)
        return nullptr;
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, size.x);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, size.y);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    // Mode and size are set before this check, since validation is what puts them to the test.
    if (GrDeviceValidate(device) != 1) {
        HandleRelease(device);
        return nullptr;
    }
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
    return device;
}

// The flush runs the queued drawing before the capture reads it, and the frame is ended only after
// the capture.
std::vector<uint32_t> CGrSceneTest::DrawFrame(uint32_t clear, uint32_t count,
                                              const HGrModel* models) {
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, clear);
    GrDeviceRenderModels(m_device, count, models, 0);
    GrDeviceFlush(m_device);
    // The filler is neither zero nor a plain clear colour, so pixels the capture leaves untouched
    // stand out. A failed capture is reported, yet the vector still comes back at full size.
    std::vector<uint32_t> pixels(size_t(m_size.x) * m_size.y, 0xDEADDEAD);
    EXPECT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB_8888, m_size, pixels.data()), 1u);
    GrDeviceEndFrame(m_device);
    return pixels;
}

// Queued drawing may still use the kept handles, so it is flushed before they go.
void CGrSceneTest::TearDown() {
    if (m_device)
        GrDeviceFlush(m_device);
    for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
        HandleRelease(*it);
    if (m_device)
        HandleRelease(m_device);
    // Must follow the device's release, because closing its window is what posts the quit message.
    GrSceneTakeMessages();
    Soft9Configure(Soft9DefaultConfig());
}
