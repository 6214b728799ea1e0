// The skins' answers to their engine controls' questions, their text colours, the bullets, and
// the class-wide art made once per frame system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlList.h"
#include "engine/controls/CtlScroll.h"
#include "engine/controls/CtlSlider.h"
#include "engine/controls/CtlTextSelectable.h"
#include "engine/controls/CtlView.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

using testing::ElementsAre;

namespace {

// Creates product control frames under the fixture's parent, puts the engine controls' questions
// to them and compares the answers, insets, ideal sizes and drawn layers with fixed values. What a
// skin draws is read from its layers, so a test that changes a frame's state invalidates the
// content and calls Update before it looks again. The last test differs in that it calls the
// skins' procedures directly, with a message header built by hand.
class UiCtlSkinTest : public UiCtlTest {
protected:
    FrameId Control(FFrameProc proc, uint32_t styles = 0, void* createParam = nullptr) {
        FrameId id = FrameCreate(m_parent, styles, 0, proc, createParam, nullptr);
        const Vector2 pos = {10, 10}, size = {200, 40};
        FrameSetRect(id, &pos, &size);
        FrameLayoutUpdate();
        return id;
    }
    // The colours of the text models in a layer.
    static std::vector<uint32_t> TextColors(FrameId frame, uint32_t layer) {
        std::vector<uint32_t> colors;
        for (HGrModel model : Layer(frame, layer))
            colors.push_back(Model(model)->Submodel(0).color);
        return colors;
    }
};

TEST_F(UiCtlSkinTest, SkinsAnswerTheirControlsMetrics) {
    FrameId list = Control(UiCtlListProc);
    // The structure starts zeroed and the expected values are all nonzero, so a skin that leaves
    // the question unanswered fails here instead of passing on leftovers.
    CtlListMetrics metrics = {};
    FrameMsgSend(list, CTL_LIST_MSG_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.scrollProc, UiCtlScrollProc);
    EXPECT_THAT((std::vector<float>{metrics.leftBorder, metrics.bottomBorder, metrics.rightBorder,
                                    metrics.topBorder, metrics.rowGap, metrics.columnGap}),
                ElementsAre(4, 2, 4, 2, 2, 2));

    FrameId view = Control(UiCtlViewProc);
    FFrameProc barClass = nullptr;
    FrameMsgSend(view, CTL_VIEW_MSG_SCROLL_CLASS, nullptr, &barClass);
    EXPECT_EQ(barClass, UiCtlScrollProc);

    FrameId slider = Control(UiCtlSliderProc);
    CtlSliderMetrics thumb = {};
    FrameMsgSend(slider, CTL_SLIDER_MSG_METRICS, nullptr, &thumb);
    EXPECT_THAT((std::vector<float>{thumb.trackThickness, thumb.knobHeight, thumb.knobWidth}),
                ElementsAre(16, 32, 32));

    // Style 0x2000 selects the thin bar, 10 thick instead of 16.
    for (uint32_t styles : {0u, 0x2000u}) {
        FrameId bar = Control(UiCtlScrollProc, styles);
        CtlScrollMetrics buttons = {};
        FrameMsgSend(bar, CTL_SCROLL_MSG_METRICS, nullptr, &buttons);
        EXPECT_FLOAT_EQ(buttons.thickness, styles ? 10 : 16);
    }
}

TEST_F(UiCtlSkinTest, SelectableTextFramesItselfWhileSelected) {
    FrameId text = Control(UiCtlSelectableTextProc, 0, const_cast<char16_t*>(u"Pick"));
    ExpectRectF(FrameGetInsets(text), {1, 0, 1, 2});
    Update();
    EXPECT_TRUE(Layer(text, 0).empty());
    EXPECT_EQ(Layer(text, 6).size(), 1u);   // the text, drawn by the skin
    // CtlMsg71 selects the text and CtlMsg70 below deselects it. The layer counts are read only
    // after the content is invalidated and updated, so they show what the skin drew for the new
    // state.
    CtlMsg71(text);
    FrameContentInvalidate(text);
    Update();
    EXPECT_EQ(Layer(text, 0).size(), 1u);   // the selection frame
    CtlMsg70(text);
    FrameContentInvalidate(text);
    Update();
    EXPECT_TRUE(Layer(text, 0).empty());
}

TEST_F(UiCtlSkinTest, BulletShowsOneOfItsTwoImages) {
    FrameId bullet = Control(UiCtlBulletProc);
    const Vector2 ideal = FrameGetIdealSizeUnbounded(bullet);
    EXPECT_FLOAT_EQ(ideal.x, 12);   // 10 and the inset on its right
    EXPECT_FLOAT_EQ(ideal.y, 10);
    // The image index runs opposite to the lit value: a new bullet shows image 0, as after SET_LIT
    // 1, and SET_LIT 0 gives image 1.
    EXPECT_EQ(CtlMsgQuery71(bullet), 0u);
    CtlMsgSendValue(bullet, UI_BULLET_MSG_SET_LIT, 0u);
    EXPECT_EQ(CtlMsgQuery71(bullet), 1u);
    CtlMsgSendValue(bullet, UI_BULLET_MSG_SET_LIT, 1u);
    EXPECT_EQ(CtlMsgQuery71(bullet), 0u);
}

TEST_F(UiCtlSkinTest, ClassArtIsMadeOncePerFrameSystem) {
    // Frames of the same skin share the art; the frame system's first meeting makes it.
    FrameId a = Control(UiCtlBulletProc);
    FrameId b = Control(UiCtlBulletProc);
    EXPECT_EQ(CtlMsgQuery71(a), CtlMsgQuery71(b));
    (void)Control(UiCtlBtnProc);
    FramePushClass(Control(UiCtlBtnProc), UiCtlDlgProc, 0);
    // A second making would leak the first: it is a broken invariant.
    FrameMsgHdr hdr = {0, FRAME_MSG_PROC_FIRST_USE, nullptr, 0, 0, 0};
    // The frames above have already brought each of these procedures its first use, so sending the
    // message again must stop at an assertion containing "!s_". Each death statement runs in a
    // child process, which leaves this process's shared art untouched for later tests.
    for (FFrameProc proc : {UiCtlBulletProc, UiCtlBtnProc, UiCtlDlgProc})
        EXPECT_DEATH(proc(&hdr, nullptr, nullptr), "!s_");
}

}   // namespace
