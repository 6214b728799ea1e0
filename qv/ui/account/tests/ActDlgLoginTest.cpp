// The login dialog and its login control: the operator suffix of the account edit, when the form
// is complete, the address check that keeps a malformed name off the network, and what each
// login result leaves on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/controls/CtlEdit.h"
#include "engine/sound/tests/SndMuted.h"
#include "engine/sound/tests/SndTesting.h"
#include "net/services/GmName.h"
#include "qv/friend/Friend.h"
#include "qv/ui/account/tests/ActDlgLoginFixture.h"
#include "qv/ui/dialog/UiError.h"

namespace {

enum : uint32_t {
    LOGIN_CODE = 11,   // the dialog's code on the login screen
    CHILD_BTN_LOGIN = 2,
    CHILD_BTN_NET_DIAG = 9,
    CHILD_BOX_REPLACED = 10,
    CHILD_WAIT = 11,
    CHILD_BOX = 12,
};

const char16_t ACCOUNT[] = u"traveller@lantern.moss";

class ActDlgLoginTest : public ActDlgLoginBaseTest {
protected:
    FrameId Open() { return OpenDialog(LOGIN_CODE, ActDlgLoginProc, u"Login"); }
    FrameId AccountEdit() const { return FrameGetChild(Page(), 1); }
    FrameId PasswordEdit() const { return FrameGetChild(Page(), 4); }

    void Fill(const char16_t* account, const char16_t* password) const {
        CtlEditSetText(AccountEdit(), account);
        CtlEditSetText(PasswordEdit(), password);
    }
    ActLoginCredentials Credentials() const {
        ActLoginCredentials credentials;
        FrameMsgSend(Control(), ACT_LOGIN_MSG_GET_CREDENTIALS, nullptr, &credentials);
        return credentials;
    }
    uint32_t Complete() const {
        uint32_t complete = 99;
        FrameMsgSend(Control(), ACT_LOGIN_MSG_GET_COMPLETE, nullptr, &complete);
        return complete;
    }
    void SetLoginTerritory(uint32_t territory) const {
        FrameMsgSend(Control(), ACT_LOGIN_MSG_SET_TERRITORY, FrameMsgWord(territory), nullptr);
    }
    // Logs in with the typed account and this password, as the login screen's message does.
    void LogIn(const char16_t* password) const {
        FrameMsgSend(m_dialog, ACT_DLG_LOGIN_MSG_LOGIN, const_cast<char16_t*>(password), nullptr);
    }
    // A character typed into the edit, as the keyboard's focus delivers it.
    static void TypeInto(FrameId edit, char16_t ch) {
        FrameMsgChar msg = {ch, 0, 0, 0};
        Send(edit, FRAME_MSG_CHAR, &msg);
    }
    static GcLoginResult Result(uint32_t error) {
        GcLoginResult result = {};
        result.error = error;
        return result;
    }
};

}   // namespace

TEST(ActCtlLoginSuffix, ChoiceThenLanguageThenServerTerritoryPickTheSuffix) {
    struct Case {
        const char16_t* typed;
        uint32_t loginTerritory;
        int32_t language, server;
        int32_t want;
    };
    const Case cases[] = {
        {u"name", ACT_LOGIN_TERRITORY_NONE, 0, -1, -1},
        {u"name", 2, 1, 3, 6},
        {u"name", 1, 1, 3, 5},
        {u"name", 0, 1, 3, 1},
        {u"name", ACT_LOGIN_TERRITORY_NONE, 6, 1, 3},
        {u"name", ACT_LOGIN_TERRITORY_NONE, 8, 1, 4},
        {u"name", ACT_LOGIN_TERRITORY_NONE, 0, 3, 3},
        {u"name", ACT_LOGIN_TERRITORY_NONE, 0, 5, -1},
        {u"name@here", 1, 1, 3, -1},
        {u"@", 2, 8, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.loginTerritory << " " << c.language << " " << c.server);
        EXPECT_EQ(ActCtlLoginSuffixTerritory(c.typed, c.loginTerritory, c.language, c.server),
                  c.want);
    }
    for (int32_t territory : {1, 3, 4, 5, 6}) {
        ASSERT_NE(ActCtlLoginSuffix(territory), nullptr);
        EXPECT_EQ(ActCtlLoginSuffix(territory)[0], u'@');
    }
    for (int32_t territory : {-1, 0, 2, 7})
        EXPECT_EQ(ActCtlLoginSuffix(territory), nullptr);
}

TEST(ActLoginState, SecondCreationOnAFilledSlotIsABrokenInvariant) {
    // The login screen, the login dialog and the account edit each keep one state object in their
    // instance slot; a second one would leak the first.
    void* state = &state;
    FrameMsgHdr hdr = {0, FRAME_MSG_CREATE, &state, 0, 0, 0};
    void* createParam = nullptr;
    for (FFrameProc proc : {ActFrLoginProc, ActDlgLoginProc, ActCtlLoginEditProc})
        EXPECT_DEATH(proc(&hdr, &createParam, nullptr), "!obj");
}

TEST_F(ActDlgLoginTest, AtSignDropsTheSuffixAndRemovingItBringsItBack) {
    Open();
    SetLoginTerritory(1);
    const std::u16string suffix = ActCtlLoginSuffix(5);
    CtlEditSetText(AccountEdit(), u"traveller");
    EXPECT_EQ(std::u16string(Credentials().account), u"traveller" + suffix);
    ASSERT_NE(FrameGetChild(AccountEdit(), 0), 0u);   // the label beside the typed text

    // Typed, as the player does: the change notification updates the suffix.
    TypeInto(AccountEdit(), u'@');
    EXPECT_EQ(EditText(AccountEdit()), u"traveller@");
    EXPECT_EQ(std::u16string(Credentials().account), u"traveller@");
    EXPECT_EQ(FrameGetChild(AccountEdit(), 0), 0u);

    CtlEditSetText(AccountEdit(), u"traveller");
    EXPECT_EQ(std::u16string(Credentials().account), u"traveller" + suffix);

    // The first territory item gives back what language and server select: here nothing.
    SetLoginTerritory(0);
    EXPECT_EQ(std::u16string(Credentials().account), u"traveller");
    EXPECT_EQ(FrameGetChild(AccountEdit(), 0), 0u);
}

TEST_F(ActDlgLoginTest, FormIsCompleteWithANameAndAPasswordOrABackslashName) {
    Open();
    struct Case {
        const char16_t* account;
        const char16_t* password;
        uint32_t territory;
        uint32_t complete;
    };
    const Case cases[] = {
        {u"", u"", 0, 0},
        {ACCOUNT, u"", 0, 0},
        {ACCOUNT, u"secret", 0, 1},
        {u"game\\portal", u"", 0, 1},
        // A suffix alone is no name.
        {u"", u"secret", 1, 0},
        {u"traveller", u"secret", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.territory << " " << c.complete);
        SetLoginTerritory(c.territory);
        Fill(c.account, c.password);
        EXPECT_EQ(Complete(), c.complete);
    }

    // Typing tells the dialog, which enables "BtnLogin" exactly for a complete form.
    Fill(u"game\\portal", u"");
    TypeInto(PasswordEdit(), u'x');
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_dialog, CHILD_BTN_LOGIN)));
    Fill(u"", u"");
    TypeInto(PasswordEdit(), u'x');
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_dialog, CHILD_BTN_LOGIN)));
}

// Tab goes from one field to the other, both ways: the page moves the focus and the dialog's own
// walk from the field lands on the same edit, as no other control of the page is a tab stop.
TEST_F(ActDlgLoginTest, TabMovesBetweenTheTwoFields) {
    Open();
    FrameKeySetFocus(AccountEdit());
    FrameMsgKey tab = {KEY_TAB, 0, 0};
    Send(AccountEdit(), FRAME_MSG_KEY_DOWN, &tab);
    EXPECT_EQ(FrameKeyGetFocus(), PasswordEdit());
    FrameMsgKey back = {KEY_TAB, 0, MODIFIER_SHIFT};
    Send(PasswordEdit(), FRAME_MSG_KEY_DOWN, &back);
    EXPECT_EQ(FrameKeyGetFocus(), AccountEdit());
    Send(AccountEdit(), FRAME_MSG_KEY_DOWN, &tab);
    Send(PasswordEdit(), FRAME_MSG_KEY_DOWN, &tab);
    EXPECT_EQ(FrameKeyGetFocus(), AccountEdit());
}

TEST_F(ActDlgLoginTest, MalformedAddressIsShownAndNeverSent) {
    Open();
    for (const char16_t* account : {u"traveller", u"traveller@", u"@lantern.moss"}) {
        SCOPED_TRACE(StubText(account));
        Fill(account, u"secret");
        TakeTexts();
        StubTakeCalls();
        LogIn(u"secret");
        EXPECT_EQ(FrameGetChild(m_dialog, CHILD_WAIT), 0u);
        EXPECT_TRUE(StubTakeCalls().empty());   // not even the friend list was reset
        const FrameId box = FrameGetChild(m_dialog, CHILD_BOX);
        ASSERT_NE(box, 0u);
        // The box names the address as the check wrote it back.
        char16_t checked[65] = {};
        EXPECT_NE(GmNameCheckEmail(checked, account, 65, 6), 0);
        EXPECT_TRUE(Shown(TakeTexts(), TextEncodeParams(1276, TEXT_PARAM_STR_FIRST, checked, 0)));
        EXPECT_FALSE(FrameIsEnabled(m_dialog));

        // Closing the box gives the form back, without the password.
        FrameMsgNotify(box, UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
        EXPECT_EQ(FrameGetChild(m_dialog, CHILD_BOX), 0u);
        EXPECT_TRUE(FrameIsEnabled(m_dialog));
        EXPECT_EQ(EditText(PasswordEdit()), u"");
        EXPECT_EQ(EditText(AccountEdit()), account);
    }

    // The short form without a dot and a portal name pass the check.
    for (const char16_t* account : {ACCOUNT, u"traveller@lantern", u"game\\portal"}) {
        SCOPED_TRACE(StubText(account));
        Fill(account, u"secret");
        ASSERT_TRUE(FriendAdd(u"Cy", u"Cy", 3));
        LogIn(u"secret");
        EXPECT_NE(FrameGetChild(m_dialog, CHILD_WAIT), 0u);
        EXPECT_EQ(FrameGetChild(m_dialog, CHILD_BOX), 0u);
        EXPECT_TRUE(StubTakeCalls().empty());
        EXPECT_EQ(FriendGetCategoryCount(3), 0u);   // the friends list starts again
        EXPECT_FALSE(FrameIsEnabled(m_dialog));
        PostLogin(Result(1));   // cancelled: back to the form
        EXPECT_TRUE(FrameIsEnabled(m_dialog));
    }
}

TEST_F(ActDlgLoginTest, EachFailedResultShowsItsBoxOrReturnsToTheForm) {
    struct Case {
        uint32_t error;
        uint32_t boxCode;   // 0: none
        bool enabled;
    };
    const Case cases[] = {
        {1, 0, true},
        {3039, CHILD_BOX_REPLACED, true},
        {7, CHILD_BOX, false},
        {8, CHILD_BOX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Open();
        Fill(ACCOUNT, u"secret");
        LogIn(u"secret");
        ASSERT_NE(FrameGetChild(m_dialog, CHILD_WAIT), 0u);
        TakeTexts();
        PostLogin(Result(c.error));
        EXPECT_EQ(FrameGetChild(m_dialog, CHILD_WAIT), 0u);
        EXPECT_EQ(FrameIsEnabled(m_dialog), c.enabled);
        for (uint32_t code : {uint32_t(CHILD_BOX_REPLACED), uint32_t(CHILD_BOX)})
            EXPECT_EQ(FrameGetChild(m_dialog, code) != 0, code == c.boxCode) << code;
        if (c.enabled) {
            EXPECT_EQ(EditText(PasswordEdit()), u"");
        }
        EXPECT_EQ(EditText(AccountEdit()), ACCOUNT);

        // The replaced session shows as code 247.
        bool shows3039 = false, shows247 = false;
        for (const std::u16string& text : TakeTexts()) {
            shows3039 = shows3039 || text.find(u"3039") != std::u16string::npos;
            shows247 = shows247 || text.find(u"247") != std::u16string::npos;
        }
        EXPECT_FALSE(shows3039);
        EXPECT_EQ(shows247, c.error == 3039);
        EXPECT_TRUE(TakeNotes().empty());

        // A later result finds the dialog no longer listening.
        PostLogin(Result(0));
        EXPECT_TRUE(TakeNotes().empty());
        FrameDestroy(m_dialog);
    }
}

TEST_F(ActDlgLoginTest, SuccessTellsTheScreenAndKeepsTheNamesOnlyWhenRemembered) {
    for (uint32_t remember : {1u, 0u}) {
        SCOPED_TRACE(remember);
        PrefSetFlag(ACT_PREF_FLAG_REMEMBER, remember);
        PrefSetString(PREF_STRING_EMAIL, u"old@name");
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Old Name");
        Open();
        Fill(ACCOUNT, u"secret");
        LogIn(u"secret");
        PostWord(GC_CODE_EMAIL_STATUS, 2);

        std::u16string notified;
        uint32_t emailStatus = 0;
        m_onNote = [&](const FrameNotify& notify) {
            if (notify.notifyId != ACT_DLG_LOGIN_NOTIFY_LOGGED_IN)
                return;
            const auto* success = reinterpret_cast<const ActLoginSuccess*>(notify.p1);
            notified = success->result->accountName;
            emailStatus = success->emailStatus;
        };
        GcLoginResult result = Result(0);
        std::u16string(ACCOUNT).copy(result.accountName, GC_EMAIL_CHARS - 1);
        std::u16string(u"Aster Vale").copy(result.secondName, GC_NAME_CHARS - 1);
        PostLogin(result);
        m_onNote = nullptr;

        const std::vector<ActLoginNote> notes = TakeNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].childCode, uint32_t(LOGIN_CODE));
        EXPECT_EQ(notified, ACCOUNT);
        EXPECT_EQ(emailStatus, 2u);
        EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), remember ? ACCOUNT : u"");
        EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)),
                  remember ? u"Aster Vale" : u"");
        FrameDestroy(m_dialog);
    }
}

TEST_F(ActDlgLoginTest, RememberedNamesFillTheFormAndTheCheckBoxKeepsTheChoice) {
    PrefSetFlag(ACT_PREF_FLAG_REMEMBER, 1);
    PrefSetString(PREF_STRING_EMAIL, ACCOUNT);
    Open();
    EXPECT_EQ(EditText(AccountEdit()), ACCOUNT);
    FrameKeySetFocus(m_dialog);   // as the login screen shows it
    EXPECT_TRUE(FrameIsFocused(PasswordEdit()));
    const FrameId remember = FrameGetChild(Page(), 2);
    ASSERT_NE(remember, 0u);
    EXPECT_EQ(CtlMsgQuery72(remember), 1u);
    FrameMsgNotify(remember, 8, 0, 0);
    EXPECT_EQ(PrefGetFlag(ACT_PREF_FLAG_REMEMBER), 0u);
    FrameMsgNotify(remember, 7, 0, 0);
    EXPECT_EQ(PrefGetFlag(ACT_PREF_FLAG_REMEMBER), 1u);
}

TEST_F(ActDlgLoginTest, HidingClearsThePasswordButNotWhileALoginRuns) {
    Open();
    Fill(ACCOUNT, u"secret");
    FrameShow(m_dialog, 0);
    EXPECT_EQ(EditText(PasswordEdit()), u"");
    FrameShow(m_dialog, 1);

    Fill(ACCOUNT, u"secret");
    LogIn(u"secret");
    FrameShow(m_dialog, 0);
    EXPECT_EQ(EditText(PasswordEdit()), u"secret");

    // The wait dialog's cancel cancels the request and waits for its result.
    const FrameId wait = FrameGetChild(m_dialog, CHILD_WAIT);
    FrameMsgNotify(wait, 7, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(wait));
    PostLogin(Result(1));
    EXPECT_EQ(FrameGetChild(m_dialog, CHILD_WAIT), 0u);
}

// The diagnostic measures the network with its log in the user data folder: nothing of the
// program's own streams while it runs, so a looping sound has stopped by the time it starts.
static HSound s_loginLoop;
static int s_loginLoopAtDiag;

TEST_F(ActDlgLoginTest, NetworkDiagnosticStopsTheSoundsBeforeItRuns) {
    CSndMuted sound;
    TestFilesAdd(u"Z:\\snd\\loop.wav", SndTestWave(1, 22050, SndTestSine(22050, 22050, 440)));
    s_loginLoop = SndPlay(u"Z:\\snd\\loop.wav", SND_FLAG_LOOPING);
    ASSERT_TRUE(SndIsPlaying(s_loginLoop));
    s_loginLoopAtDiag = -1;
    StubSetObserver([](const std::string& call) {
        if (call.rfind("DiagRun(", 0) == 0)
            s_loginLoopAtDiag = SndIsPlaying(s_loginLoop);
    });
    Open();
    StubTakeCalls();
    FrameMsgNotify(FrameGetChild(m_dialog, CHILD_BTN_NET_DIAG), 6, 0, 0);
    StubSetObserver(nullptr);
    const std::vector<std::string> calls = StubTakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().rfind("DiagRun(", 0), 0u) << testing::PrintToString(calls);
    EXPECT_EQ(s_loginLoopAtDiag, 0);
    HandleRelease(s_loginLoop);
}

TEST_F(ActDlgLoginTest, SecondaryCodeRequestGoesToTheScreenWithItsKind) {
    Open();
    Fill(ACCOUNT, u"secret");
    LogIn(u"secret");
    PostWord(205, 4);
    const std::vector<ActLoginNote> notes = TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, uint32_t(ACT_DLG_LOGIN_NOTIFY_SECONDARY_AUTH));
    EXPECT_EQ(notes[0].p1, 4u);
}

TEST_F(ActDlgLoginTest, ResultsShorterThanTheirRecordAreIgnored) {
    Open();
    Fill(ACCOUNT, u"secret");
    LogIn(u"secret");
    const uint32_t word = 0;
    PostResult(GC_CODE_LOGIN, &word, sizeof word);
    PostResult(GC_CODE_EMAIL_STATUS, nullptr, 0);
    PostResult(205, nullptr, 0);
    EXPECT_NE(FrameGetChild(m_dialog, CHILD_WAIT), 0u);
    EXPECT_EQ(FrameGetChild(m_dialog, CHILD_BOX), 0u);
    EXPECT_TRUE(TakeNotes().empty());
}

TEST_F(ActDlgLoginTest, TerritoryChoiceIsOfferedForLanguageSevenOrAnInstalledTerritory) {
    struct Case {
        int32_t installed;
        uint32_t language;
        bool offered;
        const char16_t* account;   // "name" with the suffix the choice selects
    };
    const Case cases[] = {
        {-1, 0, false, u"name"},
        {5, 0, true, u"name"},
        {6, 0, true, u"name"},
        {-1, 7, true, nullptr},   // territory 5 is chosen for language 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.installed << " " << c.language);
        InstallStubSetTerritory(c.installed);
        Open();
        FrameMsgFontSet fontSet = {c.language, 0};
        Broadcast(FRAME_MSG_FONT_SET, &fontSet);
        EXPECT_EQ(FrameIsShown(FrameGetChild(m_dialog, 4)), c.offered);
        EXPECT_EQ(FrameIsShown(FrameGetChild(m_dialog, 5)), c.offered);
        CtlEditSetText(AccountEdit(), u"name");
        const std::u16string want =
            c.account ? c.account : u"name" + std::u16string(ActCtlLoginSuffix(5));
        EXPECT_EQ(std::u16string(Credentials().account), want);

        // Choosing the first item gives back what language and server select.
        FrameMsgNotify(FrameGetChild(m_dialog, 4), 6, 0, 0);
        EXPECT_EQ(std::u16string(Credentials().account), u"name");
        FrameDestroy(m_dialog);
    }
}
