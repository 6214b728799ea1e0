// The download indicator's tooltip and latency image, when its activity icon shows and hides,
// and the clock's mode.
#include <gtest/gtest.h>

#include <string>

#include "base/os/win32/exe/ExeTime.h"
#include "base/testing/TestHeapCount.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/gr/GrPerf.h"
#include "engine/text/Text.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/DnStat.h"
#include "qv/ui/controls/tests/DnStatScript.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

std::u16string StatCoded(const char16_t* coded) {
    return coded ? std::u16string(coded, TextCodedWords(coded) - 1) : std::u16string();
}

const char16_t* Paragraph(const char16_t* text) {
    return TextConcat(TextConcat(text, 2), 2);
}

class DnStatTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        PrefInitialize();
        m_script = &DnStatScript::Install();
        DnStatAllow(1);
    }
    void TearDown() override {
        DnStatAllow(0);
        UiCtlTest::TearDown();
        DnStatScript::Remove();
        TextRecycleBuffers();
    }
    FrameId Open(FFrameProc proc, uint32_t code = 3) {
        const Vector2 pos = {10, 10 + 20.0f * code}, size = {60, 16};
        FrameId frame = FrameCreate(m_parent, 0, code, proc, nullptr, nullptr);
        FrameSetRect(frame, &pos, &size);
        Update();
        return frame;
    }
    // Frames of ms each for `seconds`.
    static void Run(float seconds, uint32_t ms = 100) {
        for (float t = 0; t < seconds; t += ms / 1000.0f)
            Step(ms);
    }

    DnStatScript* m_script = nullptr;
};

TEST_F(DnStatTest, TipNamesTheLatencyAndPicksItsImage) {
    struct Case {
        uint32_t ping, average, icon;
    };
    for (const Case& c : {Case{249, 0, 0}, Case{250, 900, 1}, Case{749, 0, 1}, Case{750, 0, 2},
                          Case{0, 300, 0}, Case{0, 0, DNSTAT_ICON_NONE}}) {
        SCOPED_TRACE(testing::Message() << c.ping << " ms, average " << c.average);
        DnStatTipFacts facts = {};
        facts.framesPerSecond = 58;
        facts.ping = c.ping;
        facts.averagePing = c.average;
        uint32_t icon = 99;
        const std::u16string tip = StatCoded(DnStatBuildTip(facts, &icon));
        EXPECT_EQ(icon, c.icon);
        const char16_t* frames = TextEncodeParams(47357, 1, 58u, 0);
        EXPECT_EQ(tip, StatCoded(c.ping || c.average ? TextConcatParams(Paragraph(frames), 47339, 1,
                                                                        c.ping, 2, c.average, 0)
                                                     : frames));
    }
}

TEST_F(DnStatTest, TipNamesTheServerAndTheBytesReceived) {
    struct Case {
        uint32_t bytes;
        const char16_t* amount;
    };
    for (const Case& c : {Case{1536000, TextEncodeParams(47337, 1, 1u, 2, 5u, 0)},
                          Case{10240, TextEncodeParams(47336, 1, 10u, 0)},
                          Case{1023999, TextEncodeParams(47336, 1, 999u, 0)},
                          Case{1024000, TextEncodeParams(47337, 1, 1u, 2, 0u, 0)}}) {
        SCOPED_TRACE(c.bytes);
        DnStatTipFacts facts = {};
        facts.server = {EXE_ADDR_FAMILY_INET, 0x1A2B, 0x0302010A, {}};
        facts.bytes = c.bytes;
        uint32_t icon = 0;
        const char16_t* expected = TextConcatParams(Paragraph(TextEncodeParams(47357, 1, 0u, 0)),
                                                    47338, 7, u"10.1.2.3", 0);
        expected = TextConcatParams(Paragraph(expected), 8, 10, c.amount, 0);
        EXPECT_EQ(StatCoded(DnStatBuildTip(facts, &icon)), StatCoded(expected));
        EXPECT_EQ(icon, DNSTAT_ICON_NONE);
    }
}

TEST_F(DnStatTest, ActivityShowsWhileDataArrivesAndLingersThreeSeconds) {
    const FrameId stat = Open(DnStatProc);
    const FrameId activity = FrameGetChild(stat, 0);
    ASSERT_TRUE(activity);
    Run(0.5f);
    EXPECT_FALSE(FrameIsShown(activity));

    // Files wait: the background display begins once, the icon shows until they are done and
    // three seconds after the last byte.
    m_script->pending = true;
    Run(0.5f);
    EXPECT_TRUE(FrameIsShown(activity));
    EXPECT_EQ(m_script->begins, 1u);
    EXPECT_EQ(m_script->lastLoadingScreen, 0u);
    m_script->bytes = 5000;
    Run(5);
    m_script->pending = false;
    m_script->bytes = 9000;
    Step(100);
    Run(2.5f);
    EXPECT_TRUE(FrameIsShown(activity));
    EXPECT_EQ(m_script->ends, 0u);
    Run(1);
    EXPECT_FALSE(FrameIsShown(activity));
    EXPECT_EQ(m_script->ends, 1u);
    EXPECT_EQ(m_script->begins, 1u);

    // A byte that arrives without pending files shows it again, without a new display.
    m_script->bytes = 9001;
    Step(100);
    EXPECT_TRUE(FrameIsShown(activity));
    EXPECT_EQ(m_script->begins, 1u);

    // Forbidden, the display ends at once and the icon goes.
    m_script->pending = true;
    Step(100);
    ASSERT_EQ(m_script->begins, 2u);
    DnStatAllow(0);
    EXPECT_EQ(m_script->ends, 2u);
    Step(100);
    EXPECT_FALSE(FrameIsShown(activity));
    EXPECT_EQ(m_script->begins, 2u);
    FrameDestroy(stat);
}

TEST_F(DnStatTest, ClockHidesAtTheNextSecondAndShowsAtOnceWhenItsModeChanges) {
    PrefSetValue(STCLOCK_PREF_MODE, 1);
    const FrameId clock = Open(StClockProc);
    const FrameId text = FrameGetChild(clock, 0);
    Run(1.1f);
    EXPECT_TRUE(FrameIsShown(text));

    PrefSetValue(STCLOCK_PREF_MODE, 0);
    Run(1);
    EXPECT_FALSE(FrameIsShown(text));
    Run(0.5f);
    PrefSetValue(STCLOCK_PREF_MODE, 1);   // half a second before its next one
    Step(16);
    EXPECT_TRUE(FrameIsShown(text));
    TArray<char16_t> coded;
    FrameMsgSend(text, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    EXPECT_GT(coded.Count(), 1u);
    FrameDestroy(clock);
}

TEST_F(DnStatTest, IndicatorAndClockTickEverySecondWithoutTakingFromTheHeap) {
    // Both rebuild their texts every second: the indicator's tip gets a new latency of the same
    // length, the clock's text stays within its minute (a window that meets a new minute is run
    // again). Neither takes from the heap then.
    PrefSetValue(STCLOCK_PREF_MODE, 1);
    m_script->ping = m_script->averagePing = 100;
    const FrameId stat = Open(DnStatProc, 3);
    const FrameId clock = Open(StClockProc, 4);
    // Frames of 100 ms whose texts' scratch is recycled after each, as the game view does.
    auto run = [](uint32_t frames) {
        for (uint32_t frame = 0; frame < frames; ++frame) {
            Step(100);
            TextRecycleBuffers();
        }
    };
    // Two seconds with two tips, so that both of the tip's buffers have their room.
    run(11);
    m_script->ping += 10;
    run(10);
    uint64_t blocks = 0;
    for (uint32_t window = 0; window < 3; ++window) {
        const uint64_t minute = ExeTimeGetFileTime() / 600000000ull;
        CTestHeapCounter heap;
        for (uint32_t second = 0; second < 2; ++second) {
            m_script->ping += 10;
            run(10);
        }
        blocks = heap.Count();
        if (ExeTimeGetFileTime() / 600000000ull == minute)
            break;
    }
    EXPECT_EQ(blocks, 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(clock, 0)));

    // The tip the mouse brings up names the latest latency.
    const RectF rect = FrameGetFrameRect(stat);
    MouseMove({(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2});
    Step(16);
    const FrameId tip = FrameGetChild(FRAME_ID_ROOT, 0xFFFFFFFFu);
    ASSERT_TRUE(tip);
    TArray<char16_t> shown;
    CtlTextMlGetCodedText(FrameGetChild(tip, 0), &shown);
    DnStatTipFacts facts = {};
    facts.framesPerSecond = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_WINDOW);
    facts.ping = m_script->ping;
    facts.averagePing = 100;
    uint32_t icon = 0;
    EXPECT_EQ(StatCoded(shown.Ptr()), StatCoded(DnStatBuildTip(facts, &icon)));
    FrameDestroy(clock);
    FrameDestroy(stat);
}

}   // namespace
