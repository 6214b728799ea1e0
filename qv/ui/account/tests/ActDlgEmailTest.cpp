// The e-mail dialogs: what each child's notification does in the validation dialog, the resent
// mail's results; the change of address with its refusals before any request, its request and
// its results.
#include <gmock/gmock.h>

#include <cstddef>

#include "engine/controls/CtlTextMl.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/account/tests/ActDlgMatrixFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A server's refusal with a plain error box (a lost connection would look for the resume record).
constexpr uint32_t ACT_SERVER_ERROR = 1234;

// Keeps the login result and the notification that refers to it as members, so that both stay
// alive while the dialog is open. The tests open the dialog themselves because the mail status
// differs between them.
class ActDlgValidationTest : public ActDlgTest {
protected:
    FrameId OpenValidation(uint32_t status = NET_MAIL_VALIDATION_RETURNED) {
        // Reset on each call, since one test opens the dialog several times in a loop.
        m_login = {};
        StrCopy(m_login.accountName, u"player@example.test", GC_EMAIL_CHARS);
        m_notify = {&m_login, status};
        m_dialog = Open(ActDlgValidationErrorProc, &m_notify);
        return m_dialog;
    }
    // Looked up afresh each time, because the wait dialog and the error box come and go; 0 means
    // there is no such child.
    FrameId Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    void Resend() {
        FrameMsgNotify(Child(ACT_VALIDATION_CHILD_RESEND), CTLTEXTML_NOTIFY_ANCHOR_CLICK, 1, 0);
    }
    static void Sent(uint32_t error) { Reply(GC_CODE_EMAIL_VALIDATION, &error, sizeof error); }

    GcLoginResult m_login = {};
    ActDlgLoginNotify m_notify = {};
    FrameId m_dialog = 0;
};

TEST_F(ActDlgValidationTest, ShowsTheAddressAndEachLinkDoesItsPart) {
    // Uses the rejected status, while the other tests take the default, returned, so both accepted
    // values are covered.
    OpenValidation(NET_MAIL_VALIDATION_REJECTED);
    TArray<char16_t> coded;
    FrameMsgSend(Child(ACT_VALIDATION_CHILD_ADDRESS), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    ASSERT_TRUE(coded.Count());
    // Compares the encoded text and its parameter, so the test does not depend on the displayed
    // wording.
    EXPECT_EQ(std::u16string(coded.Ptr()),
              TextEncodeParams(334, TEXT_PARAM_STR_FIRST, u"player@example.test", 0));

    FrameMsgNotify(Child(ACT_VALIDATION_CHILD_CHANGE), CTLTEXTML_NOTIFY_ANCHOR_CLICK, 1, 0);
    FrameMsgNotify(Child(ACT_VALIDATION_CHILD_CONTINUE), CTLTEXTML_NOTIFY_ANCHOR_CLICK, 1, 0);
    Press(Child(ACT_VALIDATION_CHILD_LOGOUT));
    // The dialog reports these three choices to its parent and carries none of them out, hence the
    // empty client log below.
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_VALIDATION_NOTIFY_CHANGE, u""},
                                         ActNote{1, ACT_VALIDATION_NOTIFY_CONTINUE, u""},
                                         ActNote{1, ACT_VALIDATION_NOTIFY_LOGOUT, u""}));
    EXPECT_THAT(ActClientLog::Take(), IsEmpty());
}

TEST_F(ActDlgValidationTest, OnlyAnUndeliveredMailOpensIt) {
    // Status 1 is neither rejected nor returned. The statement runs in a child process, and the
    // given text has to match that process's error output.
    EXPECT_DEATH(OpenValidation(1), "login.emailStatus == NET_MAIL_VALIDATION_REJECTED");
}

TEST_F(ActDlgValidationTest, ResentMailWaitsDisabledAndEachResultEndsTheWait) {
    // The last three fields describe the dialog after the reply: whether it takes input again,
    // whether an error box is open and what its parent was told.
    struct Case {
        uint32_t error;
        bool enabled;
        bool errorBox;
        std::vector<ActNote> notes;
    };
    // Success leaves the dialog disabled because the parent takes over; a cancelled request gives
    // it back at once; a server error keeps it disabled under the box.
    const Case cases[] = {
        {0, false, false, {ActNote{1, ACT_VALIDATION_NOTIFY_SENT, u""}}},
        {GC_ERROR_CANCELLED, true, false, {}},
        {ACT_SERVER_ERROR, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        OpenValidation();
        Resend();
        EXPECT_FALSE(FrameIsEnabled(m_dialog));
        EXPECT_TRUE(FrameHasClass(Child(ACT_VALIDATION_CHILD_WAIT), DlgNetCancelProc));
        // Taking the log also empties it, so each pass sees just its own request.
        EXPECT_THAT(ActClientLog::Take(), ElementsAre(u"validation mail"));
        Sent(c.error);
        EXPECT_EQ(Child(ACT_VALIDATION_CHILD_WAIT), 0u);
        EXPECT_EQ(FrameIsEnabled(m_dialog), c.enabled);
        EXPECT_EQ(Child(ACT_VALIDATION_CHILD_ERROR) != 0, c.errorBox);
        EXPECT_EQ(TakeNotes(), c.notes);
        Sent(0);   // no longer listening
        EXPECT_THAT(TakeNotes(), IsEmpty());
        // The next pass opens a new dialog, and this one must not be there to react to its reply.
        FrameDestroy(m_dialog);
    }
}

TEST_F(ActDlgValidationTest, ErrorBoxAndWaitDialogAnswersAreCarriedOut) {
    OpenValidation();
    Resend();
    ActClientLog::Take();
    // The meaning of 7 depends on the sender: from the wait dialog it cancels, from the error box
    // further down it tries again.
    FrameMsgNotify(Child(ACT_VALIDATION_CHILD_WAIT), 7, 0, 0);
    EXPECT_THAT(ActClientLog::Take(), ElementsAre(u"cancel 3"));
    // Cancelling disables the wait dialog but does not remove it; that is left to the result.
    EXPECT_FALSE(FrameIsEnabled(Child(ACT_VALIDATION_CHILD_WAIT)));
    // The reply after a cancellation may still be another error, and it then opens the box like
    // any failure.
    Sent(ACT_SERVER_ERROR);

    // The box's second button tries again; its first gives the dialog back.
    FrameMsgNotify(Child(ACT_VALIDATION_CHILD_ERROR), 7, 0, 0);
    EXPECT_THAT(ActClientLog::Take(), ElementsAre(u"validation mail"));
    // The retry used up the first box, so a second failure is needed to test the other button.
    Sent(ACT_SERVER_ERROR);
    FrameMsgNotify(Child(ACT_VALIDATION_CHILD_ERROR), 6, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(m_dialog));
    EXPECT_THAT(TakeNotes(), IsEmpty());
}

class ActDlgChangeEmailTest : public ActDlgTest {
protected:
    void SetUp() override {
        ActDlgTest::SetUp();
        // Tells the base fixture which notification carries a text and where in its GcEmailResult
        // the text lies, so that the notes can hold the new address.
        m_textNote = ACT_CHANGE_EMAIL_NOTIFY_CHANGED;
        m_textOffset = offsetof(GcEmailResult, newEmail);
        m_dialog = Open(ActDlgChangeEmailProc, nullptr);
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    bool SubmitEnabled() const { return FrameIsEnabled(Child(ACT_CHANGE_EMAIL_CHILD_SUBMIT)); }
    // Empties all three edits before typing, so text left from an earlier case neither mixes with
    // the new text nor keeps the submit button enabled.
    void Fill(const std::u16string& first, const std::u16string& second,
              const std::u16string& password) {
        for (uint32_t code : {ACT_CHANGE_EMAIL_CHILD_EDIT1, ACT_CHANGE_EMAIL_CHILD_EDIT2,
                              ACT_CHANGE_EMAIL_CHILD_PASSWORD})
            CtlEditSetText(Child(code), u"");
        TypeText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT1), first);
        TypeText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT2), second);
        TypeText(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD), password);
    }
    static void Changed(uint32_t error) {
        GcEmailResult result = {};
        result.error = error;
        StrCopy(result.email, u"old@example.test", GC_EMAIL_CHARS);
        StrCopy(result.newEmail, u"new@example.test", GC_EMAIL_CHARS);
        Reply(GC_CODE_CHANGE_EMAIL, &result, sizeof result);
    }

    FrameId m_dialog = 0;
};

TEST_F(ActDlgChangeEmailTest, SubmitWaitsForAllThreeFields) {
    EXPECT_FALSE(SubmitEnabled());
    // "x" and "y" are no addresses and do not even match: the button asks just for text in each
    // field, and the checks wait until it is pressed.
    TypeText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT1), u"x");
    TypeText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT2), u"y");
    EXPECT_FALSE(SubmitEnabled());
    TypeText(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD), u"z");
    EXPECT_TRUE(SubmitEnabled());   // even for an address that will be refused
    TArray<char16_t> coded;
    FrameMsgSend(Child(ACT_CHANGE_EMAIL_CHILD_TITLE), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    ASSERT_TRUE(coded.Count());
    EXPECT_EQ(std::u16string(coded.Ptr()),
              TextEncodeParams(310, TEXT_PARAM_STR_FIRST, u"old@example.test", 0));
    Press(Child(ACT_CHANGE_EMAIL_CHILD_CANCEL));
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_CHANGE_EMAIL_NOTIFY_CANCEL, u""}));
    EXPECT_THAT(ActClientLog::Take(), IsEmpty());
}

TEST_F(ActDlgChangeEmailTest, RefusedAddressesNeverReachTheServer) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        std::u16string shown;
    };
    // Each case fails for one reason. The first three repeat the address exactly, so a mismatch
    // cannot be the cause; the last differs in one capital letter and is otherwise acceptable.
    const Case cases[] = {
        {u"no-at-sign.test", u"no-at-sign.test",
         TextEncodeParams(ACT_CHANGE_EMAIL_TEXT_MALFORMED, TEXT_PARAM_STR_FIRST, u"no-at-sign.test",
                          0)},
        {u"name@nodot", u"name@nodot",
         TextEncodeParams(ACT_CHANGE_EMAIL_TEXT_MALFORMED, TEXT_PARAM_STR_FIRST, u"name@nodot", 0)},
        {u"old@example.test", u"old@example.test", TextEncode(ACT_CHANGE_EMAIL_TEXT_UNCHANGED)},
        {u"new@example.test", u"New@example.test", TextEncode(ACT_CHANGE_EMAIL_TEXT_MISMATCH)},
    };
    for (const Case& c : cases) {
        // Narrows the address character by character for the trace, which works because these
        // addresses are plain ASCII.
        SCOPED_TRACE(std::string(c.first, c.first + StrLen(c.first)));
        Fill(c.first, c.second, u"secret");
        Press(Child(ACT_CHANGE_EMAIL_CHILD_SUBMIT));
        const FrameId box = Child(ACT_CHANGE_EMAIL_CHILD_BOX);
        ASSERT_TRUE(box);
        EXPECT_THAT(TextsUnder(box), testing::Contains(c.shown));
        EXPECT_THAT(ActClientLog::Take(), IsEmpty());
        FrameMsgNotify(box, 6, 0, 0);   // closing the box asks for the password again
        EXPECT_EQ(Child(ACT_CHANGE_EMAIL_CHILD_BOX), 0u);
        EXPECT_EQ(EditText(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD)), u"");
        EXPECT_TRUE(FrameIsFocused(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD)));
        // Follows from the emptied password; the addresses are still there.
        EXPECT_FALSE(SubmitEnabled());
    }
    // Checked once for all four cases: a refusal stays within the dialog.
    EXPECT_THAT(TakeNotes(), IsEmpty());
}

TEST_F(ActDlgChangeEmailTest, ChangeGoesOutOnceAndItsResultsAreShown) {
    // Another letter case is another address.
    Fill(u"Old@example.test", u"Old@example.test", u"secret");
    Press(Child(ACT_CHANGE_EMAIL_CHILD_SUBMIT));
    EXPECT_THAT(ActClientLog::Take(), ElementsAre(u"change Old@example.test secret"));
    EXPECT_FALSE(FrameIsEnabled(m_dialog));
    EXPECT_TRUE(FrameHasClass(Child(ACT_CHANGE_EMAIL_CHILD_WAIT), DlgNetCancelProc));
    FrameMsgNotify(Child(ACT_CHANGE_EMAIL_CHILD_WAIT), 7, 0, 0);
    EXPECT_THAT(ActClientLog::Take(), ElementsAre(u"cancel 2"));
    // The cancelled request leaves the typed texts in place, so the press below sends again
    // without another Fill.
    Changed(GC_ERROR_CANCELLED);
    EXPECT_TRUE(FrameIsEnabled(m_dialog));
    EXPECT_EQ(Child(ACT_CHANGE_EMAIL_CHILD_WAIT), 0u);

    Press(Child(ACT_CHANGE_EMAIL_CHILD_SUBMIT));
    ActClientLog::Take();
    Changed(ACT_SERVER_ERROR);
    ASSERT_TRUE(Child(ACT_CHANGE_EMAIL_CHILD_BOX));
    // The retry repeats the request with the same address and password, with nothing typed again.
    FrameMsgNotify(Child(ACT_CHANGE_EMAIL_CHILD_BOX), 7, 0, 0);   // try again
    EXPECT_THAT(ActClientLog::Take(), ElementsAre(u"change Old@example.test secret"));
    Changed(0);
    EXPECT_THAT(TakeNotes(),
                ElementsAre(ActNote{1, ACT_CHANGE_EMAIL_NOTIFY_CHANGED, u"new@example.test"}));
    Changed(0);   // no longer listening
    EXPECT_THAT(TakeNotes(), IsEmpty());
}

}   // namespace
