// engine/gr/tests/e2e/support/GrScene.h: the scenes of the renderer's end-to-end tests, drawn by
// the real back end on the software device: the device, block textures, quads and their models,
// and a fixture that releases them. Test code only; the test's own thread.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/Img.h"
#include "platform/win32/Win32Window.h"

// The camera sits at the origin looking along +z.
// A device of the real back end on the software device, headless, with fresh counters and
// transforms, validated in windowed mode at size, and the camera's projection set (a vertical
// field of view of 1.5); null when it cannot be made.
HGrDevice GrSceneOpenDevice(Coord2u size);
// Empties the thread's message queue. The back end's last window posts the thread the quit that
// ends the program's loop as it closes: a test that released its device takes it here, or the
// next event loop on the thread would end at its first step.
inline void GrSceneTakeMessages() {
    Win32Message message;
    while (Win32PeekMessage(&message, true)) {
    }
}
// A 4 x 4 ARGB texture of one level made of 2 x 2 blocks: blocks[by * 2 + bx].
HGrTexture GrSceneBlockTexture(const uint32_t blocks[4]);
// A quad over rect at depth z, facing the camera, its normal towards it, v = 0 at the top; with a
// vertex colour when diffuse is non-zero.
HGrGeoset GrSceneQuad(const RectF& rect, float z, uint32_t diffuse);
// A model of one geometry and material in the current view, placed by the identity.
HGrModel GrSceneModel(HGrGeoset geoset, HGrMaterial material);

// A test on a device of GrSceneOpenDevice. Handles given to Keep are released after the drawing
// queued on the device, newest first, and before the device.
class CGrSceneTest : public testing::Test {
protected:
    explicit CGrSceneTest(Coord2u size) : m_size(size) {}

    void SetUp() override {
        m_device = GrSceneOpenDevice(m_size);
        ASSERT_TRUE(m_device);
    }
    void TearDown() override;

    // Clears to the colour, draws the models and reads the frame back: m_size pixels, ARGB, row
    // by row from the top.
    std::vector<uint32_t> DrawFrame(uint32_t clear, uint32_t count, const HGrModel* models);

    HHandle Keep(HHandle handle) {
        EXPECT_TRUE(handle);
        m_handles.push_back(handle);
        return handle;
    }

    Coord2u m_size;
    HGrDevice m_device = nullptr;
    std::vector<HHandle> m_handles;
};
