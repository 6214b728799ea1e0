// The portal login's dialogs: the secondary code handed to the portal library and how login
// results close the dialog; the game-account choice with its sorted list, the account already
// held and the single choice it sends.
#include <gmock/gmock.h>

#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlTextMl.h"
#include "qv/ui/account/tests/ActDlgMatrixFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

std::u16string CodedOf(FrameId markup) {
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(markup, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

class ActDlgSecondaryAuthTest : public ActDlgTest {
protected:
    // Everything but error stays zero, so whatever the dialog does differently between two calls
    // comes from the error code alone.
    static void SendLoginResult(uint32_t error) {
        GcLoginResult result = {};
        result.error = error;
        Reply(GC_CODE_LOGIN, &result, sizeof result);
    }
};

TEST_F(ActDlgSecondaryAuthTest, KindFourExplainsDifferentlyAndTheBoxStartsTicked) {
    // 0 and 5 lie on either side of 4: a dialog testing for nonzero, or for 4 and above, would
    // show the wrong text for 5.
    for (uint32_t kind : {0u, 4u, 5u}) {
        SCOPED_TRACE(kind);
        const FrameId dialog = Open(ActDlgSecondaryAuthProc, FrameMsgWord(kind));
        EXPECT_EQ(CodedOf(FrameGetChild(dialog, ACT_SECONDARY_CHILD_TEXT)),
                  TextEncode(kind == 4 ? 99707 : 88922));
        EXPECT_EQ(CtlMsgQuery72(FrameGetChild(dialog, ACT_SECONDARY_CHILD_CHECK)), 1u);
        FrameDestroy(dialog);
    }
}

TEST_F(ActDlgSecondaryAuthTest, OkHandsTheCodeAndTheBoxToThePortalOnce) {
    const FrameId dialog = Open(ActDlgSecondaryAuthProc, FrameMsgWord(0));
    const FrameId edit = FrameGetChild(dialog, ACT_SECONDARY_CHILD_EDIT);
    // The space and the letter must not use up any of the eight places. If they did, the first
    // eight characters would leave only 123456.
    TypeText(edit, u"12 34a5678901");
    EXPECT_EQ(EditText(edit), u"12345678");                    // digits only, eight of them
    Press(FrameGetChild(dialog, ACT_SECONDARY_CHILD_CHECK));   // untick
    const FrameId ok = FrameGetChild(dialog, ACT_SECONDARY_CHILD_OK);
    Press(ok);
    // The trailing 0 is the remember argument after the untick, and a single line in the log means
    // a single request.
    EXPECT_THAT(ActClientLog::Take(), ElementsAre(u"secondary 12345678 0"));
    EXPECT_FALSE(FrameIsEnabled(ok));
    // Sending the code does not end the dialog; the owner hears DONE only on a cancel or a login
    // result, as the next test shows.
    EXPECT_THAT(TakeNotes(), IsEmpty());
}

TEST_F(ActDlgSecondaryAuthTest, CancelAndEveryLoginResultEndTheDialog) {
    const FrameId dialog = Open(ActDlgSecondaryAuthProc, FrameMsgWord(0));
    const FrameId cancel = FrameGetChild(dialog, ACT_SECONDARY_CHILD_CANCEL);
    Press(cancel);
    EXPECT_FALSE(FrameIsEnabled(cancel));
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_SECONDARY_NOTIFY_DONE, u""}));
    EXPECT_THAT(ActClientLog::Take(), IsEmpty());   // the owner cancels the login
    FrameDestroy(dialog);

    // Results the portal login survives leave Cancel usable.
    struct Case {
        uint32_t error;
        bool cancelStays;
    };
    // 0 and 7 turn Cancel off and the other four leave it on, yet each of the six sends exactly
    // one DONE.
    for (const Case& c : {Case{0, false}, Case{7, false}, Case{42, true}, Case{49, true},
                          Case{241, true}, Case{244, true}}) {
        SCOPED_TRACE(c.error);
        // Each case needs a new dialog, since the result before it may have left Cancel off.
        const FrameId again = Open(ActDlgSecondaryAuthProc, FrameMsgWord(0));
        SendLoginResult(c.error);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(again, ACT_SECONDARY_CHILD_CANCEL)), c.cancelStays);
        EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_SECONDARY_NOTIFY_DONE, u""}));
        FrameDestroy(again);
    }
    const FrameId last = Open(ActDlgSecondaryAuthProc, FrameMsgWord(0));
    // An app event with another code arrives by the same broadcast and must not end the dialog.
    Reply(GC_CODE_EMAIL_VALIDATION, nullptr, 0);
    EXPECT_THAT(TakeNotes(), IsEmpty());
    FrameDestroy(last);
}

class ActDlgChooseAccountTest : public ActDlgTest {
protected:
    void SetUp() override {
        ActDlgTest::SetUp();
        // The handler registered in the base SetUp looks at m_textNote when a note arrives, so
        // naming it afterwards is early enough.
        m_textNote = ACT_CHOOSE_NOTIFY_CHOSEN;
    }
    FrameId OpenChoice(std::vector<std::u16string> accounts) {
        ActClientLog::accounts = std::move(accounts);
        m_dialog = Open(ActDlgChooseAccountProc, nullptr);
        return m_dialog;
    }
    FrameId List() const { return FrameGetChild(m_dialog, ACT_CHOOSE_CHILD_LIST); }
    bool OkEnabled() const { return FrameIsEnabled(FrameGetChild(m_dialog, ACT_CHOOSE_CHILD_OK)); }
    // The names in list order, the selected one marked with '*'.
    std::vector<std::u16string> Shown() const {
        std::vector<std::u16string> names;
        uint32_t selected = 0;
        // The result has to be kept apart from the code: with nothing selected, selected stays 0,
        // which is also the code of a real item.
        const bool any = CtlFrameListGetSelection(List(), &selected) != 0;
        FrameId item = 0;
        uint32_t code = 0;
        CtlFrameListFindItem(List(), CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            std::u16string name = ShownText(FrameGetChild(item, 1));
            names.push_back(any && code == selected ? u"*" + name : name);
            // Passes the current code and gets the next item and its code back; item becomes 0
            // after the last one, which ends the loop.
            CtlFrameListFindItem(List(), CTL_FRAMELIST_REL_AFTER, code, &item, &code);
        }
        return names;
    }

    FrameId m_dialog = 0;
};

TEST_F(ActDlgChooseAccountTest, ListsTheAccountsSortedWithTheFirstChosen) {
    OpenChoice({u"Zed", u"alpha", u"Beta"});
    // The order goes by character code, so capitals precede small letters: B, Z, then a.
    EXPECT_THAT(Shown(), ElementsAre(u"*Beta", u"Zed", u"alpha"));
    EXPECT_TRUE(OkEnabled());
    Press(FrameGetChild(m_dialog, ACT_CHOOSE_CHILD_OK));
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_CHOOSE_NOTIFY_CHOSEN, u"Beta"}));
    // One choice only: OK stays off, and a repeated click on an item does nothing more.
    EXPECT_FALSE(OkEnabled());
    // Item codes follow the client's order, not the sorted one, so 0 is Zed here although Beta is
    // listed first.
    FrameMsgNotify(CtlFrameListGetItemFrameId(List(), 0), 8, 0, 0);
    EXPECT_THAT(TakeNotes(), IsEmpty());
}

TEST_F(ActDlgChooseAccountTest, AccountAlreadyHeldCannotBeChosen) {
    ActClientLog::hasHeld = true;
    ActClientLog::held = u"Beta";
    OpenChoice({u"Zed", u"Beta"});
    // Beta sorts first and so is the choice at opening, but being held it keeps OK off.
    EXPECT_FALSE(OkEnabled());
    const FrameId beta = CtlFrameListGetItemFrameId(List(), 1);
    FrameMsgNotify(beta, 8, 0, 0);   // a repeated click presses OK only when it may be pressed
    EXPECT_THAT(TakeNotes(), IsEmpty());

    const FrameId zed = CtlFrameListGetItemFrameId(List(), 0);
    FrameMsgNotify(zed, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    EXPECT_THAT(Shown(), ElementsAre(u"Beta", u"*Zed"));
    EXPECT_TRUE(OkEnabled());
    // On an item that may be chosen, the repeated click does the work of OK and sends the name.
    FrameMsgNotify(zed, 8, 0, 0);
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_CHOOSE_NOTIFY_CHOSEN, u"Zed"}));
}

TEST_F(ActDlgChooseAccountTest, EmptyListLeavesOnlyCancel) {
    OpenChoice({});
    EXPECT_THAT(Shown(), IsEmpty());
    EXPECT_FALSE(OkEnabled());
    Press(FrameGetChild(m_dialog, ACT_CHOOSE_CHILD_CANCEL));
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_CHOOSE_NOTIFY_CANCEL, u""}));
}

}   // namespace
