// Input from the device window to controls: messages delivered to the software device's window as
// the window stand-in's display layer delivers them are pumped by the main context's step,
// translated into engine events and routed by the frame system to the button under the cursor,
// which tells its panel of the click, and to the focused frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Handle.h"
#include "engine/controls/CtlBtn.h"
#include "engine/event/tests/EventFixture.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrDevice.h"
#include "platform/d3d9/Soft9.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Msg.h"
#include "platform/win32/Win32Window.h"

using testing::ElementsAre;

namespace {
constexpr int32_t kWindowW = 640, kWindowH = 480;
constexpr uintptr_t kLeftButton = 0x1;   // the held-button bit of mouse messages' wParam

class CtlInputEndToEndTest : public EventContextTest {
public:
    static inline HGrDevice s_device = nullptr;
    static inline FrameId s_panel = 0, s_pad = 0, s_edit = 0;
    static inline std::vector<std::string> s_heard;
    static inline bool s_sized = false;

    // Closing the last device window posts the thread's quit; one left by an earlier test would
    // end this test's context at its first step.
    static void DropThreadMessages() {
        Win32Message message;
        while (Win32PeekMessage(&message, true)) {
        }
    }

    void SetUp() override {
        DropThreadMessages();
        EventContextTest::SetUp();
        Win32WindowSetHeadless(true);
        Soft9Configure(Soft9DefaultConfig());
        Soft9LogEnable(false);
        s_heard.clear();
        s_sized = false;
        s_onCreate = [] {
            s_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
            ASSERT_TRUE(s_device);
            GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, kWindowW);
            GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, kWindowH);
            GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
            ASSERT_EQ(GrDeviceValidate(s_device), 1u);
            FrameInitialize(s_device);
            s_panel = FrameCreate(FRAME_ID_ROOT, 0, 0, Recorder, nullptr, nullptr);
            s_pad = FrameCreate(s_panel, 0, 0, ButtonRecorder, nullptr, nullptr);
            s_edit = FrameCreate(FRAME_ID_ROOT, 0, 0, Recorder, nullptr, nullptr);
            FrameMsgRegister(s_panel, FRAME_MSG_SCREEN_SIZE);
            FrameKeySetFocus(s_edit);
        };
    }

    void TearDown() override {
        EventContextTest::TearDown();   // the context's end takes the frame tree down
        if (s_device)
            HandleRelease(s_device);
        s_device = nullptr;
        DropThreadMessages();
        Soft9Configure(Soft9DefaultConfig());
        Win32WindowSetHeadless(false);
    }

    static Win32Hwnd Window() { return Win32Hwnd(GrDeviceGetWindow(s_device)); }

    // What the display layer delivers for a key of the US layout.
    static void Key(uint32_t vk, bool down) {
        uint32_t scan =
            Win32KeyboardMapVirtualKey(vk, MAPVK_VK_TO_VSC, Win32KeyboardLoadLayout(u"00000409"));
        uint32_t lParam = 1 | scan << 16;
        if (!down)
            lParam |= KF_REPEAT_BIT | KF_UP_BIT;
        ASSERT_TRUE(
            Win32WindowInject(Window(), down ? WM_KEYDOWN : WM_KEYUP, vk, intptr_t(lParam)));
    }
    static void Mouse(uint32_t message, uintptr_t keys, int32_t x, int32_t y) {
        ASSERT_TRUE(Win32WindowInject(Window(), message, keys, intptr_t(Win32MakeLong(x, y))));
    }

    // The button's own class sits below a recording class.
    static uint32_t ButtonRecorder(const FrameMsgHdr* hdr, void* payload, void* out) {
        if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlBtnProc;
            return FrameMsgCallBase(hdr, payload, out);
        }
        Hear(hdr, payload);
        return FrameMsgCallBase(hdr, payload, out);
    }

    // Records the input messages of the panel and the edit, then answers as the default class.
    static uint32_t Recorder(const FrameMsgHdr* hdr, void* payload, void* out) {
        if (hdr->msgId == FRAME_MSG_SCREEN_SIZE && hdr->frameId == s_panel) {
            // The window's size reached the frames: the panel and its button take the screen's
            // left half, the edit the right half (a frame without room cannot keep the focus).
            Vector2 screen = FrameGetScreenSize();
            const Vector2 left = {0, 0}, right = {screen.x / 2, 0}, size = {screen.x / 2, screen.y};
            FrameSetRect(s_panel, &left, &size);
            FrameSetRect(s_pad, &left, &size);
            FrameSetRect(s_edit, &right, &size);
            s_sized = true;
        }
        Hear(hdr, payload);
        return FrameDefProc(hdr, payload, out);
    }

    static void Hear(const FrameMsgHdr* hdr, const void* payload) {
        std::string who = hdr->frameId == s_pad     ? "button "
                          : hdr->frameId == s_panel ? "panel "
                                                    : "edit ";
        uint32_t msg = hdr->msgId;
        if (msg == FRAME_MSG_MOUSE_DOWN || msg == FRAME_MSG_MOUSE_MOVE ||
            msg == FRAME_MSG_MOUSE_UP) {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            s_heard.push_back(who + std::to_string(msg) + " b" +
                              std::to_string(int32_t(mouse->button)) + " v" +
                              std::to_string(mouse->value));
        } else if (msg == FRAME_MSG_NOTIFY || msg == FRAME_MSG_CHILD_NOTIFY) {
            s_heard.push_back(who + std::to_string(msg) + " n" +
                              std::to_string(static_cast<const FrameNotify*>(payload)->notifyId));
        } else if (msg == FRAME_MSG_KEY_DOWN || msg == FRAME_MSG_KEY_UP) {
            s_heard.push_back(who + std::to_string(msg) + " k" +
                              std::to_string(static_cast<const FrameMsgKey*>(payload)->token));
        } else if (msg == FRAME_MSG_CHAR) {
            s_heard.push_back(who + "3 c" +
                              std::to_string(static_cast<const FrameMsgChar*>(payload)->ch));
        }
    }
};
}   // namespace

TEST_F(CtlInputEndToEndTest, WindowMessagesClickTheButtonUnderTheCursorAndReachTheFocusedFrame) {
    Create();
    Step();   // the creation: device, window and frames
    ASSERT_TRUE(Window());
    // The window's size reaches the frames through the same path, and the panel places them.
    Step();
    ASSERT_TRUE(s_sized);
    Step();   // laid out by the render
    s_heard.clear();

    Mouse(WM_MOUSEMOVE, 0, 100, 200);
    Mouse(WM_LBUTTONDOWN, kLeftButton, 100, 200);
    Mouse(WM_MOUSEMOVE, kLeftButton, 500, 210);   // off the button, still its press
    Mouse(WM_MOUSEMOVE, kLeftButton, 120, 210);
    Mouse(WM_LBUTTONUP, 0, 120, 210);
    Key('H', true);   // the window's own translation adds the character
    Key('H', false);
    Step();
    // The frame system tells of the press (5); the button clicks on the release over it (6).
    EXPECT_THAT(s_heard,
                ElementsAre("button 42 b5 v1", "button 34 b0 v1", "button 47 n5", "panel 46 n5",
                            "button 42 b5 v0", "button 42 b5 v1", "button 44 b0 v1", "button 47 n6",
                            "panel 46 n6", "edit 30 k72", "edit 3 c104", "edit 32 k72"));
}
