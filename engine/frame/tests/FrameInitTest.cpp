// FrameInitialize inside a live event context: the frame loop runs on the context's own tick,
// render and window-size events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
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

// The frame layer hands the event layer the device with the renderer's own validation: a device
// the back end refuses ends the program.
TEST_F(FrameInitTest, ADeviceThatDoesNotValidateEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GrFakeDdiFailOpcode(DDI_CMD_VALIDATE, DDI_FAILED);
    EXPECT_EXIT(
        {
            Create();
            Step();
        },
        testing::ExitedWithCode(1), "Failed to validate Gr device");
}

TEST_F(FrameInitTest, HandlersAreRegisteredForTheLoopInputAndWindowEvents) {
    Create();
    Step();
    EventContext* context = EventTestGetContext();
    ASSERT_TRUE(context);
    const uint32_t handled[] = {EVENT_TICK,
                                EVENT_RENDER,
                                EVENT_CHAR,
                                EVENT_CURSOR_LOCK,
                                EVENT_IME_CAND_CHANGED,
                                EVENT_IME_CAND_CLOSED,
                                EVENT_IME_CAND_OPENED,
                                EVENT_IME_CHAR,
                                EVENT_IME_STATUS,
                                EVENT_IME_READING,
                                EVENT_IME_READING_CLOSED,
                                EVENT_IME_COMP_NOTICE,
                                EVENT_IME_COMP_STRING,
                                EVENT_KEY_DOWN,
                                EVENT_KEY_UP,
                                EVENT_MOUSE_LOCKED_MOVE,
                                EVENT_MOUSE_DOWN,
                                EVENT_MOUSE_LEAVE,
                                EVENT_MOUSE_MOVE,
                                EVENT_MOUSE_UP,
                                EVENT_MOUSE_WHEEL,
                                EVENT_APP,
                                EVENT_WINDOW_RESIZED};
    for (uint32_t id : handled)
        EXPECT_EQ(EventTestCountHandlers(context, id), 1u) << "event " << id;
}

namespace {
uint32_t InputProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    std::string line = std::to_string(hdr->msgId);
    if (hdr->msgId == FRAME_MSG_KEY_DOWN || hdr->msgId == FRAME_MSG_KEY_UP)
        line += " k" + std::to_string(static_cast<const FrameMsgKey*>(payload)->token);
    if (hdr->msgId == FRAME_MSG_CHAR)
        line += " c" + std::to_string(static_cast<const FrameMsgChar*>(payload)->ch);
    if (hdr->msgId == FRAME_MSG_IME_COMP_STRING) {
        const auto* comp = static_cast<const FrameMsgImeComposition*>(payload);
        line += " " + std::string(comp->string, comp->string + comp->length);
    }
    if (hdr->msgId == FRAME_MSG_IME_CAND_OPENED)
        line +=
            " b" + std::to_string(static_cast<const FrameMsgImeCandidates*>(payload)->header[7]);
    if (hdr->msgId == FRAME_MSG_IME_READING)
        line += " b" + std::to_string(static_cast<const FrameMsgImeReading*>(payload)->words[3]);
    if (hdr->msgId == FRAME_MSG_KEY_DOWN || hdr->msgId == FRAME_MSG_KEY_UP ||
        hdr->msgId == FRAME_MSG_CHAR || hdr->msgId == FRAME_MSG_IME_COMP_STRING ||
        hdr->msgId == FRAME_MSG_IME_CAND_OPENED || hdr->msgId == FRAME_MSG_IME_READING)
        FrameInitTest::s_heard.push_back(line);
    return FrameDefProc(hdr, payload, out);
}
}   // namespace

TEST_F(FrameInitTest, QueuedKeyEventsReachTheFocusedFrame) {
    s_onCreate = [create = s_onCreate] {
        create();
        FrameKeySetFocus(FrameCreate(FRAME_ID_ROOT, 0, 0, InputProc, nullptr, nullptr));
    };
    Create();
    Step();
    s_heard.clear();
    EventContext* context = EventTestGetContext();
    const uint32_t down[3] = {'H', 0, 0}, up[3] = {'H', 0, 0};
    const uint8_t ch[12] = {'h', 0, 0, 0};
    ASSERT_TRUE(EventTestQueue(context, EVENT_KEY_DOWN, down, sizeof(down)));
    ASSERT_TRUE(EventTestQueue(context, EVENT_CHAR, ch, sizeof(ch)));
    ASSERT_TRUE(EventTestQueue(context, EVENT_KEY_UP, up, sizeof(up)));
    // Compositions name their string and attribute lengths: one that claims more than it carries
    // is dropped, a whole one arrives.
    uint32_t comp[11] = {};
    comp[6] = 4;   // two characters
    memcpy(&comp[9], u"ok", 4);
    ASSERT_TRUE(EventTestQueue(context, EVENT_IME_COMP_STRING, comp, 36 + 4));
    comp[5] = 1;   // a run the run bytes do not hold
    ASSERT_TRUE(EventTestQueue(context, EVENT_IME_COMP_STRING, comp, 36 + 4));
    comp[7] = 12;   // run bytes past the end
    ASSERT_TRUE(EventTestQueue(context, EVENT_IME_COMP_STRING, comp, 36 + 4));
    // Candidate and reading strings claiming more bytes than the event carries are cut to it.
    uint32_t list[8 + 2] = {};
    list[7] = 400;
    ASSERT_TRUE(EventTestQueue(context, EVENT_IME_CAND_OPENED, list, sizeof(list)));
    uint32_t reading[4 + 1] = {0, 1, 0, 400};
    ASSERT_TRUE(EventTestQueue(context, EVENT_IME_READING, reading, sizeof(reading)));
    Step();
    // Input is dispatched between the step's tick and its render.
    EXPECT_THAT(s_heard,
                ElementsAre("61", "30 k72", "3 c104", "32 k72", "29 ok", "24 b8", "27 b4", "60"));
}
