// The edit box skin: which conversion-mode icon an edit shows for the input method's state, and
// the procedures and metrics it hands the engine edit for its input-method windows.
#include <gtest/gtest.h>

#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImeCand.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

TEST(UiCtlEditConversion, IconFollowsFocusLanguageAndMode) {
    struct Case {
        bool focused;
        uint32_t language, mode;
        int32_t want;
    };
    for (const Case& c : {Case{false, 2, 0x30000, -1}, Case{false, 3, 1, -1}, Case{true, 0, 1, -1},
                          Case{true, 5, 0x30000, -1}, Case{true, 2, 0, 0}, Case{true, 1, 1, 1},
                          Case{true, 3, 1, 3}, Case{true, 2, 0x30000, 7}, Case{true, 2, 0x30001, 7},
                          Case{true, 3, 0x30000, 18}, Case{true, 3, 0x10001, 16}}) {
        SCOPED_TRACE(testing::Message() << c.focused << " " << c.language << " " << c.mode);
        EXPECT_EQ(UiCtlEditConversionIcon(c.focused, c.language, c.mode), c.want);
    }
}

TEST(UiCtlEditConversionDeathTest, ModeAboveAWordNeedsAChineseLanguage) {
    EXPECT_DEATH(UiCtlEditConversionIcon(true, 1, 0x10000), "IME_LANG_CHT");
}

class UiCtlEditTest : public UiCtlTest {};

TEST_F(UiCtlEditTest, SkinHandsTheEditItsWindowsAndInsets) {
    const FrameId edit = FrameCreate(m_parent, 0x300, 0, UiCtlEditProc, nullptr, nullptr);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    ExpectRectF(FrameGetInsets(edit), {6, 3, 6, 3});

    CtlEditChildProcs procs = {};
    FrameMsgSend(edit, CTL_EDIT_MSG_CHILD_PROCS, nullptr, &procs);
    EXPECT_EQ(procs.candidateProc, UiCtlImeCandProc);
    EXPECT_EQ(procs.readingProc, UiCtlImeReadingProc);
    EXPECT_EQ(procs.scrollProc, UiCtlScrollProc);

    CtlEditCapsWarning caps = {};
    FrameMsgSend(edit, CTL_EDIT_MSG_CAPS_WARNING, nullptr, &caps);
    EXPECT_EQ(caps.classProc, UiCtlTipProc);
    ASSERT_TRUE(caps.codedText);

    const FrameId candidates = FrameCreate(m_parent, 0, 1, UiCtlImeCandProc, nullptr, nullptr);
    EXPECT_TRUE(FrameHasClass(candidates, UiCtlFrameArtProc));
    CtlImeCandMetrics metrics = {};
    FrameMsgSend(candidates, CTL_IMECAND_MSG_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.nextProc, UiCtlImeCandNextProc);
    EXPECT_EQ(metrics.prevProc, UiCtlImeCandPrevProc);
    EXPECT_EQ(metrics.itemProc, UiCtlImeCandItemProc);
    EXPECT_EQ(metrics.counterProc, UiCtlImeCandTextProc);
    EXPECT_FLOAT_EQ(metrics.columnNumberWidth, 24);
}

}   // namespace
