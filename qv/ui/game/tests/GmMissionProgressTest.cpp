// The mission progress frame fed by the mission client's bars: where the entries go in frames of
// either shape, the values the bars show, the glide on the one map that smooths them, and bars
// whose record is gone.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Prop.h"
#include "engine/controls/CtlProgress.h"
#include "engine/text/Text.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/hud/GmHud.h"

namespace {

class GmMissionProgressTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        m_context = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, m_context);
    }
    void TearDown() override {
        if (m_frame)
            FrameDestroy(m_frame);
        PropSet(PROP_SLOT_MISSION, nullptr);
        MissionCliContextDestroy(m_context);
        UiCtlTest::TearDown();
    }
    void Create(Vector2 pos, Vector2 size) {
        m_frame = Window(m_parent, MissionProgressProc, pos, size);
        Update();
    }
    FrameId Entry(uint32_t id) const { return FrameGetChild(m_frame, id); }
    // The progress control of a bar: its current value out of 2048.
    uint32_t Current(uint32_t id) const {
        const FrameId bar = FrameGetChild(Entry(id), 0);
        uint32_t current = 0;
        FrameMsgSend(FrameGetChild(bar, 0), CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        return current;
    }
    static void AddBar(uint32_t id, float fill, float rate = 0) {
        const std::u16string text = TextEncodeParams(8, 7, u"Shrine", 0);
        MissionProgressCreate(id, text.c_str(), u"", 0, rate, fill, 0xFF40C040, 0xFFFFFFFF);
    }

    void* m_context = nullptr;
    FrameId m_frame = 0;
};

}   // namespace

TEST_F(GmMissionProgressTest, EntriesGrowAwayFromTheNearestScreenEdges) {
    struct Case {
        const char* name;
        Vector2 pos, size;
        bool across;
    };
    // Wide at the lower right: rows up from the bottom, 3 apart, on the right edge. Tall at the
    // upper left: upright bars along the top, 2 apart, from the left edge.
    for (const Case& c : {Case{"wide lower right", {500, 0}, {300, 120}, true},
                          Case{"tall upper left", {0, 300}, {100, 300}, false}}) {
        SCOPED_TRACE(c.name);
        Create(c.pos, c.size);
        AddBar(1, 0.2f);
        AddBar(2, 0.4f);
        Update();
        const RectF first = FrameGetFrameRect(Entry(1));
        const RectF second = FrameGetFrameRect(Entry(2));
        const FrameId text = FrameGetChild(Entry(1), 1);
        if (c.across) {
            EXPECT_FLOAT_EQ(first.y0, c.pos.y);
            EXPECT_FLOAT_EQ(first.x1, c.pos.x + c.size.x);
            EXPECT_FLOAT_EQ(second.y0, first.y1 + 3);
            EXPECT_FLOAT_EQ(first.x1 - first.x0, 300);
            EXPECT_TRUE(FrameIsShown(text));
            // The bar sits above its text and is 16 high.
            const RectF bar = FrameGetFrameRect(FrameGetChild(Entry(1), 0));
            EXPECT_FLOAT_EQ(bar.y1 - bar.y0, 16);
            EXPECT_GE(bar.y0, FrameGetFrameRect(text).y1);
        } else {
            EXPECT_FLOAT_EQ(first.x0, c.pos.x);
            EXPECT_FLOAT_EQ(first.y1, c.pos.y + c.size.y);
            EXPECT_FLOAT_EQ(second.x0, first.x1 + 2);
            EXPECT_FLOAT_EQ(first.x1 - first.x0, 16);
            EXPECT_FLOAT_EQ(first.y1 - first.y0, 300);
            EXPECT_FALSE(FrameIsShown(text));
        }
        FrameDestroy(m_frame);
        m_frame = 0;
        MissionCliReset();
    }
}

TEST_F(GmMissionProgressTest, BarsShowTheFillAndKeepFillingAtTheirRate) {
    Create({500, 0}, {300, 120});
    AddBar(3, 0.5f, 0.1f);
    Update();
    EXPECT_EQ(Current(3), 1024u);
    // A tenth of the bar per second between two updates: 204.8 units (once the frame time has
    // settled).
    for (int i = 0; i < 30; ++i)
        Step(100);
    const uint32_t before = Current(3);
    for (int i = 0; i < 10; ++i)
        Step(100);
    EXPECT_NEAR(double(Current(3) - before), 204.8, 20);
    MissionProgressChange(3, 0, 0, 0.25f, 0xFF40C040, 0xFFFFFFFF);
    EXPECT_EQ(Current(3), 512u);
    for (int i = 0; i < 5; ++i)
        Step(100);
    EXPECT_EQ(Current(3), 512u);
}

TEST_F(GmMissionProgressTest, ABarWhoseRecordIsGoneKeepsItsValueAndStops) {
    Create({500, 0}, {300, 120});
    AddBar(4, 0.5f, 0.1f);
    Update();
    MissionProgressRemove(4);
    // A late change for the bar: nothing to read, so it holds still.
    uint32_t id = 4;
    Broadcast(UI_MSG_MISSION_PROGRESS_CHANGED, &id);
    const uint32_t held = Current(4);
    Step(100);
    Step(100);
    EXPECT_EQ(Current(4), held);
    // The entry fades out and goes; a removal for an id without entry does nothing.
    for (int i = 0; i < 10; ++i) {
        Step(100);
        Update(0.1f);
    }
    EXPECT_EQ(Entry(4), 0u);
    id = 9;
    Broadcast(UI_MSG_MISSION_PROGRESS_REMOVING, &id);
}

TEST_F(GmMissionProgressTest, OnTheSmoothingMapABarGlidesToItsTarget) {
    MissionCliCtx().mapId = 467;
    Create({500, 0}, {300, 120});
    AddBar(5, 0.0f, 0.5f);   // the rate is not used there
    Update();
    MissionProgressChange(5, 0, 0.5f, 1.0f, 0xFF40C040, 0xFFFFFFFF);
    EXPECT_EQ(Current(5), 0u);
    Step(100);
    const uint32_t early = Current(5);
    EXPECT_GT(early, 0u);
    EXPECT_LT(early, 1024u);
    for (int i = 0; i < 40; ++i)
        Step(100);
    EXPECT_GE(Current(5), 2040u);
    EXPECT_LE(Current(5), 2048u);
}
