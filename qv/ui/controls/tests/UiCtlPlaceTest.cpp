// Stat lines show signed numbers through two texts; a placement handle's double click puts its
// window back where the customisation found it.
#include <gtest/gtest.h>

#include "base/rtl/Array.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefConst.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

class UiCtlPlaceTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        PrefInitialize();
    }
    static std::u16string Coded(const char16_t* text) {
        std::u16string words;
        for (; *text; ++text)
            words.push_back(*text);
        return words;
    }
};

TEST_F(UiCtlPlaceTest, StatNumberBelowZeroShowsItsSizeInTheNegativeText) {
    const FrameId stat = FrameCreate(m_parent, 0, 0, UiCtlStatProc, nullptr, nullptr);
    struct Case {
        int32_t number;
        uint32_t textId, shown;
    };
    for (const Case& c : {Case{-5, 5, 5}, Case{0, 4, 0}, Case{12, 4, 12}}) {
        SCOPED_TRACE(c.number);
        FrameMsgSend(stat, UI_STAT_MSG_SET_NUMBER, FrameMsgWord(uint32_t(c.number)), nullptr);
        TArray<char16_t> coded;
        FrameMsgSend(FrameGetChild(stat, 1), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        EXPECT_EQ(Coded(coded.Ptr()),
                  Coded(TextEncodeParams(c.textId, TEXT_PARAM_NUM_FIRST, c.shown, 0)));
    }
}

TEST_F(UiCtlPlaceTest, DoubleClickRestoresThePlacementFromTheStart) {
    constexpr uint32_t PREF = 3, CODE = 5;
    const FrameId window = Window(m_parent, PROC_B, {100, 100}, {200, 150}, 0, CODE);
    FrameLayoutUpdate();
    PrefWindow opening = {};
    PrefGetWindow(PREF, &opening);
    UiPlaceCreate create = {CODE, PREF};
    const FrameId handle = FrameCreate(m_parent, 0, 0, UiCtlPlaceProc, &create, nullptr);
    FrameLayoutUpdate();

    // The player moves the window twice, each move saved.
    PrefWindow moved = {PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_BOTTOM, 300, 200, 500, 350};
    PrefSetWindow(PREF, moved);
    moved.left = 320;
    PrefSetWindow(PREF, moved);

    FrameMsgNcState state = {1, 0, 12, 12};
    Send(handle, FRAME_MSG_NC_STATE, &state);
    PrefWindow now = {};
    PrefGetWindow(PREF, &now);
    EXPECT_EQ(now.flags & ~uint32_t(PREF_WINDOW_SHOWN),
              opening.flags & ~uint32_t(PREF_WINDOW_SHOWN));
    EXPECT_FLOAT_EQ(now.left, opening.left);
    EXPECT_FLOAT_EQ(now.bottom, opening.bottom);
    EXPECT_FLOAT_EQ(now.right, opening.right);
    EXPECT_FLOAT_EQ(now.top, opening.top);
    (void)window;
}

}   // namespace
