// FrameInitialize inside a live event context: the frame loop runs on the context's own tick,
// render and window-size events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/event/tests/EventFixture.h"
#include "engine/frame/Frame.h"
#include "engine/gr/tests/support/GrFakeDdi.h"

using testing::ElementsAre;

namespace {
class FrameInitTest : public EventContextTest {
public:
    static inline HGrDevice s_device = nullptr;
    static inline std::vector<std::string> s_heard;

    void SetUp() override {
        EventContextTest::SetUp();
        GrFakeDdiInstall();
        s_heard.clear();
        s_onCreate = [] {
            s_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
            ASSERT_TRUE(s_device);
            FrameInitialize(s_device);
            FrameId listener = FrameCreate(FRAME_ID_ROOT, 0, 0, Listener, nullptr, nullptr);
            for (uint32_t msg : {FRAME_MSG_RENDER_BEGIN, FRAME_MSG_TICK, FRAME_MSG_RENDER_UPDATE,
                                 FRAME_MSG_RENDER_END, FRAME_MSG_SCREEN_SIZE})
                FrameMsgRegister(listener, msg);
        };
    }

    void TearDown() override {
        EventContextTest::TearDown();   // the context's end takes the frame tree down
        if (s_device)
            HandleRelease(s_device);
        s_device = nullptr;
        GrFakeDdiRemove();
    }

    static uint32_t Listener(const FrameMsgHdr* hdr, void* payload, void* out) {
        std::string line = std::to_string(hdr->msgId);
        if (hdr->msgId == FRAME_MSG_RENDER_END) {
            Vector2 screen = FrameGetScreenSize();
            line += " " + std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y));
        }
        if (hdr->msgId >= FRAME_MSG_RENDER_BEGIN)
            s_heard.push_back(line);
        return FrameDefProc(hdr, payload, out);
    }
};
}   // namespace

TEST_F(FrameInitTest, TheContextsEventsDriveTheFrameLoopOnceTheWindowHasASize) {
    Create();
    Step();                                           // the creation
    EXPECT_EQ(EventGrGetDevice() != nullptr, true);   // the event layer holds the device
    s_heard.clear();
    Step();
    // No window yet: ticks and render-begin only, nothing drawn.
    EXPECT_THAT(s_heard, ElementsAre("61", "60"));
    s_heard.clear();

    const uint32_t size[2] = {800, 600};
    ASSERT_TRUE(EventTestQueue(EventTestGetContext(), EVENT_WINDOW_RESIZED, size, sizeof(size)));
    Step();
    // A small screen: a tenth smaller pixels, 800 / 0.9 by 600 / 0.9 units.
    EXPECT_THAT(s_heard, ElementsAre("61", "69", "60", "67", "68 888x666"));
}
