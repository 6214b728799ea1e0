// The delete and rename dialogs: the typed confirmations, the confirm buttons, the rename replies
// and the rename credits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImageList.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/char/CharDlg.h"
#include "qv/ui/char/tests/CharSelTestFixture.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiNameCreator.h"

namespace {

constexpr uint32_t ENGLISH_NAMES = 2;   // the name mode

// Fixture that drives one dialog at a time. Open stores the frame in m_dialog, and Child,
// TypeInto, Click and RenameReply all address that frame, so a test that wants a second dialog
// first closes or destroys the one it has.
class CharDlgTest : public CharSelTest {
protected:
    void SetUp() override {
        CharSelTest::SetUp();
        m_nameIds = {CHAR_DLG_NOTIFY_DONE};
    }
    FrameId Open(FFrameProc proc) {
        m_dialog = FrameCreate(m_parent, 0x30, 15, proc, m_name, nullptr);
        FramePushClass(m_dialog, UiCtlDlgProc, 0);
        return m_dialog;
    }
    // Gives 0 while the dialog has no such child, so the tests can use the result as a truth value
    // for parts that appear later, such as the error.
    FrameId Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    // Typing: the new text, then the change notification typing sends. A name creator takes it
    // in its edit, in the English mode of the account's name modes.
    void TypeInto(uint32_t code, const char16_t* text) {
        FrameId edit = Child(code);
        // The code may name a plain edit or a whole name creator; for the latter the frame is
        // swapped for its inner edit once the mode is set.
        if (FrameHasClass(edit, UiNameCreatorProc)) {
            const FrameId modes = FrameGetChild(edit, UI_NAMECREATOR_CHILD_MODES);
            for (uint32_t i = 0; i < CtlDropListGetCount(modes); ++i) {
                // A mode is found by its item data but selected by its index, hence the search.
                // One that is already selected is left alone and sends no second notification.
                if (CtlDropListGetItemData(modes, i) == ENGLISH_NAMES &&
                    CtlDropListGetSelection(modes) != int32_t(i)) {
                    FrameMsgSend(modes, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(i), nullptr);
                    FrameMsgNotify(modes, CTL_DROPLIST_NOTIFY_SELECT, i, 0);
                }
            }
            edit = FrameGetChild(edit, UI_NAMECREATOR_CHILD_EDIT);
        }
        FrameMsgSend(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
        FrameMsgNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    void Click(uint32_t code) { FrameMsgSend(Child(code), CTL_BTN_MSG_CLICK, nullptr, nullptr); }
    // Plays the answer to a rename. The record starts zeroed and the new name comes before the
    // old; the dialog compares them with its own rename, so swapped names would count as another
    // rename's reply.
    void RenameReply(uint32_t kind, uint32_t error, const char16_t* newName,
                     const char16_t* oldName) {
        GcRenameResult record = {error, {}, {}};
        StrCopy(record.newName, newName, GC_NAME_CHARS);
        StrCopy(record.oldName, oldName, GC_NAME_CHARS);
        Reply(m_dialog, kind, &record, sizeof record);
    }

    char16_t m_name[64] = u"Ann Able";
    FrameId m_dialog = 0;
};

// Case and surplus spaces are ignored, but the space between the words counts: "  ann   able "
// matches and "AnnAble" does not. All cases run on one dialog, so the button also has to switch
// off again after it was on.
TEST_F(CharDlgTest, DeleteWorksOnlyWhileTheTypedNameNormalisesToTheCharacters) {
    Open(CharDeleteDlgProc);
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_DELETE_OK)));
    struct Case {
        const char16_t* typed;
        bool enabled;
    };
    for (const Case& c : {Case{u"  ann   able ", true}, Case{u"Ann Abl", false},
                          Case{u"Ann Able", true}, Case{u"AnnAble", false}, Case{u"", false}}) {
        TypeInto(CHAR_DELETE_EDIT, c.typed);
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_DELETE_OK)), c.enabled)
            << std::string(c.typed, c.typed + StrLen(c.typed));
    }
}

TEST_F(CharDlgTest, DeleteNotifiesTheNameOrTheCancelAndCloses) {
    Open(CharDeleteDlgProc);
    // The dialog keeps its own copy of the name.
    StrCopy(m_name, u"Someone Else", 64);
    // Typed in lower case, so the "Ann Able" in the notification can be neither the typed text nor
    // the overwritten buffer.
    TypeInto(CHAR_DELETE_EDIT, u"ann able");
    Click(CHAR_DELETE_OK);
    std::vector<CharSelNote> notes = TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, CHAR_DLG_NOTIFY_DONE);
    EXPECT_EQ(notes[0].name, u"Ann Able");
    EXPECT_FALSE(FrameIsValid(m_dialog));

    // Open passes m_name again, so the name is put back before the second dialog.
    StrCopy(m_name, u"Ann Able", 64);
    Open(CharDeleteDlgProc);
    Click(CHAR_DELETE_CANCEL);
    EXPECT_EQ(TakeNoteIds(), std::vector<uint32_t>{CHAR_DLG_NOTIFY_CANCELLED});
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

TEST_F(CharDlgTest, ForcedRenameWantsAValidNameOtherThanTheOldOne) {
    Open(CharRenameDlgProc);
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_RENAME_CANCEL)));
    struct Case {
        const char16_t* typed;
        bool enabled;
    };
    // "ann  able" normalises to the old name and is refused like it, "Ann Bold" passes, and "x" is
    // refused although it differs from the old name.
    for (const Case& c : {Case{u"Ann Able", false}, Case{u"ann  able", false},
                          Case{u"Ann Bold", true}, Case{u"x", false}}) {
        TypeInto(CHAR_RENAME_NAME, c.typed);
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_RENAME_OK)), c.enabled)
            << std::string(c.typed, c.typed + StrLen(c.typed));
    }
    // A disabled dialog disables its buttons and its name entry.
    TypeInto(CHAR_RENAME_NAME, u"Ann Bold");
    // A valid name was entered just before, so it is the dialog's own state that turns the OK
    // button off.
    FrameEnable(m_dialog, 0);
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_RENAME_OK)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_RENAME_NAME)));
}

TEST_F(CharDlgTest, RenameRepliesCloseStayOrShowTheError) {
    for (FFrameProc proc : {CharRenameDlgProc, CharPaidRenameDlgProc}) {
        const uint32_t kind =
            proc == CharRenameDlgProc ? GC_CODE_RENAME_CHARACTER : GC_CODE_RENAME_CHARACTER_PAID;
        SCOPED_TRACE(kind);
        Account().renameCount = 0;
        Open(proc);
        const uint32_t name = proc == CharRenameDlgProc ? CHAR_RENAME_NAME : CHAR_PAID_NAME;
        TypeInto(name, u"Ann Bold");
        // Drops whatever opening and typing sent, so the checks below see the replies'
        // notifications alone.
        TakeNotes();
        // Another rename's reply, a short one, and the player's cancel leave the dialog as it is.
        RenameReply(kind, 0, u"Cy Cole", u"Ann Able");
        Reply(m_dialog, kind, nullptr, 0);
        RenameReply(kind, 1, u"Ann Bold", u"Ann Able");
        EXPECT_TRUE(TakeNotes().empty());
        EXPECT_TRUE(FrameIsValid(m_dialog));
        EXPECT_TRUE(FrameIsEnabled(m_dialog));
        // Error 30, unlike error 1, brings up the error child. The dialog stays open, and a later
        // success with the same names still closes it.
        RenameReply(kind, 30, u"Ann Bold", u"Ann Able");
        EXPECT_TRUE(Child(CHAR_RENAME_ERROR));
        EXPECT_TRUE(FrameIsValid(m_dialog));
        RenameReply(kind, 0, u"Ann Bold", u"Ann Able");
        std::vector<CharSelNote> notes = TakeNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].id, CHAR_DLG_NOTIFY_DONE);
        EXPECT_FALSE(FrameIsValid(m_dialog));
        // Only the paid rename spends a credit.
        EXPECT_EQ(Account().renameCount, kind == GC_CODE_RENAME_CHARACTER_PAID ? 1u : 0u);
    }
}

TEST_F(CharDlgTest, PaidRenameNeedsACreditTheConfirmationAndANewName) {
    struct Case {
        uint32_t credits;
        const char16_t* confirmation;
        const char16_t* newName;
        bool enabled;
    };
    // The first case has a good confirmation and name, so the lack of a credit alone holds the
    // button off; the last two fail on the confirmation and on an unchanged name.
    for (const Case& c :
         {Case{0, u"Ann Able", u"Ann Bold", false}, Case{1, u"Ann Able", u"Ann Bold", true},
          Case{1, u"ann able", u"Ann Bold", true}, Case{1, u"Ann Abl", u"Ann Bold", false},
          Case{1, u"Ann Able", u"Ann Able", false}}) {
        SCOPED_TRACE(c.credits);
        SetProduct(89, c.credits);
        Open(CharPaidRenameDlgProc);
        uint32_t creditImage = 0;
        FrameMsgSend(Child(CHAR_PAID_CREDIT_IMAGE), CTL_IMAGELIST_MSG_GET_INDEX, nullptr,
                     &creditImage);
        EXPECT_EQ(creditImage, c.credits ? CHAR_DLG_IMAGE_YES : CHAR_DLG_IMAGE_NO);
        EXPECT_EQ(CodedTextOf(Child(CHAR_PAID_CREDIT_TEXT)),
                  Coded(TextEncode(c.credits ? 87734 : 87733)));
        TypeInto(CHAR_PAID_CONFIRM_EDIT, c.confirmation);
        TypeInto(CHAR_PAID_NAME, c.newName);
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_RENAME_OK)), c.enabled);
        // Shorthand that holds for this table: the lower-case confirmation matches, and one
        // starting with 'A' matches when it has 8 characters, so "Ann Able" (8) does and "Ann Abl"
        // (7) does not.
        const bool match = c.confirmation[0] != u'A' || StrLen(c.confirmation) == 8;
        uint32_t matchImage = 0;
        FrameMsgSend(Child(CHAR_PAID_MATCH_IMAGE), CTL_IMAGELIST_MSG_GET_INDEX, nullptr,
                     &matchImage);
        EXPECT_EQ(matchImage, match ? CHAR_DLG_IMAGE_YES : CHAR_DLG_IMAGE_NO);
        EXPECT_EQ(CodedTextOf(Child(CHAR_PAID_MATCH_TEXT)),
                  Coded(TextEncode(match ? 87736 : 87735)));
        FrameDestroy(m_dialog);
    }
}

TEST_F(CharDlgTest, PaidRenameAsksBeforeItSpendsTheCredit) {
    SetProduct(89, 1);
    Open(CharPaidRenameDlgProc);
    TypeInto(CHAR_PAID_CONFIRM_EDIT, u"Ann Able");
    TypeInto(CHAR_PAID_NAME, u"Ann Bold");
    // Credit, confirmation and new name are all in place, yet OK only puts up a question as a
    // child of the dialog; no wait child and no notification exist at this point.
    Click(CHAR_RENAME_OK);
    EXPECT_TRUE(FrameHasClass(Child(CHAR_PAID_ASK), UiCtlDlgMsgProc));
    EXPECT_FALSE(Child(CHAR_RENAME_WAIT));
    EXPECT_TRUE(TakeNotes().empty());
}

}   // namespace
