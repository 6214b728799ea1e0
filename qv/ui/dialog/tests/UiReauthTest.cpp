// The re-authentication panel: its button opens one login dialog and comes back when it closes;
// its parts' places.
#include <gtest/gtest.h>

#include "base/testing/TestFiles.h"
#include "engine/controls/CtlBtn.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/dialog/UiReauth.h"

namespace {

// The login dialog the box opens: a plain frame.
uint32_t FakeLoginProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}

class UiReauthTest : public FrameDrawTest {
protected:
    void SetUp() override {
        TestFilesInstall();   // the skins' art
        FrameDrawTest::SetUp();
        UseBuiltInFont();
        CFrameFakeDecoder::Install();
        UiErrorSetReauthDialogProc(FakeLoginProc);
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {800, 600});
    }
    void TearDown() override {
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
        UiErrorSetReauthDialogProc(nullptr);
        TestFilesRemove();
    }
    FrameId m_parent = 0;
};

TEST_F(UiReauthTest, TheButtonWaitsForTheLoginDialogToClose) {
    const FrameId panel = FrameCreate(m_parent, 0, 4, UiReauthPanelProc, nullptr, nullptr);
    const FrameId button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
    for (uint32_t answer : {6u, 7u}) {
        SCOPED_TRACE(answer);
        FrameMsgSend(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        EXPECT_FALSE(FrameIsEnabled(button));
        const FrameId box = FrameGetChild(panel, UI_REAUTH_CHILD_DIALOG);
        ASSERT_TRUE(box);
        // Cancelled or logged in, the box goes and the button may be used again.
        FrameMsgNotify(FrameGetChild(box, 0), answer, 0, 0);
        EXPECT_FALSE(FrameIsValid(box));
        EXPECT_TRUE(FrameIsEnabled(button));
    }
}

TEST_F(UiReauthTest, TextAndButtonSitAtTheirShares) {
    const FrameId panel = FrameCreate(m_parent, 0, 4, UiReauthPanelProc, nullptr, nullptr);
    const Vector2 pos = {0, 0};
    const Vector2 size = {400, 200};
    FrameSetRect(panel, &pos, &size);
    FrameLayoutUpdate();
    ExpectRectF(FrameGetFrameRect(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT)), {50, 90, 350, 190});
    const RectF button = FrameGetFrameRect(FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON));
    EXPECT_FLOAT_EQ(button.y0, 50);
    EXPECT_FLOAT_EQ(button.x0 + button.x1, 400);   // centred
    EXPECT_GT(button.x1 - button.x0, 0);
}

}   // namespace
