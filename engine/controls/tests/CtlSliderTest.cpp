// The slider: values and fractions, the knob snapped to whole values, dragging, stepping towards a
// track click, keys, the ideal size, and a range without steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlSlider.h"
#include "engine/event/Event.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A horizontal slider 100 by 20 in a parent (PROC_A) that records its notifications as
// "n<id> p<p1>". The default knob is 8 wide, so the knob travels 92 units.
class CtlSliderTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        m_parent = Window(0, PROC_A, {0, 0}, {400, 400});
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                m_noteLines.push_back("n" + std::to_string(notify->notifyId) + " p" +
                                      std::to_string(int32_t(notify->p1)));
            return 1u;
        });
    }
    void TearDown() override {
        ErrAssertSetRecordMode(false);
        FrameDrawTest::TearDown();
    }

    FrameId Slider(CtlSliderRange range, uint32_t styles = 0, Vector2 size = {100, 20}) {
        FrameId slider = FrameCreate(m_parent, styles, 0, CtlSliderProc, &range, nullptr);
        Vector2 at = {0, 0};
        FrameSetRect(slider, &at, &size);
        Update();
        Notes();
        return slider;
    }
    static void Mouse(FrameId slider, uint32_t msgId, float x, uint32_t state) {
        FrameMouseMsg msg = {msgId == FRAME_MSG_MOUSE_MOVE ? BUTTONS : 0u, 0, x, 8, 0, state, 0};
        Send(slider, msgId, &msg);
    }
    static void Key(FrameId slider, uint32_t token) {
        FrameMsgKey key = {token, 0, 0};
        Send(slider, FRAME_MSG_KEY_DOWN, &key);
    }
    static int32_t Value(FrameId slider) { return int32_t(CtlMsgGet72(slider)); }
    // Where the knob model has been moved along x.
    static float KnobShift(FrameId slider) {
        const auto& knobs = Layer(slider, 5);
        if (knobs.size() != 1)
            return -1;
        uint32_t count = 0;
        const GrMatrix* transforms = Model(knobs[0])->SubmodelTransforms(0, &count);
        return count ? transforms[0].m[0][3] : -1;
    }

    FrameId m_parent = 0;
};

}   // namespace

TEST_F(CtlSliderTest, ValuesAreFractionsOfTheRangeAndTheKnobSitsAtTheWholeValue) {
    FrameId slider = Slider({0, 10});
    CtlMsgSet71(slider, 5);
    EXPECT_EQ(Value(slider), 5);
    Update();
    EXPECT_FLOAT_EQ(KnobShift(slider), 46);   // half of the travel
    EXPECT_THAT(Notes(), IsEmpty());          // a value set by a caller is not announced

    ErrAssertSetRecordMode(true);
    CtlMsgSet71(slider, 11);
    EXPECT_STREQ(ErrAssertLastRecorded(), "value <= m_range.max");
    CtlMsgSet71(slider, -1);
    EXPECT_STREQ(ErrAssertLastRecorded(), "value >= m_range.min");
    EXPECT_EQ(Value(slider), 5);

    // A new range keeps the fraction.
    CtlSliderRange range = {100, 120};
    CtlMsgSet70(slider, &range);
    EXPECT_EQ(Value(slider), 110);
}

TEST_F(CtlSliderTest, DraggingAnnouncesWholeValuesOnlyAndTheReleaseSnaps) {
    FrameId slider = Slider({0, 10});
    CtlMsgSet71(slider, 5);
    Update();
    Mouse(slider, FRAME_MSG_MOUSE_DOWN, 51, 1);   // on the knob (46 to 54), 1 right of its centre
    Mouse(slider, FRAME_MSG_MOUSE_MOVE, 53, 1);   // 5.2 steps: still 5
    Mouse(slider, FRAME_MSG_MOUSE_MOVE, 61, 1);   // 6.1
    Mouse(slider, FRAME_MSG_MOUSE_MOVE, 62, 1);   // 6.2
    EXPECT_THAT(Notes(), ElementsAre("n6 p0", "n7 p6"));
    EXPECT_NEAR(KnobShift(slider), 55.2f, 1e-4f);
    Mouse(slider, FRAME_MSG_MOUSE_UP, 62, 0);
    EXPECT_THAT(Notes(), ElementsAre("n8 p6"));
    EXPECT_EQ(Value(slider), 6);
    // Snapped: one key step later the value is exactly 7, not 7.2.
    Key(slider, KEY_RIGHT);
    EXPECT_THAT(Notes(), ElementsAre("n7 p7"));
    Update();
    EXPECT_NEAR(KnobShift(slider), 64.4f, 1e-4f);
}

TEST_F(CtlSliderTest, ATrackClickStepsAtOnceThenEveryStepPeriodUntilThePointer) {
    FrameId slider = Slider({0, 10});
    Mouse(slider, FRAME_MSG_MOUSE_DOWN, 90, 1);   // target (90 - 4) / 92: value 9 is nearest
    EXPECT_THAT(Notes(), ElementsAre("n6 p0", "n7 p1"));
    FrameTimersAdvance(0.125f);
    EXPECT_THAT(Notes(), IsEmpty());
    FrameTimersAdvance(0.125f);
    EXPECT_THAT(Notes(), ElementsAre("n7 p2"));
    // Then every 1 / (max - min) = 0.1 s.
    for (int32_t value = 3; value <= 9; ++value) {
        FrameTimersAdvance(0.05f);
        EXPECT_THAT(Notes(), IsEmpty());
        FrameTimersAdvance(0.05f);
        EXPECT_THAT(Notes(), ElementsAre("n7 p" + std::to_string(value)));
    }
    FrameTimersAdvance(1.0f);
    EXPECT_THAT(Notes(), IsEmpty());
    Mouse(slider, FRAME_MSG_MOUSE_UP, 90, 0);
    EXPECT_THAT(Notes(), ElementsAre("n8 p9"));

    // The pointer moving back with the button held turns the walk round; the release stops it.
    Mouse(slider, FRAME_MSG_MOUSE_DOWN, 4, 1);
    Mouse(slider, FRAME_MSG_MOUSE_MOVE, 96, 1);
    FrameTimersAdvance(0.25f);
    Mouse(slider, FRAME_MSG_MOUSE_UP, 96, 0);
    FrameTimersAdvance(1.0f);
    EXPECT_THAT(Notes(), ElementsAre("n6 p0", "n7 p8", "n7 p9", "n8 p9"));
}

TEST_F(CtlSliderTest, ArrowKeysStepByOneValue) {
    FrameId slider = Slider({0, 4});
    struct Case {
        uint32_t token;
        int32_t want;
    };
    const Case cases[] = {{KEY_RIGHT, 1}, {KEY_DOWN, 2}, {KEY_LEFT, 1},
                          {KEY_UP, 0},    {KEY_UP, 0},   {'A', 0}};
    for (const Case& c : cases) {
        Key(slider, c.token);
        EXPECT_EQ(Value(slider), c.want) << c.token;
    }
    EXPECT_THAT(Notes(), ElementsAre("n7 p1", "n7 p2", "n7 p1", "n7 p0"));
}

TEST_F(CtlSliderTest, IdealSizeIsHalfTheThicknessPerStep) {
    struct Case {
        CtlSliderRange range;
        uint32_t styles;
        Vector2 want;
    };
    const Case cases[] = {
        {{0, 10}, 0, {80, 16}},                          // knob height 16 across
        {{0, 10}, CTL_SLIDER_STYLE_VERTICAL, {8, 40}},   // knob width 8 across
        {{3, 3}, 0, {0, 16}},
    };
    for (const Case& c : cases) {
        FrameId slider = Slider(c.range, c.styles);
        ExpectIdealSize(slider, {500, 500}, c.want);
        FrameDestroy(slider);
    }
}

TEST_F(CtlSliderTest, ARangeWithoutStepsStaysAtItsStartAndIgnoresKeysAndTrackClicks) {
    FrameId slider = Slider({3, 3});
    EXPECT_EQ(Value(slider), 3);
    EXPECT_FLOAT_EQ(KnobShift(slider), 0);
    Key(slider, KEY_RIGHT);
    Mouse(slider, FRAME_MSG_MOUSE_DOWN, 90, 1);   // the track: no step, no timer
    FrameTimersAdvance(1.0f);
    Mouse(slider, FRAME_MSG_MOUSE_UP, 90, 0);
    Mouse(slider, FRAME_MSG_MOUSE_DOWN, 4, 1);   // the knob: a drag that cannot move it
    Mouse(slider, FRAME_MSG_MOUSE_MOVE, 80, 1);
    Mouse(slider, FRAME_MSG_MOUSE_UP, 80, 0);
    CtlMsgSet71(slider, 3);
    Update();
    EXPECT_THAT(Notes(), ElementsAre("n6 p0", "n8 p3", "n6 p0", "n8 p3"));
    EXPECT_EQ(Value(slider), 3);
    EXPECT_FLOAT_EQ(KnobShift(slider), 0);
}

TEST_F(CtlSliderTest, DrawsTrackAndKnobInTheirLayers) {
    FrameId slider = Slider({0, 10}, CTL_SLIDER_STYLE_VERTICAL, {20, 100});
    EXPECT_EQ(Layer(slider, 4).size(), 1u);
    EXPECT_EQ(Layer(slider, 5).size(), 1u);
    CtlMsgSet71(slider, 10);
    Update();
    uint32_t count = 0;
    const GrMatrix* transforms = Model(Layer(slider, 5)[0])->SubmodelTransforms(0, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_FLOAT_EQ(transforms[0].m[1][3], 84);   // a vertical knob moves along y: 100 - 16
}
