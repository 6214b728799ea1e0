// The product's progress bars: the fill strip and the rate arrows' layout, the stat bar's choice of
// fill, its cap, text and fades, and the smoothing curves the fades share.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/Ctl.h"
#include "engine/controls/CtlProgress.h"
#include "qv/const/ConstColor.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

// A 16-texel cell with edges 5 and 4 over the texture rect 0..1.
const UiProgressFillSource kSource = {nullptr, {0, 0, 1, 1}, 16, 5, 4};

TEST(UiProgressFill, StripStretchesTheCellsOuterColumnsToTheBarsEnds) {
    struct Case {
        float fraction;
        float k, n, uk, un;   // where the cell starts and ends on screen, and its u there
        uint32_t quads;
    };
    // Bar 0..101 by 0..10: h = round(102 x fraction) (d = -1), the cell lies from h - 6 to
    // h + 12, clipped to the bar.
    for (const Case& c : {Case{0, 0, 12, 6.0f / 16, 1, 2}, Case{0.5f, 45, 63, 0, 1, 3},
                          Case{1, 96, 101, 0, 3.0f / 16, 2}}) {
        SCOPED_TRACE(c.fraction);
        UiProgressFillStrip strip;
        UiProgressLayoutFill({0, 0, 101, 10}, kSource, c.fraction, &strip);
        EXPECT_EQ(strip.indexCount, 6 * c.quads);
        const UiProgressFillVertex* v = strip.vertices;
        // Top vertices take v0, bottom ones v1; the ends take the texture's ends.
        EXPECT_FLOAT_EQ(v[0].x, 0);
        EXPECT_FLOAT_EQ(v[0].y, 10);
        EXPECT_FLOAT_EQ(v[1].y, 0);
        EXPECT_FLOAT_EQ(v[0].v, 0);
        EXPECT_FLOAT_EQ(v[1].v, 1);
        EXPECT_FLOAT_EQ(v[6].x, 101);
        EXPECT_FLOAT_EQ(v[7].u, 1);
        EXPECT_FLOAT_EQ(v[2].x, c.k);
        EXPECT_FLOAT_EQ(v[3].x, c.k);
        EXPECT_FLOAT_EQ(v[4].x, c.n);
        EXPECT_FLOAT_EQ(v[2].u, c.uk);
        EXPECT_FLOAT_EQ(v[4].u, c.un);
        // The middle quad (vertices 2 to 5) is always there; the first only when the cell starts
        // inside the bar.
        const uint32_t middle = c.k > 0 ? 6 : 0;
        EXPECT_THAT(std::vector<uint16_t>(strip.indices + middle, strip.indices + middle + 6),
                    testing::ElementsAre(2, 4, 5, 2, 5, 3));
    }
}

TEST(UiProgressArrows, KeepOneArrowWidthFromTheEdgesAndStopAtTheRect) {
    const RectF rect = {0, 0, 100, 16};
    // Arrows of 16 high are 10 wide; around a centred text of 20 they start 10 + 10 off the
    // centre, unless the run would come nearer the edge than one width.
    std::vector<RectF> right = UiProgressLayoutRateArrows(rect, 2, 16, 20);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_FLOAT_EQ(right[0].x0, 70);
    EXPECT_FLOAT_EQ(right[1].x1, 90);
    EXPECT_FLOAT_EQ(right[0].y0, 0);
    EXPECT_FLOAT_EQ(right[0].y1, 16);
    std::vector<RectF> left = UiProgressLayoutRateArrows(rect, -3, 16, 0);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_FLOAT_EQ(left[0].x1, 40);   // max(0 + 40, 50 - 15)
    EXPECT_FLOAT_EQ(left[2].x0, 10);
    // Many arrows: the run is pushed in by one width and the ones past the rect are dropped.
    for (int32_t arrows : {-12, 12}) {
        SCOPED_TRACE(arrows);
        std::vector<RectF> many = UiProgressLayoutRateArrows(rect, arrows, 16, 0);
        EXPECT_LT(many.size(), 12u);
        for (const RectF& arrow : many) {
            EXPECT_GE(arrow.x0, 0);
            EXPECT_LE(arrow.x1, 100);
        }
    }
    // Nine fit exactly: from the left edge to one width before the right one.
    std::vector<RectF> nine = UiProgressLayoutRateArrows(rect, 9, 16, 0);
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_FLOAT_EQ(nine.front().x0, 0);
    EXPECT_FLOAT_EQ(nine.back().x1, 90);
}

TEST(UiProgressCurves, SmoothStepAndColourBlend) {
    EXPECT_FLOAT_EQ(UiProgressSmoothStep(0.2f, 0.2f), 0);
    EXPECT_FLOAT_EQ(UiProgressSmoothStep(0, 0.2f), 1);
    EXPECT_FLOAT_EQ(UiProgressSmoothStep(0.1f, 0.2f), 0.5f);
    EXPECT_FLOAT_EQ(UiProgressSmoothStep(5, 0), 1);
    EXPECT_FLOAT_EQ(UiProgressSmoothStep(-1, 0.2f), 1);   // clamped
    EXPECT_EQ(UiProgressBlendColor(0, 0xff000000, 0xffffffff), 0xffffffffu);
    EXPECT_EQ(UiProgressBlendColor(0.5f, 0xff000000, 0xffffffff), 0xff000000u);
    EXPECT_EQ(UiProgressBlendColor(0.25f, 0xff000000, 0xffffffff), 0xff7f7f7fu);
    EXPECT_EQ(UiProgressBlendColor(0.25f, 0xffffffff, 0x00000000), 0x7f7f7f7fu);
}

class UiProgressTest : public UiCtlTest {
protected:
    FrameId Bar(FFrameProc proc, Vector2 size = {200, 20}, uint32_t styles = 0) {
        FrameId bar = Window(m_parent, proc, {10, 10}, size, styles, ++m_code);
        CtlMsgSendValue(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, 100u);
        CtlMsgSendValue(bar, CTL_PROGRESS_MSG_SET_CURRENT, 50u);
        Update();
        return bar;
    }
    static const void* Material(FrameId bar, uint32_t layer) {
        const auto& models = Layer(bar, layer);
        return models.size() == 1 ? Model(models[0])->Submodel(0).material : nullptr;
    }
    uint32_t m_code = 0;
};

TEST_F(UiProgressTest, TeamColourReplacesOnlyTheTeamSkin) {
    auto bar = [&](uint32_t skin, uint32_t team) {
        FrameId id = Bar(UiCtlProgressProc);
        CtlMsgSendValue(id, UI_PROGRESS_STAT_MSG_SKIN, skin);
        CtlMsgSendValue(id, UI_PROGRESS_STAT_MSG_TEAM_COLOR, team);
        Update();
        return id;
    };
    const FrameId skin5 = bar(5, COLOR_IDS), noTeam = bar(5, COLOR_IDS);
    const FrameId team3 = bar(5, 3), team4 = bar(5, 4), team3Skin4 = bar(4, 3);
    ASSERT_TRUE(Material(skin5, 4));
    EXPECT_EQ(Material(skin5, 4), Material(noTeam, 4));   // both source 5
    EXPECT_NE(Material(team3, 4), Material(skin5, 4));
    EXPECT_NE(Material(team3, 4), Material(team4, 4));
    EXPECT_EQ(Model(Layer(team3, 4)[0])->m_renderGroup, 6u);
    // Another skin with a team colour: the plain fill, two flat quads.
    ASSERT_EQ(Layer(team3Skin4, 4).size(), 2u);
    EXPECT_EQ(Model(Layer(team3Skin4, 4)[0])->Submodel(0).color, 0xffff00ffu);
    EXPECT_EQ(Model(Layer(team3Skin4, 4)[1])->Submodel(0).color, 0xff800080u);
}

TEST_F(UiProgressTest, MaximumZeroDrawsAnEmptyFill) {
    FrameId plain = Bar(UiCtlProgressProc);
    CtlMsgSendValue(plain, CTL_PROGRESS_MSG_SET_MAXIMUM, 0u);
    Update();
    // Only the empty part: the filled quad has no width.
    ASSERT_EQ(Layer(plain, 4).size(), 1u);
    EXPECT_EQ(Model(Layer(plain, 4)[0])->Submodel(0).color, 0xff800080u);
}

TEST_F(UiProgressTest, CapDrawsOnlyBelowTheMaximum) {
    FrameId bar = Bar(UiCtlProgressProc);
    EXPECT_TRUE(Layer(bar, 5).empty());   // no cap
    for (uint32_t cap : {100u, 150u}) {
        CtlMsgSendValue(bar, UI_PROGRESS_STAT_MSG_CAP, cap);
        Update();
        EXPECT_TRUE(Layer(bar, 5).empty());
    }
    CtlMsgSendValue(bar, UI_PROGRESS_STAT_MSG_CAP, 99u);
    Update();
    EXPECT_EQ(Layer(bar, 5).size(), 1u);
}

TEST_F(UiProgressTest, TextNeedsEightyFivePercentOfTheFontAndAHorizontalBarUnlessForced) {
    // The built-in font is 10 high: a bar of 8 is too low, one of 9 is enough.
    for (uint32_t styles : {0u, uint32_t(UI_PROGRESS_STYLE_TEXT_ALWAYS)}) {
        for (float height : {8.0f + 4, 9.0f + 4}) {   // the insets take 2 + 2
            SCOPED_TRACE(testing::Message() << styles << " " << height);
            FrameId bar =
                Bar(UiCtlProgressProc, {200, height}, styles | CTL_PROGRESS_STYLE_PERCENT);
            const bool shown = styles || height > 12;
            EXPECT_EQ(!Layer(bar, 8).empty(), shown);
        }
    }
    // A vertical bar shows none unless forced.
    for (uint32_t styles : {0u, uint32_t(UI_PROGRESS_STYLE_TEXT_ALWAYS)}) {
        FrameId bar = Bar(UiCtlProgressProc, {30, 100}, styles | CTL_PROGRESS_STYLE_PERCENT);
        EXPECT_EQ(!Layer(bar, 8).empty(), styles != 0);
        EXPECT_FALSE(Layer(bar, 4).empty());
    }
}

TEST_F(UiProgressTest, FadeBetweenFillsRunsOnTicksAndIdleTicksRebuildNothing) {
    FrameId bar = Bar(UiCtlProgressProc);
    CtlMsgSendValue(bar, UI_PROGRESS_STAT_MSG_SKIN, 1u);   // from none: no fade
    Update();
    const HGrModel fill = Layer(bar, 4)[0];
    Tick();
    Update();
    EXPECT_EQ(Layer(bar, 4)[0], fill);   // nothing was rebuilt
    EXPECT_TRUE(Layer(bar, 5).empty());

    CtlMsgSendValue(bar, UI_PROGRESS_STAT_MSG_SKIN, 2u);   // a fade from source 1 to 2
    Update();
    ASSERT_EQ(Layer(bar, 5).size(), 1u);
    EXPECT_EQ(Alpha(Layer(bar, 5)[0]), 255u);   // the old fill, fully shown at first
    Tick(100);
    EXPECT_LT(Alpha(Layer(bar, 5)[0]), 255u);
    EXPECT_GT(Alpha(Layer(bar, 5)[0]), 0u);
    for (int i = 0; i < 20; ++i)   // past 0.2 s: the old fill goes
        Tick(50);
    Update();
    EXPECT_TRUE(Layer(bar, 5).empty());
}

TEST_F(UiProgressTest, BarsAnswerTheirInsetsAndSizes) {
    struct Case {
        FFrameProc proc;
        uint32_t styles;
        RectF insets;
    };
    for (const Case& c : {Case{UiCtlProgressProc, 0, {2, 2, 2, 2}},
                          Case{UiCtlProgressProc, UI_PROGRESS_STYLE_LARGE, {0, 0, 0, 0}},
                          Case{UiCtlProgressActionProc, 0, {4, 2, 4, 2}},
                          Case{UiCtlProgressMissionProc, 0, {2, 2, 2, 2}},
                          Case{UiCtlProgressSmoothProc, 0, {0, 0, 0, 0}}}) {
        FrameId bar = Bar(c.proc, {200, 20}, c.styles);
        ExpectRectF(FrameGetInsets(bar), c.insets);
        EXPECT_TRUE(FrameHasClass(bar, CtlProgressProc));
    }
}

TEST_F(UiProgressTest, ActionPulseAndMissionColourFadeRunOnTicks) {
    FrameId action = Bar(UiCtlProgressActionProc);
    CtlMsgSendValue(action, UI_PROGRESS_ACTION_MSG_SKIN, 1u);
    FrameMsgSend(action, UI_PROGRESS_ACTION_MSG_PULSE, nullptr, nullptr);
    Update();
    ASSERT_EQ(Layer(action, 9).size(), 1u);
    Tick(100);
    const uint32_t rising = Alpha(Layer(action, 9)[0]);
    Tick(100);
    EXPECT_GT(Alpha(Layer(action, 9)[0]), rising);
    for (int i = 0; i < 30; ++i)   // past 1.2 s: the pulse is over
        Tick(50);
    Update();
    EXPECT_TRUE(Layer(action, 9).empty());

    FrameId mission = Bar(UiCtlProgressMissionProc);
    const uint32_t red = 0xffff0000;
    FrameMsgSend(mission, UI_PROGRESS_MISSION_MSG_FILL_COLOR, const_cast<uint32_t*>(&red), nullptr);
    ASSERT_EQ(Layer(mission, 4).size(), 1u);
    Tick(250);
    const uint32_t halfway = Model(Layer(mission, 4)[0])->Submodel(0).color;
    EXPECT_EQ(halfway >> 16 & 0xff, 0xffu);
    EXPECT_GT(halfway & 0xff, 0u);
    EXPECT_LT(halfway & 0xff, 0xffu);
    for (int i = 0; i < 20; ++i)
        Tick(50);
    EXPECT_EQ(Model(Layer(mission, 4)[0])->Submodel(0).color, red);
}

TEST_F(UiProgressTest, SmoothBarFlashDecays) {
    FrameId bar = Bar(UiCtlProgressSmoothProc, {100, 3});
    CtlMsgSendValue(bar, UI_PROGRESS_SMOOTH_MSG_COLOR, 0xff204060u);
    ASSERT_EQ(Layer(bar, 1).size(), 1u);
    EXPECT_EQ(Model(Layer(bar, 1)[0])->Submodel(0).color, 0xff204060u);
    EXPECT_EQ(Model(Layer(bar, 0)[0])->Submodel(0).color, 0xff000000u);
    FrameMsgSend(bar, UI_PROGRESS_SMOOTH_MSG_FLASH, nullptr, nullptr);
    EXPECT_EQ(Model(Layer(bar, 1)[0])->Submodel(0).color, 0xffffffffu);
    uint32_t last = 0xff;
    for (int i = 0; i < 8; ++i) {
        Tick(50);
        const uint32_t blue = Model(Layer(bar, 1)[0])->Submodel(0).color & 0xff;
        EXPECT_LE(blue, last);
        last = blue;
    }
    for (int i = 0; i < 100; ++i)
        Tick(50);
    EXPECT_EQ(Model(Layer(bar, 1)[0])->Submodel(0).color, 0xff204060u);
}

}   // namespace
