// The re-authentication dialog: the fixed account and the character it keeps, and what each
// login result does, including the replaced-session box that must leave the dialog usable.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/CtlEdit.h"
#include "qv/ui/account/tests/ActDlgLoginFixture.h"
#include "qv/ui/dialog/UiError.h"

namespace {

// Runs the re-authentication dialog without a connection: LogIn sets a password and notifies as
// the login button, the wait child appears, and a posted result record removes it and leaves a
// note to the parent, a box or neither. SetUp fills the account before a dialog opens. TakeNotes
// and TakeTexts empty what they return, so the place of each call decides which step a check
// covers.
enum : uint32_t {
    AUTH_CHILD_BTN_LOGIN = 2,
    AUTH_CHILD_BTN_CANCEL = 3,
    AUTH_CHILD_WAIT = 4,
    AUTH_CHILD_BOX_ACCOUNT = 5,
    AUTH_CHILD_BOX_REPLACED = 6,
    AUTH_CHILD_BOX = 7,
};

const char16_t AUTH_ACCOUNT[] = u"traveller@lantern.moss";

class ActDlgAuthTest : public ActDlgLoginBaseTest {
protected:
    void SetUp() override {
        ActLoginTest::SetUp();
        // copy writes no terminator, so the array must already hold a zero behind the text.
        std::u16string(AUTH_ACCOUNT).copy(GcAuthGetAccount().email, GC_EMAIL_CHARS - 1);
        std::u16string(u"Aster Vale").copy(GcAuthGetAccount().characterName, GC_NAME_CHARS - 1);
    }
    FrameId Open() { return OpenDialog(16, ActDlgAuthProc, u"ActDlgAuth"); }
    void LogIn(const char16_t* password) const {
        CtlEditSetText(FrameGetChild(Page(), 4), password);
        FrameMsgNotify(FrameGetChild(m_dialog, AUTH_CHILD_BTN_LOGIN), FRAME_NOTIFY_EX, 0, 0);
    }
};

}   // namespace

TEST_F(ActDlgAuthTest, AccountIsFixedAndTheStoredCharacterLosesItsTags) {
    // This matches the account's character, "Aster Vale", only once the bracketed and
    // parenthesized parts are gone.
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Aster Vale [Lamp] (away)");
    Open();
    EXPECT_EQ(FrameTestStyles(Control(), 0x7000), 0x7000u);
    const FrameId account = FrameGetChild(Page(), 1);
    EXPECT_EQ(EditText(account), AUTH_ACCOUNT);
    EXPECT_FALSE(FrameIsEnabled(account));
    EXPECT_EQ(FrameGetChild(Page(), 2), 0u);   // no "BtnRemember"

    // Enabling the page again keeps the account field disabled.
    FrameEnable(Page(), 0);
    FrameEnable(Page(), 1);
    EXPECT_FALSE(FrameIsEnabled(account));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Page(), 4)));
    FrameDestroy(m_dialog);

    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"");
    Open();
    // Without a stored name the bit 0x2000 is missing: 0x7000 - 0x2000 = 0x5000.
    EXPECT_EQ(FrameTestStyles(Control(), 0x7000), 0x5000u);
}

TEST_F(ActDlgAuthTest, EachResultClosesRetriesOrShowsItsBox) {
    struct Case {
        uint32_t error;
        uint32_t boxCode;   // 0: none
        uint32_t note;      // 0: none
        bool loggedOut;
    };
    const Case cases[] = {
        {0, 0, 6, false},
        {1, 0, 0, false},
        {8, AUTH_CHILD_BOX, 0, true},
        {11, AUTH_CHILD_BOX_ACCOUNT, 0, false},
        {3039, AUTH_CHILD_BOX_REPLACED, 0, false},
        {7, AUTH_CHILD_BOX, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Error 8 clears the character name, so it is filled again for the cases that follow.
        std::u16string(u"Aster Vale").copy(GcAuthGetAccount().characterName, GC_NAME_CHARS - 1);
        Open();
        LogIn(u"quiet-harbour-17");
        ASSERT_NE(FrameGetChild(m_dialog, AUTH_CHILD_WAIT), 0u);
        EXPECT_FALSE(FrameIsEnabled(m_dialog));
        // Drops the texts asked for so far, so that the search for 247 sees only what the result
        // brings up.
        TakeTexts();
        GcLoginResult result = {};
        result.error = c.error;
        PostLogin(result);
        EXPECT_EQ(FrameGetChild(m_dialog, AUTH_CHILD_WAIT), 0u);
        // Only the expected box may exist: for 3039, child 6 is there while 5 and 7 are not. A
        // boxCode of 0 matches none of the three, so all must be absent.
        for (uint32_t code : {uint32_t(AUTH_CHILD_BOX_ACCOUNT), uint32_t(AUTH_CHILD_BOX_REPLACED),
                              uint32_t(AUTH_CHILD_BOX)})
            EXPECT_EQ(FrameGetChild(m_dialog, code) != 0, code == c.boxCode) << code;
        const std::vector<ActLoginNote> notes = TakeNotes();
        EXPECT_EQ(notes.size(), c.note ? 1u : 0u);
        // EXPECT_EQ does not stop the test on a failure, so notes[0] has to be guarded against an
        // empty vector.
        if (c.note && !notes.empty()) {
            EXPECT_EQ(notes[0].id, c.note);
        }
        EXPECT_EQ(GcAuthGetAccount().characterName[0] == 0, c.loggedOut);
        bool shows247 = false;
        for (const std::u16string& text : TakeTexts())
            shows247 = shows247 || text.find(u"247") != std::u16string::npos;
        EXPECT_EQ(shows247, c.error == 3039);

        // Closing any box gives the dialog back.
        if (c.boxCode) {
            FrameMsgNotify(FrameGetChild(m_dialog, c.boxCode), UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
            EXPECT_EQ(FrameGetChild(m_dialog, c.boxCode), 0u);
            EXPECT_TRUE(FrameIsEnabled(m_dialog));
        }
        FrameDestroy(m_dialog);
    }
}

TEST_F(ActDlgAuthTest, CancelAndTheWaitDialogsCancel) {
    Open();
    FrameMsgNotify(FrameGetChild(m_dialog, AUTH_CHILD_BTN_CANCEL), FRAME_NOTIFY_EX, 0, 0);
    std::vector<ActLoginNote> notes = TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, 7u);

    // The parent only records the cancel, so the same dialog is still there to log in.
    LogIn(u"quiet-harbour-17");
    const FrameId wait = FrameGetChild(m_dialog, AUTH_CHILD_WAIT);
    // Cancelling the wait only disables it; the result with error 1 then gives the dialog back,
    // and the parent gets no note.
    FrameMsgNotify(wait, 7, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(wait));
    GcLoginResult cancelled = {};
    cancelled.error = 1;
    PostLogin(cancelled);
    EXPECT_TRUE(FrameIsEnabled(m_dialog));
    EXPECT_TRUE(TakeNotes().empty());
}
