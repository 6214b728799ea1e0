// engine/frame/tests/FrameSoftTestSupport.h: frame tests drawn by the render cycle through the
// renderer core on the software device, headless at 1024 x 768 with one frame unit per pixel, and
// read back as pixels. Handles a test keeps in m_held go after the frames and before the device.
#pragma once
#include <vector>

#include "base/rtl/Handle.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "platform/d3d9/Soft9.h"
#include "platform/win32/Win32Window.h"

class FrameSoftTest : public FrameTest {
protected:
    static constexpr uint32_t kScreenW = 1024, kScreenH = 768;

    void SetUp() override {
        Win32WindowSetHeadless(true);
        Soft9Configure(Soft9DefaultConfig());
        Soft9LogEnable(false);
        GrTestResetPerf();
        GrTestResetTransforms();
        FrameTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, kScreenW);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, kScreenH);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_EQ(GrDeviceValidate(m_device), 1u);
        FrameCtx().m_device = m_device;
    }

    void TearDown() override {
        if (m_device)
            GrDeviceFlush(m_device);
        FrameTest::TearDown();   // the frames release their models
        for (HHandle handle : m_held)
            HandleRelease(handle);
        m_held.clear();
        if (m_device)
            HandleRelease(m_device);
        GrSceneTakeMessages();   // the quit the device's window posted as it closed
        Soft9Configure(Soft9DefaultConfig());
    }

    // Font 0 as the built-in font at its own cell height, so every glyph texel lands on one
    // pixel, and text style 0 in white over it.
    static void UseBuiltInFontAtCell() {
        HGrFont font = GrFontCreateDefault();
        ASSERT_TRUE(font);
        const uint32_t cell = GrFontGetMetrics(font).y;
        HandleRelease(font);
        const uint32_t extents[2] = {cell, cell};
        FrameFontRegister(0, 0, 0, 0, extents, 0, nullptr, nullptr);
        FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, nullptr);
    }

    // Renders as the event context drives it (the window's size, then a tick and a render per
    // frame). The listener (a PROC_A frame) clears the screen before the frames draw, as the
    // world view would, and captures the top-left corner as each render ends.
    std::vector<uint32_t> Render(FrameId listener, Coord2u capture, uint32_t clear,
                                 uint32_t frames = 1) {
        std::vector<uint32_t> pixels(capture.x * capture.y, 0xDEADDEAD);
        FrameMsgRegister(listener, FRAME_MSG_RENDER_UPDATE);
        FrameMsgRegister(listener, FRAME_MSG_RENDER_END);
        On(PROC_A, FRAME_MSG_RENDER_UPDATE, [this, clear](const FrameMsgHdr*, void*, void*) {
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, clear);
            return 0u;
        });
        On(PROC_A, FRAME_MSG_RENDER_END, [&](const FrameMsgHdr*, void*, void*) {
            GrDeviceFlush(m_device);
            EXPECT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, capture, pixels.data()),
                      1u);
            return 0u;
        });
        EvtHandlerHdr hdr = {};
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);
        for (uint32_t frame = 0; frame < frames; ++frame) {
            const uint32_t milliseconds = 16;
            hdr.bytes = sizeof(milliseconds);
            hdr.param = nullptr;
            FrameOnTick(&hdr, &milliseconds);
            uint32_t result[2] = {};
            hdr.bytes = 0;
            hdr.param = result;
            FrameOnRender(&hdr, nullptr);
        }
        return pixels;
    }

    HGrDevice m_device = nullptr;
    std::vector<HHandle> m_held;
};
