#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// Timer messages are recorded as "f<frame> c<code> e<elapsed in ms>".
class FrameTimerTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        for (FFrameProc proc : {PROC_A, PROC_B})
            On(proc, FRAME_MSG_TIMER, [this](const FrameMsgHdr* hdr, void* payload, void*) {
                const auto* msg = static_cast<const FrameMsgTimer*>(payload);
                m_fired.push_back("f" + std::to_string(hdr->frameId) + " c" +
                                  std::to_string(msg->code) + " e" +
                                  std::to_string(int(std::lround(msg->elapsed * 1000))));
                if (m_onFire)
                    m_onFire(hdr->frameId, msg->code);
                return 0u;
            });
    }
    void TearDown() override {
        ErrAssertSetRecordMode(false);
        FrameDrawTest::TearDown();
    }
    std::vector<std::string> Advance(float seconds) {
        FrameTimersAdvance(seconds);
        std::vector<std::string> fired;
        fired.swap(m_fired);
        return fired;
    }
    std::string Fired(FrameId frame, uint32_t code, int ms) {
        return "f" + std::to_string(frame) + " c" + std::to_string(code) + " e" +
               std::to_string(ms);
    }

    std::vector<std::string> m_fired;
    std::function<void(FrameId, uint32_t)> m_onFire;
};
}   // namespace

TEST_F(FrameTimerTest, DueTimersFireOnceNewestFirstWithTheirElapsedTime) {
    // Steps that add up exactly in floats, so "due" does not hang on rounding.
    FrameId a = Make(0, PROC_A);
    FrameSetTimer(a, 1, 0.0f);
    FrameSetTimer(a, 2, 0.75f);
    FrameSetTimer(a, 1, 0.0f);
    FrameSetTimer(a, 3, 0.25f);
    // A zero delay fires at the next render with that render's frame time.
    EXPECT_THAT(Advance(0.25f), ElementsAre(Fired(a, 3, 250), Fired(a, 1, 250), Fired(a, 1, 250)));
    EXPECT_THAT(Advance(0.25f), IsEmpty());
    EXPECT_THAT(Advance(0.25f), ElementsAre(Fired(a, 2, 750)));
    EXPECT_THAT(Advance(1.0f), IsEmpty());
}

TEST_F(FrameTimerTest, KillRemovesEveryTimerOfTheCodeAndAnEmptiedFrameLeavesTheList) {
    FrameId a = Make(0, PROC_A);
    FrameSetTimer(a, 7, 0.0f);
    FrameSetTimer(a, 8, 0.0f);
    FrameSetTimer(a, 7, 0.5f);
    FrameKillTimer(a, 7);
    EXPECT_THAT(Advance(1.0f), ElementsAre(Fired(a, 8, 1000)));
    // Fired timers leave the frame in the list; a kill that empties it takes it out.
    EXPECT_TRUE(FrameCtx().m_timerFrames.Head());
    FrameSetTimer(a, 9, 1.0f);
    FrameKillTimer(a, 9);
    EXPECT_FALSE(FrameCtx().m_timerFrames.Head());
    EXPECT_THAT(Advance(2.0f), IsEmpty());
}

TEST_F(FrameTimerTest, TimersSetWhileFiringWaitForTheNextRender) {
    FrameId a = Make(0, PROC_A);
    FrameId b = Make(0, PROC_B);
    FrameId c = Make(0, PROC_B);
    FrameSetTimer(c, 5, 0.0f);
    FrameSetTimer(a, 1, 0.0f);
    m_onFire = [&](FrameId frame, uint32_t code) {
        if (frame == a && code == 1) {
            FrameSetTimer(a, 2, 0.0f);   // same frame
            FrameSetTimer(b, 3, 0.0f);   // a frame that had no timers
            FrameSetTimer(c, 4, 0.0f);   // a frame the pass has yet to reach
        }
    };
    // c was still ahead in the pass; a new timer moves it in front, so all its timers wait.
    EXPECT_THAT(Advance(0.01f), ElementsAre(Fired(a, 1, 10)));
    EXPECT_THAT(Advance(0.01f),
                ElementsAre(Fired(c, 4, 10), Fired(c, 5, 10), Fired(b, 3, 10), Fired(a, 2, 10)));
}

TEST_F(FrameTimerTest, FrameDestroyedOrKilledFromItsTimerStopsItsRemainingTimers) {
    FrameId a = Make(0, PROC_A);
    FrameId b = Make(0, PROC_B);
    FrameId c = Make(0, PROC_B);
    FrameSetTimer(b, 1, 0.0f);
    FrameSetTimer(c, 1, 0.0f);
    FrameSetTimer(c, 2, 0.0f);
    FrameSetTimer(a, 1, 0.0f);
    FrameSetTimer(a, 2, 0.0f);
    m_onFire = [&](FrameId frame, uint32_t code) {
        if (frame == a && code == 2)
            FrameDestroy(a);
        if (frame == c && code == 2)
            FrameKillTimer(c, 1);
    };
    EXPECT_THAT(Advance(0.01f), ElementsAre(Fired(a, 2, 10), Fired(c, 2, 10), Fired(b, 1, 10)));
    EXPECT_THAT(Advance(0.01f), IsEmpty());
}

TEST_F(FrameTimerTest, NegativeOrUnboundedDelaysSetNoTimer) {
    ErrAssertSetRecordMode(true);
    FrameId a = Make(0, PROC_A);
    for (float seconds : {-0.001f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
        uint32_t before = ErrAssertRecordedCount();
        FrameSetTimer(a, 1, seconds);
        EXPECT_EQ(ErrAssertRecordedCount(), before + 1) << seconds;
    }
    EXPECT_FALSE(FrameCtx().m_timerFrames.Head());
    EXPECT_THAT(Advance(1e9f), IsEmpty());
}

TEST_F(FrameTimerTest, RendersAdvanceTimersByTheRawFrameTimeNotTheSmoothedOne) {
    FrameId a = Make(0, PROC_A);
    FrameSetTimer(a, 1, 0.0f);
    FrameSetTimer(a, 2, 0.03f);
    Tick(16);                          // the smoothed frame time of this tick is about 28 ms
    EXPECT_THAT(m_fired, IsEmpty());   // a tick alone fires nothing
    Render();
    EXPECT_THAT(Advance(0), ElementsAre(Fired(a, 1, 16)));
    Step(16);
    EXPECT_THAT(Advance(0), ElementsAre(Fired(a, 2, 32)));
}
