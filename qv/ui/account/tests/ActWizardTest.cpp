// The account creation wizard, the account edit and the concise skill text offer under a test
// owner, with a stand-in client that records what they ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/CtlDropList.h"
#include "engine/event/Event.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/param/Param.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/account/ActWizard.h"
#include "qv/ui/account/tests/ActDlgMatrixFixture.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/dialog/UiError.h"

namespace {

// Drives the account screens through their child frames and checks the three things they give
// back: calls to the client, notifications to the owner, and the state of their children. The
// fixture installs a client whose functions write a line into this static log, and tests read it
// with Take(), which also empties it, so an expectation covers the calls since the last Take().
// Server answers are fed in with Reply(). Screens are created with child code 1, the code by which
// ScreenNotes() finds their notifications. Loops destroy a screen before they open the next one.
struct WizardLog {
    static inline std::vector<std::u16string> calls;
    static inline uint32_t accountType = 0;
    static void Add(const std::u16string& line) { calls.push_back(line); }
    static std::vector<std::u16string> Take() {
        std::vector<std::u16string> taken;
        taken.swap(calls);
        return taken;
    }
};

class ActWizardTest : public ActDlgTest {
protected:
    void SetUp() override {
        // Parameters and preferences are global, so they are brought to a known empty state before
        // the base fixture and the screens can read them.
        ParamReset();
        ParamParseText(u"");
        PrefTestReset();
        PrefInitialize();
        ActDlgTest::SetUp();
        WizardLog::calls.clear();
        WizardLog::accountType = 0;
        // The functions capture nothing and reach the log through its static members. Their line
        // formats are what the tests compare with: a word for the call, then its arguments in
        // order, separated by spaces.
        ActWizardClient client = {};
        client.createAccount = [](const char16_t* email, const char16_t* password) {
            WizardLog::Add(u"create " + std::u16string(email) + u" " + password);
        };
        client.changeEmail = [](const char16_t* email, const char16_t* password) {
            WizardLog::Add(u"email " + std::u16string(email) + u" " + password);
        };
        client.changePassword = [](const char16_t* old, const char16_t* fresh) {
            WizardLog::Add(u"password " + std::u16string(old) + u" " + fresh);
        };
        client.requestPasswordReset = [](const char16_t* email) {
            WizardLog::Add(u"reset " + std::u16string(email));
        };
        client.cancelRequest = [](uint32_t kind) {
            WizardLog::Add(u"cancel " + ActClientLog::Number(kind));
        };
        client.logout = [] { WizardLog::Add(u"logout"); };
        // Read at the time of the call, so a test sets WizardLog::accountType before it opens the
        // edit.
        client.getAccountType = [] { return WizardLog::accountType; };
        client.openUrl = [](uint32_t url) { WizardLog::Add(u"url " + ActClientLog::Number(url)); };
        ActWizardSetClient(&client);
    }
    void TearDown() override {
        // The client is taken away before the base fixture is torn down, and the global parameters
        // and preferences are reset last, leaving nothing behind for the next test.
        ActWizardSetClient(nullptr);
        ActDlgTest::TearDown();
        ParamReset();
        PrefTestReset();
    }

    FrameId OpenScreen(FFrameProc proc, uint32_t styles = 0) {
        // The 1 is the child code that ScreenNotes() filters by; a screen created with another
        // code would seem to send nothing.
        m_screen = FrameCreate(m_parent, styles, 1, proc, nullptr, nullptr);
        FrameLayoutUpdate();
        return m_screen;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_screen, code); }
    // A missing child counts as not shown, and below as not enabled. EXPECT_FALSE(Shown(...))
    // therefore holds for a hidden frame and for one that was never made; tests that care about
    // the difference ask Child().
    bool Shown(uint32_t code) const { return Child(code) && FrameIsShown(Child(code)); }
    bool Enabled(uint32_t code) const { return Child(code) && FrameIsEnabled(Child(code)); }
    std::u16string Title(uint32_t code) const { return ShownText(Child(code)); }
    // Titles are compared as encoded text ids, so the expectations do not contain the wording
    // itself.
    static std::u16string Coded(uint32_t textId) { return TextEncode(textId); }
    // Taking the notes removes them, so a second call reports what has come since. Tests also call
    // TakeNotes() by itself to drop what opening or earlier steps have sent.
    std::vector<uint32_t> ScreenNotes() {
        std::vector<uint32_t> ids;
        for (const ActNote& note : TakeNotes())
            if (note.childCode == 1)
                ids.push_back(note.notifyId);
        return ids;
    }

    // The screen opened last, on which Child() and the helpers built on it work. The address page
    // and the offer are not opened through OpenScreen and keep their ids in locals.
    FrameId m_screen = 0;
};

// ---- The wizard ----

class ActWizardCreateTest : public ActWizardTest {
protected:
    FrameId Page() const { return Child(ACT_WIZARD_CHILD_EMAIL); }
    FrameId Edit(uint32_t code) const { return FrameGetChild(Page(), code); }
    // Next is disabled until the option on the start page is pressed, so the order of the two
    // presses matters. The assertion ends just this helper; the calling test goes on.
    void ToEmailPage() {
        OpenScreen(UiAccountCreateProc);
        Press(FrameGetChild(Child(ACT_WIZARD_CHILD_START), ACT_START_CHILD_OPTION));
        Press(Child(ACT_WIZARD_CHILD_NEXT));
        ASSERT_TRUE(Shown(ACT_WIZARD_CHILD_EMAIL));
    }
    void Fill(const std::u16string& email, const std::u16string& emailAgain,
              const std::u16string& password, const std::u16string& passwordAgain) {
        TypeText(Edit(ACT_EMAIL_CHILD_EMAIL), email);
        TypeText(Edit(ACT_EMAIL_CHILD_EMAIL_VERIFY), emailAgain);
        TypeText(Edit(ACT_EMAIL_CHILD_PASSWORD), password);
        TypeText(Edit(ACT_EMAIL_CHILD_PASSWORD_VERIFY), passwordAgain);
    }
    // The reply is the bare 32-bit error word, 0 meaning success.
    static void Result(uint32_t error) { Reply(GC_CODE_CREATE_ACCOUNT, &error, sizeof error); }
};

// Next is the gate between the pages: pressing it before the option changes nothing, afterwards it
// swaps the start page and Cancel for the email page, Previous and Create. Going back hides the
// email page instead of destroying it, which is why the typed address is still there on return.
TEST_F(ActWizardCreateTest, NextWaitsForTheOptionAndTheEmailPageKeepsItsFieldsWhenLeft) {
    OpenScreen(UiAccountCreateProc);
    EXPECT_TRUE(Shown(ACT_WIZARD_CHILD_BOTTOM_BAR));
    EXPECT_TRUE(Shown(ACT_WIZARD_CHILD_START));
    EXPECT_TRUE(Shown(ACT_WIZARD_CHILD_CANCEL));
    EXPECT_TRUE(Shown(ACT_WIZARD_CHILD_NEXT));
    EXPECT_FALSE(Enabled(ACT_WIZARD_CHILD_NEXT));
    EXPECT_FALSE(Child(ACT_WIZARD_CHILD_EMAIL));   // made the first time it shows
    EXPECT_FALSE(Child(ACT_WIZARD_CHILD_PREV));
    EXPECT_EQ(Title(ACT_WIZARD_CHILD_TITLE), Coded(78));

    Press(Child(ACT_WIZARD_CHILD_NEXT));   // disabled: nothing happens
    EXPECT_TRUE(Shown(ACT_WIZARD_CHILD_START));
    Press(FrameGetChild(Child(ACT_WIZARD_CHILD_START), ACT_START_CHILD_OPTION));
    EXPECT_TRUE(Enabled(ACT_WIZARD_CHILD_NEXT));
    Press(Child(ACT_WIZARD_CHILD_NEXT));
    EXPECT_FALSE(Shown(ACT_WIZARD_CHILD_START));
    EXPECT_FALSE(Shown(ACT_WIZARD_CHILD_CANCEL));
    EXPECT_TRUE(Shown(ACT_WIZARD_CHILD_EMAIL));
    EXPECT_TRUE(Shown(ACT_WIZARD_CHILD_PREV));
    EXPECT_TRUE(Shown(ACT_WIZARD_CHILD_CREATE));
    EXPECT_FALSE(Enabled(ACT_WIZARD_CHILD_CREATE));
    EXPECT_EQ(Title(ACT_WIZARD_CHILD_TITLE), Coded(76));

    TypeText(Edit(ACT_EMAIL_CHILD_EMAIL), u"me@mail.org");
    Press(Child(ACT_WIZARD_CHILD_PREV));
    EXPECT_TRUE(Shown(ACT_WIZARD_CHILD_START));
    EXPECT_FALSE(Shown(ACT_WIZARD_CHILD_EMAIL));
    Press(Child(ACT_WIZARD_CHILD_NEXT));
    EXPECT_EQ(EditText(Edit(ACT_EMAIL_CHILD_EMAIL)), u"me@mail.org");
}

TEST_F(ActWizardCreateTest, CreateIsEnabledOnlyWhileAllFourFieldsPass) {
    struct Case {
        const char16_t* email;
        const char16_t* emailAgain;
        const char16_t* password;
        const char16_t* passwordAgain;
        bool valid;
    };
    for (const Case& c : {
             // The good case comes first and the others each break one rule. The password needs
             // seven characters: seven77 has exactly 7 and passes, six666 has 6 and fails. Both
             // repetitions are compared with regard to case, the address needs its @ sign, and an
             // empty repetition does not count as a match.
             Case{u"me@mail.org", u"me@mail.org", u"seven77", u"seven77", true},
             Case{u"me@mail.org", u"me@mail.org", u"six666", u"six666", false},
             Case{u"me@mail.org", u"Me@Mail.org", u"seven77", u"seven77", false},
             Case{u"me@mail.org", u"me@mail.org", u"seven77", u"Seven77", false},
             Case{u"me-mail.org", u"me-mail.org", u"seven77", u"seven77", false},
             Case{u"me@mail.org", u"", u"seven77", u"seven77", false},
         }) {
        // Copies the UTF-16 address into a narrow string one unit at a time for the trace message,
        // which works because the test addresses are plain ASCII.
        SCOPED_TRACE(std::string(c.email, c.email + std::char_traits<char16_t>::length(c.email)) +
                     " " + std::to_string(c.valid));
        ToEmailPage();
        Fill(c.email, c.emailAgain, c.password, c.passwordAgain);
        EXPECT_EQ(Enabled(ACT_WIZARD_CHILD_CREATE), c.valid);
        FrameDestroy(m_screen);
    }
}

TEST_F(ActWizardCreateTest, CreationSendsThePageAndItsResultClosesRetriesOrShowsTheError) {
    // One wizard goes through three requests in turn: cancelled, refused and successful. The
    // fields are filled once, so the later presses of Create also prove that a failed attempt
    // keeps what was typed.
    ToEmailPage();
    Fill(u"me@mail.org", u"me@mail.org", u"seven77", u"seven77");
    Press(Child(ACT_WIZARD_CHILD_CREATE));
    EXPECT_EQ(WizardLog::Take(), std::vector<std::u16string>{u"create me@mail.org seven77"});
    // While the request runs, the wait dialog is open and the page and Previous are disabled, so
    // the data cannot change under the request.
    EXPECT_TRUE(Child(ACT_WIZARD_CHILD_WAIT));
    EXPECT_FALSE(Enabled(ACT_WIZARD_CHILD_EMAIL));
    EXPECT_FALSE(Enabled(ACT_WIZARD_CHILD_PREV));

    // The wait dialog's cancel cancels the request kind 0; its result enables the rows again.
    FrameMsgNotify(Child(ACT_WIZARD_CHILD_WAIT), DLG_NET_CANCEL_NOTIFY_CANCEL, 0, 0);
    EXPECT_EQ(WizardLog::Take(), std::vector<std::u16string>{u"cancel 0"});
    // The cancelled result closes the wait dialog without an error box, unlike the refusal with
    // 102 further down.
    Result(GC_ERROR_CANCELLED);
    EXPECT_FALSE(Child(ACT_WIZARD_CHILD_WAIT));
    EXPECT_FALSE(Child(ACT_WIZARD_CHILD_ERROR));
    EXPECT_TRUE(Enabled(ACT_WIZARD_CHILD_EMAIL));
    EXPECT_TRUE(Enabled(ACT_WIZARD_CHILD_CREATE));

    // A refusal shows the error box; reading it enables the rows.
    Press(Child(ACT_WIZARD_CHILD_CREATE));
    Result(102);
    ASSERT_TRUE(Child(ACT_WIZARD_CHILD_ERROR));
    EXPECT_FALSE(Enabled(ACT_WIZARD_CHILD_EMAIL));
    FrameMsgNotify(Child(ACT_WIZARD_CHILD_ERROR), UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
    EXPECT_TRUE(Enabled(ACT_WIZARD_CHILD_EMAIL));

    // Success: a box whose reading closes the wizard and logs the new account out.
    WizardLog::Take();
    // Together with the Take() above, this drops the refused attempt's traces, so the last
    // expectations see a single create line and the closing notification alone.
    TakeNotes();
    Press(Child(ACT_WIZARD_CHILD_CREATE));
    Result(0);
    ASSERT_TRUE(Child(ACT_WIZARD_CHILD_BOX));
    // Success by itself does not close the wizard; the notification goes out after the box has
    // been read.
    EXPECT_TRUE(ScreenNotes().empty());
    FrameMsgNotify(Child(ACT_WIZARD_CHILD_BOX), UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
    EXPECT_EQ(ScreenNotes(), std::vector<uint32_t>{ACT_WIZARD_NOTIFY_CLOSED});
    EXPECT_EQ(WizardLog::Take(),
              (std::vector<std::u16string>{u"create me@mail.org seven77", u"logout"}));
}

TEST_F(ActWizardCreateTest, CancelClosesAndResultsOfOtherKindsOrUnaskedAreIgnored) {
    OpenScreen(UiAccountCreateProc);
    // A success that belongs to no request must not open the box that would end in closing the
    // wizard.
    Result(0);   // nothing was asked
    EXPECT_FALSE(Child(ACT_WIZARD_CHILD_BOX));
    Press(Child(ACT_WIZARD_CHILD_CANCEL));
    EXPECT_EQ(ScreenNotes(), std::vector<uint32_t>{ACT_WIZARD_NOTIFY_CLOSED});
    // No cancel line appears beside the logout, since no request was running when Cancel was
    // pressed.
    EXPECT_EQ(WizardLog::Take(), std::vector<std::u16string>{u"logout"});
}

// ---- The edit ----

TEST_F(ActWizardTest, EditOpensOnTheChoiceOfTheAccountsCategoryOrOnTheReset) {
    struct Case {
        uint32_t accountType;
        uint32_t styles;
        uint32_t title;
        bool accountNameOption;
    };
    // Account types fall into groups by the page they open: 0, 10 and 12 get title 149 and are
    // offered the account name option, 4 and 13 get 150, 8 gets 153 and 9 gets 151. The reset
    // style wins over the type: type 4 then shows 339 and the reset page in place of the
    // explanation.
    for (const Case& c :
         {Case{0, 0, 149, true}, Case{4, 0, 150, false}, Case{13, 0, 150, false},
          Case{8, 0, 153, false}, Case{9, 0, 151, false}, Case{10, 0, 149, true},
          Case{12, 0, 149, true}, Case{4, ACT_EDIT_STYLE_PASSWORD_RESET, 339, false}}) {
        SCOPED_TRACE(std::to_string(c.accountType) + " " + std::to_string(c.styles));
        WizardLog::accountType = c.accountType;
        OpenScreen(UiAccountEditProc, c.styles);
        EXPECT_EQ(Title(ACT_EDIT_CHILD_TITLE), Coded(c.title));
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_ACCOUNT_NAME_BTN), c.accountNameOption);
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_PASSWORD_RESET), c.styles != 0);
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_EXPLAIN), c.styles == 0);
        FrameDestroy(m_screen);
    }
}

TEST_F(ActWizardTest, EveryOptionOfTheChoicePagesOpensTheAccountSite) {
    struct Case {
        uint32_t accountType;
        uint32_t option;
    };
    for (const Case& c :
         {Case{0, ACT_EDIT_CHILD_ACCOUNT_NAME_BTN}, Case{0, ACT_EDIT_CHILD_PASSWORD_BTN},
          Case{0, ACT_EDIT_CHILD_ADDRESS_BTN}, Case{9, ACT_EDIT_CHILD_PASSWORD_BTN},
          Case{9, ACT_EDIT_CHILD_ADDRESS_BTN}, Case{4, ACT_EDIT_CHILD_PASSWORD_BTN},
          Case{13, ACT_EDIT_CHILD_ADDRESS_BTN}, Case{8, ACT_EDIT_CHILD_ADDRESS_BTN},
          Case{8, ACT_EDIT_CHILD_PASSWORD_BTN}}) {
        SCOPED_TRACE(std::to_string(c.accountType) + " " + std::to_string(c.option));
        WizardLog::accountType = c.accountType;
        OpenScreen(UiAccountEditProc);
        // Kept from before the presses, to show afterwards that opening the site does not move the
        // edit to another page.
        const std::u16string title = Title(ACT_EDIT_CHILD_TITLE);
        EXPECT_FALSE(Enabled(ACT_EDIT_CHILD_NEXT));
        // Next is still disabled, so this press must leave the log empty. After an option is
        // pressed the same button opens url 17, whatever the account type and option in the table.
        Press(Child(ACT_EDIT_CHILD_NEXT));
        EXPECT_TRUE(WizardLog::Take().empty());
        Press(Child(c.option));
        EXPECT_TRUE(Enabled(ACT_EDIT_CHILD_NEXT));
        Press(Child(ACT_EDIT_CHILD_NEXT));
        EXPECT_EQ(WizardLog::Take(), std::vector<std::u16string>{u"url 17"});
        EXPECT_EQ(Title(ACT_EDIT_CHILD_TITLE), title);   // the edit stays on its page
        FrameDestroy(m_screen);
    }
}

TEST_F(ActWizardTest, ChoicePageClosesWithEscapeOrTheFramesClose) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        OpenScreen(UiAccountEditProc);
        // Drops the notes from opening the screen, so that what is compared below comes from the
        // Escape key or the close.
        TakeNotes();
        if (escape) {
            FrameMsgKey key = {KEY_ESCAPE, 0, 0};
            Send(m_screen, FRAME_MSG_KEY_DOWN, &key);
        } else {
            FrameClose(m_screen);
        }
        EXPECT_EQ(ScreenNotes(), std::vector<uint32_t>{ACT_WIZARD_NOTIFY_CLOSED});
        ASSERT_TRUE(FrameIsValid(m_screen));   // it fades out first
        // The closed screen is still alive while it fades, so it is destroyed here before the next
        // pass creates another with the same child code.
        FrameDestroy(m_screen);
    }
}

TEST_F(ActWizardTest, ResetSendsNothingForAPageThatFilledNoRecordAndError84OpensTheSite) {
    OpenScreen(UiAccountEditProc, ACT_EDIT_STYLE_PASSWORD_RESET);
    // The reset page, marked valid, enables the button; it holds no address to send.
    FrameMsgNotify(Child(ACT_EDIT_CHILD_PASSWORD_RESET), 7, 0, 0);
    ASSERT_TRUE(Enabled(ACT_EDIT_CHILD_RESET));
    Press(Child(ACT_EDIT_CHILD_RESET));
    EXPECT_TRUE(WizardLog::Take().empty());
    // No wait dialog and a button that is still enabled show that the press started no request, so
    // the user is not left waiting for an answer.
    EXPECT_FALSE(Child(ACT_EDIT_CHILD_WAIT_BASE + 4));
    EXPECT_TRUE(Enabled(ACT_EDIT_CHILD_RESET));

    // A reset the site must carry out: the second step's page, and the site opens.
    FrameMsgRegister(m_screen, FRAME_MSG_APP_EVENT);
    GcEmailResult result = {};
    result.error = ACT_EDIT_RESET_SITE_ERROR;
    // Sends the record only up to newEmail, so the reply is shorter than the full structure but
    // includes the error.
    Reply(GC_CODE_PASSWORD_RESET, &result, offsetof(GcEmailResult, newEmail));
    EXPECT_EQ(WizardLog::Take(), std::vector<std::u16string>{u"url 17"});
    EXPECT_FALSE(Child(ACT_EDIT_CHILD_ERROR));
    EXPECT_TRUE(Shown(ACT_EDIT_CHILD_NEXT));
    EXPECT_FALSE(Shown(ACT_EDIT_CHILD_RESET));
    EXPECT_TRUE(Shown(ACT_EDIT_CHILD_PASSWORD_RESET));
}

TEST_F(ActWizardTest, ResultsShowTheirBoxesAndAShortRecordIsCompletedWithZeros) {
    struct Case {
        uint32_t code;
        uint32_t error;
        uint32_t child;   // the box that opens, or 0
    };
    // A success opens the box and error 102 the error box, while error 1 opens neither. Success is
    // tried for the three kinds of request, each with a record cut down to its first word.
    for (const Case& c : {Case{GC_CODE_CHANGE_EMAIL, 0, ACT_EDIT_CHILD_BOX},
                          Case{GC_CODE_CHANGE_PASSWORD, 0, ACT_EDIT_CHILD_BOX},
                          Case{GC_CODE_PASSWORD_RESET, 0, ACT_EDIT_CHILD_BOX},
                          Case{GC_CODE_CHANGE_EMAIL, 102, ACT_EDIT_CHILD_ERROR},
                          Case{GC_CODE_CHANGE_PASSWORD, 1, 0}}) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.error));
        OpenScreen(UiAccountEditProc);
        FrameMsgRegister(m_screen, FRAME_MSG_APP_EVENT);
        Reply(c.code, &c.error, sizeof c.error);   // the error word alone
        // Both boxes are checked in both directions, so a case also fails if the wrong box opens
        // or if one opens where child is 0.
        EXPECT_EQ(Child(ACT_EDIT_CHILD_BOX) != 0, c.child == ACT_EDIT_CHILD_BOX);
        EXPECT_EQ(Child(ACT_EDIT_CHILD_ERROR) != 0, c.child == ACT_EDIT_CHILD_ERROR);
        // Reading the error box leaves the edit open with its options usable again, whereas
        // reading the success box closes the edit.
        if (c.child == ACT_EDIT_CHILD_ERROR) {
            FrameMsgNotify(Child(ACT_EDIT_CHILD_ERROR), UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
            EXPECT_TRUE(Enabled(ACT_EDIT_CHILD_PASSWORD_BTN));
        }
        if (c.child == ACT_EDIT_CHILD_BOX) {
            TakeNotes();
            FrameMsgNotify(Child(ACT_EDIT_CHILD_BOX), UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
            EXPECT_EQ(ScreenNotes(), std::vector<uint32_t>{ACT_WIZARD_NOTIFY_CLOSED});
        }
        FrameDestroy(m_screen);
    }
}

// ---- The address page ----

TEST_F(ActWizardTest, AddressNeedsNamesCityPostalCodeOneLineAndACountry) {
    const FrameId page = FrameCreate(m_parent, 0, 1, ActEditAddressPageProc, nullptr, nullptr);
    FrameLayoutUpdate();
    // Child 14 is the page's country list. More than one item is required because index 1 is read
    // below.
    const FrameId list = FrameGetChild(page, 14);
    ASSERT_GT(CtlDropListGetCount(list), 1u);
    EXPECT_EQ(CtlDropListGetSelection(list), 0);
    // The list leads with the "no country" item, then the first of the fixed order present.
    EXPECT_EQ(CtlDropListGetItemData(list, 0), 0xFFFFFFFFu);

    // The zeroed record matters: copy() writes no terminator, so the zeros left behind the
    // characters end the strings. The limits of 27, 31 and 11 are caps that these short texts do
    // not reach.
    ActAddressRecord record = {};
    std::u16string(u"Ann").copy(record.firstName, 27);
    std::u16string(u"Vale").copy(record.lastName, 27);
    std::u16string(u"1 Road").copy(record.line2, 31);   // only the second line
    std::u16string(u"Town").copy(record.city, 27);
    std::u16string(u"12345").copy(record.postalCode, 11);
    // With the old notes gone, the check for a non-empty list proves that setting the record
    // raised a note of its own. The last note is 7 while something is missing and 6 once the page
    // is complete.
    m_notes.clear();
    FrameMsgSend(page, ACT_PAGE_MSG_SET_RECORD, &record, nullptr);
    ASSERT_FALSE(m_notes.empty());
    EXPECT_EQ(m_notes.back().notifyId, 7u);   // no country yet

    // The first real country, chosen from the list.
    char16_t country[28] = {};
    // The country's name is taken from the list itself, so the test depends on no particular
    // country or order. The page finds the item again by that text, as the selection of 1 shows.
    CtlDropListGetItemText(list, 1, country, 28);
    std::u16string(country).copy(record.country, 27);
    FrameMsgSend(page, ACT_PAGE_MSG_SET_RECORD, &record, nullptr);
    EXPECT_EQ(m_notes.back().notifyId, 6u);
    EXPECT_EQ(CtlDropListGetSelection(list), 1);

    ActAddressRecord read = {};
    EXPECT_EQ(FrameMsgSend(page, ACT_PAGE_MSG_GET_RECORD, &read, nullptr), 1u);
    EXPECT_EQ(std::u16string(read.line2), u"1 Road");
    // An address given on the second line alone is enough and comes back on that line; it is not
    // moved up to the first.
    EXPECT_EQ(std::u16string(read.line1), u"");
    EXPECT_EQ(std::u16string(read.country), std::u16string(country));

    // Emptying one required field of an otherwise complete record turns the page back to
    // incomplete.
    record.city[0] = 0;
    FrameMsgSend(page, ACT_PAGE_MSG_SET_RECORD, &record, nullptr);
    EXPECT_EQ(m_notes.back().notifyId, 7u);
}

// ---- The offer ----

TEST_F(ActWizardTest, OfferStoresTheChoiceClearsThePendingFlagAndGoes) {
    for (bool concise : {true, false}) {
        SCOPED_TRACE(concise);
        PrefSetFlag(ACT_OFFER_PREF_PENDING, 1);
        // The preference starts at the opposite of the expected value, so the check after the
        // press cannot pass on a leftover. With concise true it goes from 0 to 1, otherwise from 1
        // to 0.
        PrefSetFlag(ACT_OFFER_PREF_CONCISE, concise ? 0 : 1);
        const FrameId offer = FrameCreate(m_parent, 0, 1, UiConciseTextOfferProc, nullptr, nullptr);
        FrameLayoutUpdate();
        TakeNotes();
        Press(FrameGetChild(offer, concise ? ACT_OFFER_CHILD_CONCISE : ACT_OFFER_CHILD_FULL));
        EXPECT_EQ(PrefGetFlag(ACT_OFFER_PREF_CONCISE), concise ? 1u : 0u);
        EXPECT_EQ(PrefGetFlag(ACT_OFFER_PREF_PENDING), 0u);
        EXPECT_EQ(ScreenNotes(), std::vector<uint32_t>{concise ? ACT_OFFER_NOTIFY_CONCISE
                                                               : ACT_OFFER_NOTIFY_FULL});
        // The offer may be gone already or still on its way out. Validity is asked first, so
        // FrameIsDestroying is not called with an id that is no longer valid.
        EXPECT_TRUE(!FrameIsValid(offer) || FrameIsDestroying(offer));
    }
}

TEST_F(ActWizardTest, OfferIsAsWideAsItsWidestChildWithTextsWrappedAt400AtLeast) {
    const FrameId offer = FrameCreate(m_parent, 0, 1, UiConciseTextOfferProc, nullptr, nullptr);
    FrameLayoutUpdate();
    Vector2 size = {};
    // The answer is written through the pointer to size. It starts at zero, so a query that nobody
    // answers fails both lower bounds.
    FrameMsgIdealSize query = {0, 0, &size};
    Send(offer, FRAME_MSG_IDEAL_SIZE, &query);
    EXPECT_GT(size.y, 6 * FrameGetFontHeight(offer));
    EXPECT_LE(size.x, 400.0f + 1);   // the built-in font's example texts fit in 400
    EXPECT_GT(size.x, 0.0f);
}

}   // namespace
