/*
 * Drives the frame loop's tick, render and window-size handlers directly and checks what the
 * frames hear and what state is left. The fixture wraps each handler in a helper that builds the
 * event header, so a test decides exactly how much time passes and when. Time goes in through a
 * tick, which sets the step the next render works with, so a render needs an earlier tick with
 * time in it. Recording frames turn the resulting messages into log lines or captured values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/testing/Testing.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
class FrameTickTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        // Set by hand because a render does layout, content and drawing only once the window is
        // usable.
        FrameCtx().m_tick.m_usable = true;
    }

    // Passes ms as the tick's payload and, unlike the base fixture's helper, has no default, so
    // each test states its time.
    static void Tick(uint32_t ms) {
        uint32_t stop = 0;
        EvtHandlerHdr hdr = {0, EVENT_TICK, sizeof(ms), &stop, nullptr};
        FrameOnTick(&hdr, &ms);
    }
    void Render() {
        uint32_t stop = 0;
        EvtHandlerHdr hdr = {0, EVENT_RENDER, 4, &stop, m_result};
        FrameOnRender(&hdr, nullptr);
    }
    static void WindowSize(uint32_t w, uint32_t h) {
        uint32_t stop = 0;
        const uint32_t size[2] = {w, h};
        EvtHandlerHdr hdr = {0, EVENT_WINDOW_RESIZED, sizeof(size), &stop, nullptr};
        FrameOnWindowSize(&hdr, size);
    }
    // A frame registered for the render cycle's broadcasts.
    FrameId Listener(std::initializer_list<uint32_t> msgs) {
        // PROC_B makes the frame answer with the actions a test sets through On, whether set
        // before or after this call.
        FrameId id = Make(0, PROC_B);
        for (uint32_t msg : msgs)
            FrameMsgRegister(id, msg);
        return id;
    }

    uint32_t m_result[2] = {};
};
}   // namespace

TEST_F(FrameTickTest, FrameTimeFollowsAnEighthOfEachFrameAndFallsBackToRealTime) {
    FrameId listener = Listener({FRAME_MSG_TICK});
    std::vector<float> dts;
    On(PROC_B, FRAME_MSG_TICK, [&](const FrameMsgHdr*, void* payload, void*) {
        dts.push_back(static_cast<FrameMsgTick*>(payload)->dt);
        return 0u;
    });
    (void)listener;
    CFrameTickState& tick = FrameCtx().m_tick;
    Tick(16);
    ASSERT_EQ(dts.size(), 1u);
    // An average of 0.03 moved an eighth of the way to 0.016 gives 0.02625 + 0.002 = 0.02825. The
    // carry is real time less the time handed out: 0.016 - 0.02825 = -0.01225.
    EXPECT_FLOAT_EQ(dts[0], 0.02825f);
    EXPECT_FLOAT_EQ(tick.m_carry, -0.01225f);
    float average = tick.m_average;
    Tick(300);
    // A long frame gets its real time plus the carry, which settles the debt to zero and leaves
    // the average as it was.
    EXPECT_FLOAT_EQ(dts[1], 0.3f - 0.01225f);
    EXPECT_EQ(tick.m_carry, 0.0f);
    EXPECT_EQ(tick.m_average, average);

    // Nothing has passed: no broadcast, and the ids of dead frames stay unusable.
    tick.m_average = 0;
    FrameId dead = Make(0, PROC_A);
    FrameDestroy(dead);
    Tick(0);
    EXPECT_EQ(dts.size(), 2u);
    EXPECT_NE(Make(0, PROC_A), dead);
}

TEST_F(FrameTickTest, RenderRunsLayoutContentDrawingAndEndInOrder) {
    AddQuads(PROC_A);
    FrameId listener =
        Listener({FRAME_MSG_RENDER_BEGIN, FRAME_MSG_RENDER_UPDATE, FRAME_MSG_RENDER_END});
    FrameId custom = Window(0, PROC_A, {0, 0}, {100, 100}, FRAME_STYLE_CLIP);
    m_layers[custom] = 0x10;
    // Gives the render a nonzero step; the logs are then emptied so that creating the frames does
    // not show up in the order.
    Tick(16);
    TakeLog();
    GrFakeDdiTakeCalls();
    Render();
    std::string l = " f" + std::to_string(listener), c = " f" + std::to_string(custom);
    std::vector<std::string> order;   // the steps, without the layout's other messages
    for (const std::string& line : TakeLog()) {
        // Skips the proc letter and the space; stoul stops at the next space, so "B 60 f2" gives
        // 60.
        uint32_t msg = uint32_t(std::stoul(line.substr(2)));
        if (msg == 1 || msg == 8 || msg == 49 || msg == 51 || (msg >= 60 && msg <= 69))
            order.push_back(line);
    }
    EXPECT_THAT(order, ElementsAre("B 60" + l, "A 51" + c, "B 67" + l, "A 1" + c, "A 8" + c,
                                   "A 49" + c, "B 68" + l));

    // A render before any time passed draws nothing.
    FrameCtx().m_tick.m_dt = 0;
    Render();
    EXPECT_THAT(TakeLog(), IsEmpty());
}

TEST_F(FrameTickTest, WindowSizeGivesTheRootItsRoomInFrameUnits) {
    struct Case {
        uint32_t w, h;
        float rootW, rootH, unitsPerPixel;
    };
    const float small = 1 / 0.9f;
    // One pixel of width below 1024 changes the scale: 1023 / 0.9 is about 1136.67 units. At 640 x
    // 480 the root is larger than the window although a pixel stays one unit.
    for (const Case& c :
         {Case{640, 480, 792, 594, 1}, Case{1023, 768, 1023 * small, 768 * small, small},
          Case{1024, 768, 1024, 768, 1}, Case{1600, 1200, 1600, 1200, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        WindowSize(c.w, c.h);
        Vector2 screen = FrameGetScreenSize();
        EXPECT_NEAR(screen.x, c.rootW, 0.01f);
        EXPECT_NEAR(screen.y, c.rootH, 0.01f);
        EXPECT_FLOAT_EQ(FrameGetUnitsPerPixel(), c.unitsPerPixel);
    }

    Listener({FRAME_MSG_SCREEN_SIZE});
    TakeLog();
    WindowSize(800, 600);
    // The same size again must not be broadcast, hence one log line for two calls.
    WindowSize(800, 600);
    EXPECT_EQ(TakeLog().size(), 1u);
}

TEST_F(FrameTickTest, TimeOfAMinimisedWindowReachesTheFirstRenderClampedToASecond) {
    Listener({FRAME_MSG_RENDER_BEGIN, FRAME_MSG_RENDER_UPDATE});
    std::vector<float> elapsed;
    uint32_t begins = 0;
    On(PROC_B, FRAME_MSG_RENDER_UPDATE, [&](const FrameMsgHdr*, void* payload, void*) {
        elapsed.push_back(static_cast<FrameMsgRenderUpdate*>(payload)->elapsed);
        return 0u;
    });
    On(PROC_B, FRAME_MSG_RENDER_BEGIN, [&](const FrameMsgHdr*, void*, void*) {
        ++begins;
        return 0u;
    });
    WindowSize(0, 0);
    // Ten ticks make 3 seconds without an update; the 16 ms tick below brings it to 3.016, which
    // arrives as 1.
    for (int i = 0; i < 10; ++i) {
        Tick(300);
        Render();
    }
    EXPECT_EQ(begins, 10u);   // ticks and render-begin go on
    EXPECT_THAT(elapsed, IsEmpty());
    WindowSize(800, 600);
    Tick(16);
    Render();
    EXPECT_THAT(elapsed, ElementsAre(1.0f));
}

TEST_F(FrameTickTest, ArmedCaptureWritesEachRenderedFrameAsANumberedBitmap) {
    CTestScratch scratch;
    std::filesystem::create_directory(scratch.Posix("Capture"));
    FrameCaptureArm(nullptr, scratch.Path("Capture").c_str());
    Tick(16);
    Render();
    // No tick is needed in between: a render leaves the step in place, so this one draws too and
    // takes the next number.
    Render();
    EXPECT_TRUE(std::filesystem::exists(scratch.Posix("Capture/00000000.bmp")));
    EXPECT_TRUE(std::filesystem::exists(scratch.Posix("Capture/00000001.bmp")));
    EXPECT_FALSE(std::filesystem::exists(scratch.Posix("Capture/00000002.bmp")));
}

TEST_F(FrameTickTest, FontSetChangeLaysOutAgainUnlessOnlyRebroadcast) {
    Listener({FRAME_MSG_FONT_SET});
    std::vector<std::pair<uint32_t, uint32_t>> heard;
    On(PROC_B, FRAME_MSG_FONT_SET, [&](const FrameMsgHdr*, void* payload, void*) {
        auto* msg = static_cast<FrameMsgFontSet*>(payload);
        heard.push_back({msg->fontSet, msg->flag});
        return 0u;
    });
    FrameId window = Window(0, PROC_A, {0, 0}, {10, 10});
    // Sets the laid-out bit first, so the checks below can tell a kept layout from a dropped one.
    FrameLayoutUpdate();
    FrameSetFontSet(2, FRAME_FONT_SET_KEEP | FRAME_FONT_SET_FLAG);
    EXPECT_TRUE(FrameGet(window)->m_state & FRAME_STATE_LAID_OUT);
    FrameSetFontSet(3, 0);
    EXPECT_FALSE(FrameGet(window)->m_state & FRAME_STATE_LAID_OUT);   // queued for layout again
    EXPECT_THAT(heard, ElementsAre(std::pair{2u, 1u}, std::pair{3u, 0u}));
}
