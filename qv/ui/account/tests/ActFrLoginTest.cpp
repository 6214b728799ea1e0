// The login screen: what it shows, the login sequence after a successful login (e-mail
// validation, licence agreement, grid card), which refusals log out and which only cancel the
// running login, and the age-rating notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "qv/friend/Friend.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/account/tests/ActDlgLoginFixture.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"

namespace {

// The tests play both neighbours of the login screen: they raise the notifications its dialogs
// would raise and post the results the server would send. They then check which dialog is open,
// whether the account is still logged in and what the screen told its parent. LoggedIn starts the
// sequence that follows a login, and Notify, PostWord or PostResult carry it on. The account
// record is shared state that steers the sequence, so it has to be set before LoggedIn.
enum : uint32_t {
    CHILD_BOTTOM_BAR = 0,
    CHILD_HIDE_UI = 1,
    CHILD_RATING = 2,
    CHILD_RATING_REASON = 3,
    CHILD_MOTD = 4,
    CHILD_OPTIONS = 5,
    CHILD_BOX_CONTINUE = 6,
    CHILD_BOX_BACK = 7,
    CHILD_RATING_TEXT = 9,
};

const char16_t SCREEN_ACCOUNT[] = u"traveller@lantern.moss";
// Any name that is not empty would do: LoggedOut takes an empty characterName as the sign of a
// logout.
const char16_t CHARACTER[] = u"Aster Vale";

class ActFrLoginTest : public ActLoginTest {
protected:
    void SetUp() override {
        ActLoginTest::SetUp();
        GcAccount& account = GcAuthGetAccount();
        account.accountTerritory = -1;   // no licence step unless a test asks for one
        std::u16string(CHARACTER).copy(account.characterName, GC_NAME_CHARS - 1);
    }

public:   // the cases' steps call these
    // The screen gets child code 0, and TakeScreenNotes and WatchDone tell its notes from others
    // by that code.
    FrameId Open() {
        m_screen = FrameCreate(m_parent, 0, 0, ActFrLoginProc, nullptr, u"ActFrLogin");
        const Vector2 pos = {0, 0}, size = {800, 600};
        FrameSetRect(m_screen, &pos, &size);
        FrameLayoutUpdate();
        return m_screen;
    }
    // Dialogs share the screen's child codes with its other parts and start at
    // ACT_FR_LOGIN_DIALOG_BASE. The result is 0 while the dialog is not open.
    FrameId Dialog(uint32_t dialog) const {
        return FrameGetChild(m_screen, dialog + ACT_FR_LOGIN_DIALOG_BASE);
    }
    // Raised from the dialog's own frame, so the screen receives it as if the dialog had sent it.
    // When the dialog is not open, ASSERT_NE records the failure but leaves only this helper, and
    // the test runs on.
    void Notify(uint32_t dialog, uint32_t id, uintptr_t p1 = 0) const {
        const FrameId frame = Dialog(dialog);
        ASSERT_NE(frame, 0u) << dialog;
        FrameMsgNotify(frame, id, p1, 0);
    }
    // The login dialog's success, as it reports it.
    void LoggedIn(const GcLoginResult& result, uint32_t emailStatus = 0) const {
        // Lives only for the length of the call, so the screen has to take what it needs while the
        // notification is being sent.
        const ActLoginSuccess success = {&result, emailStatus};
        Notify(DLG_LOGIN, ACT_DLG_LOGIN_NOTIFY_LOGGED_IN, uintptr_t(&success));
    }
    static GcLoginResult Result(uint32_t acceptedVersion = 0) {
        GcLoginResult result = {};
        // copy writes no terminator; the zeroed struct provides it, and the - 1 keeps the last
        // place free for it.
        std::u16string(SCREEN_ACCOUNT).copy(result.accountName, GC_EMAIL_CHARS - 1);
        // The licence version the account has accepted, which the screen compares with the one for
        // its territory.
        result.value = acceptedVersion;
        return result;
    }
    // The login dialog is hidden, not destroyed, while another dialog has its turn, so being shown
    // is what counts.
    bool LoginShown() const { return FrameIsShown(Dialog(DLG_LOGIN)); }
    // Only tells something if the name was filled in beforehand, as SetUp does.
    static bool LoggedOut() { return GcAuthGetAccount().characterName[0] == 0; }

    // The screen's notifications to its parent; the result of 6 is read while it is sent.
    std::vector<uint32_t> TakeScreenNotes() {
        std::vector<uint32_t> ids;
        for (const ActLoginNote& note : TakeNotes()) {
            // TakeNotes has already emptied the record, so notes from frames with other codes are
            // dropped here for good.
            if (note.childCode == 0)
                ids.push_back(note.id);
        }
        return ids;
    }
    void WatchDone() {
        m_onNote = [this](const FrameNotify& notify) {
            // p1 is the address of a pointer to the result, hence the two dereferences. The struct
            // is copied so the test can look at it after the notification is over.
            if (notify.childCode == 0 && notify.notifyId == ACT_FR_LOGIN_NOTIFY_DONE)
                m_done = **reinterpret_cast<const GcLoginResult* const*>(notify.p1);
            if (notify.childCode == 0 && notify.notifyId == ACT_FR_LOGIN_NOTIFY_CREATE)
                m_territory = *reinterpret_cast<const int32_t*>(notify.p1);
        };
    }

    // Bounds of a model's vertices {x, y, z, u, v}.
    RectF Bounds(HGrModel model) {
        // Holds a handle of its own until TearDown, so the model may be looked at after the screen
        // has let go of it.
        m_kept.push_back(HandleDuplicate(model));
        const GrFakeGeoset* geoset =
            GrFakeDdiPullGeoset(GrDeviceGetCurrentId(), Model(model)->Submodel(0).geosetId);
        // Starts inside out, so the first vertex sets all four sides. Without a geoset this
        // rectangle is returned as it is and matches no real bounds.
        RectF bounds = {1e9f, 1e9f, -1e9f, -1e9f};
        if (!geoset)
            return bounds;
        for (uint32_t i = 0; i < geoset->vertexCount; ++i) {
            // One vertex is five floats, and only the first two, x and y, count for the bounds.
            // memcpy takes them from the raw vertex data whatever its alignment.
            float v[5];
            memcpy(v, geoset->vertices.data() + i * sizeof v, sizeof v);
            bounds = {std::min(bounds.x0, v[0]), std::min(bounds.y0, v[1]),
                      std::max(bounds.x1, v[0]), std::max(bounds.y1, v[1])};
        }
        return bounds;
    }
    void TearDown() override {
        // The duplicated handles are given back before the base class takes down what it set up.
        for (HGrModel model : m_kept)
            HandleRelease(model);
        ActLoginTest::TearDown();
    }

    std::vector<HGrModel> m_kept;
    FrameId m_screen = 0;
    GcLoginResult m_done = {};
    // Not a territory that a test expects, so a CREATE that never arrived cannot pass for a 0.
    int32_t m_territory = -99;
};

}   // namespace

TEST_F(ActFrLoginTest, CreationShowsTheLoginWithItsBarAndMessageOfTheDay) {
    // Set before the screen is created, because the box takes its first state from the flag; the
    // check for 1 below relies on it.
    PrefSetFlag(20, 1);
    Open();
    for (uint32_t code : {CHILD_BOTTOM_BAR, CHILD_HIDE_UI, CHILD_MOTD, CHILD_OPTIONS})
        EXPECT_NE(FrameGetChild(m_screen, code), 0u) << code;
    for (uint32_t code : {CHILD_RATING, CHILD_RATING_REASON, CHILD_RATING_TEXT})
        EXPECT_EQ(FrameGetChild(m_screen, code), 0u) << code;
    ASSERT_NE(Dialog(DLG_LOGIN), 0u);
    EXPECT_TRUE(FrameHasClass(Dialog(DLG_LOGIN), UiCtlDlgProc));
    EXPECT_TRUE(LoginShown());
    EXPECT_TRUE(FrameIsEnabled(Dialog(DLG_LOGIN)));
    EXPECT_TRUE(Shown(TakeTexts(), TextEncode(173)));   // the login dialog's title
    EXPECT_EQ(CtlMsgQuery72(FrameGetChild(m_screen, CHILD_HIDE_UI)), 1u);
    // All the dialog numbers are gone through, so a dialog opened too early fails here as well as
    // a missing login.
    for (uint32_t dialog = 0; dialog < DIALOGS; ++dialog)
        EXPECT_EQ(Dialog(dialog) != 0, dialog == DLG_LOGIN) << dialog;

    // The toggle and the options button.
    FrameMsgNotify(FrameGetChild(m_screen, CHILD_HIDE_UI), 8, 0, 0);
    EXPECT_EQ(PrefGetFlag(20), 0u);
    // The flag began set, so id 8 clearing it comes first; otherwise id 7 setting it would pass on
    // the starting value.
    FrameMsgNotify(FrameGetChild(m_screen, CHILD_HIDE_UI), 7, 0, 0);
    EXPECT_EQ(PrefGetFlag(20), 1u);
}

TEST_F(ActFrLoginTest, LoginWithNothingToFollowHandsTheResultOn) {
    Open();
    WatchDone();
    GcLoginResult result = Result();
    result.territory = 3;
    // No e-mail status, no territory and no extraFlag, so the sequence has no step to stop at and
    // DONE follows at once.
    LoggedIn(result);
    EXPECT_EQ(TakeScreenNotes(), std::vector<uint32_t>{ACT_FR_LOGIN_NOTIFY_DONE});
    EXPECT_EQ(std::u16string(m_done.accountName), SCREEN_ACCOUNT);
    EXPECT_EQ(m_done.territory, 3u);
    // The screen turns itself off once the result is handed on, so it takes no further input.
    EXPECT_FALSE(FrameIsEnabled(m_screen));
}

TEST_F(ActFrLoginTest, LicenceIsAskedOnlyWhenTheTerritoryVersionDiffersInItsLowByte) {
    struct Case {
        int32_t territory;
        uint32_t accepted;
        bool asked;
    };
    // Only the low byte counts: 0x111 ends in 0x11, which is 17 and matches territory 0, while
    // 0x110 ends in 16 and asks again. Territory -1 does not ask at all.
    const Case cases[] = {
        {0, 17, false}, {0, 16, true}, {0, 0x111, false}, {0, 0x110, true}, {3, 10, false},
        {3, 9, true},   {4, 5, false}, {6, 0, false},     {-1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.territory << " " << c.accepted);
        // The screen looks at the territory when the login succeeds, so it has to be in place
        // before LoggedIn.
        GcAuthGetAccount().accountTerritory = c.territory;
        Open();
        LoggedIn(Result(c.accepted));
        EXPECT_EQ(Dialog(DLG_EULA) != 0, c.asked);
        EXPECT_EQ(LoginShown(), !c.asked);
        EXPECT_EQ(TakeScreenNotes(), c.asked ? std::vector<uint32_t>{}
                                             : std::vector<uint32_t>{ACT_FR_LOGIN_NOTIFY_DONE});
        FrameDestroy(m_screen);
    }
}

TEST_F(ActFrLoginTest, EmailProblemComesBeforeTheLicenceAndContinueResumesAtTheLicence) {
    for (uint32_t status : {2u, 3u}) {
        SCOPED_TRACE(status);
        GcAuthGetAccount().accountTerritory = 0;
        Open();
        WatchDone();
        StubTakeCalls();
        // Version 16 also makes the licence due for territory 0, so both steps are waiting and the
        // checks below show which goes first.
        LoggedIn(Result(16), status);
        ASSERT_NE(Dialog(DLG_VALIDATION_ERROR), 0u);
        EXPECT_EQ(Dialog(DLG_EULA), 0u);
        EXPECT_FALSE(LoginShown());
        EXPECT_FALSE(FrameIsShown(FrameGetChild(m_screen, CHILD_MOTD)));

        // Continue: the licence follows, and its acceptance finishes the login.
        Notify(DLG_VALIDATION_ERROR, 8);
        EXPECT_EQ(Dialog(DLG_VALIDATION_ERROR), 0u);
        ASSERT_NE(Dialog(DLG_EULA), 0u);
        // Continuing past the e-mail problem is not the end of the login; the parent must hear
        // nothing until the licence is accepted.
        EXPECT_TRUE(TakeScreenNotes().empty());
        // Id 6 accepts the licence, with the accepted version in p1.
        Notify(DLG_EULA, 6, 17);
        EXPECT_EQ(Dialog(DLG_EULA), 0u);
        EXPECT_EQ(TakeScreenNotes(), std::vector<uint32_t>{ACT_FR_LOGIN_NOTIFY_DONE});
        // The result given to LoggedIn was a temporary and is long gone, so the name arriving here
        // shows that the screen kept a copy across both dialogs.
        EXPECT_EQ(std::u16string(m_done.accountName), SCREEN_ACCOUNT);
        EXPECT_FALSE(LoggedOut());
        // WatchDone is called anew on each pass, so the callback is dropped together with its
        // screen.
        m_onNote = nullptr;
        FrameDestroy(m_screen);
    }
}

TEST_F(ActFrLoginTest, GridCardGetsTheChallengeAndItsAcceptedAnswerFinishes) {
    Open();
    WatchDone();
    StubTakeCalls();
    GcLoginResult result = Result();
    // This flag is what calls for the grid card; the three challenge cells travel in the result's
    // extra bytes.
    result.extraFlag = 1;
    const uint32_t cells[3] = {0, 80, 40};
    memcpy(result.extra, cells, sizeof cells);
    LoggedIn(result);
    ASSERT_NE(Dialog(DLG_MATRIX_CARD), 0u);
    EXPECT_TRUE(FrameHasClass(Dialog(DLG_MATRIX_CARD), ActDlgMatrixCardProc));
    EXPECT_FALSE(LoginShown());

    // Sending the answer needs the client's connection (the loopback test sends one); its
    // result arrives as below.
    FrameEnable(Dialog(DLG_MATRIX_CARD), 0);
    // The word is the error code: 0 accepts the answer and ends the login, where the next test
    // posts 5 for a refusal.
    PostWord(GC_CODE_SUBMIT_CODE, 0);
    EXPECT_EQ(Dialog(DLG_MATRIX_CARD), 0u);
    EXPECT_EQ(TakeScreenNotes(), std::vector<uint32_t>{ACT_FR_LOGIN_NOTIFY_DONE});
    EXPECT_FALSE(FrameIsEnabled(m_screen));

    // An answer that arrives with no grid card open changes nothing.
    PostWord(GC_CODE_SUBMIT_CODE, 0);
    // DONE went out once already, so a late second answer must not send it again.
    EXPECT_TRUE(TakeScreenNotes().empty());
}

TEST_F(ActFrLoginTest, RefusedGridAnswerShowsItsBoxAndClosingItLogsOut) {
    Open();
    GcLoginResult result = Result();
    result.extraFlag = 1;
    LoggedIn(result);
    // Puts the card in the state of one waiting for its answer. Otherwise the check that it is
    // enabled again would pass without the screen doing anything.
    FrameEnable(Dialog(DLG_MATRIX_CARD), 0);
    PostWord(GC_CODE_SUBMIT_CODE, 5);
    EXPECT_TRUE(FrameIsEnabled(Dialog(DLG_MATRIX_CARD)));
    const FrameId box = FrameGetChild(m_screen, CHILD_BOX_BACK);
    ASSERT_NE(box, 0u);
    // The refusal alone keeps the login; the logout comes when the player closes the box.
    EXPECT_FALSE(LoggedOut());
    FrameMsgNotify(box, UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
    EXPECT_EQ(FrameGetChild(m_screen, CHILD_BOX_BACK), 0u);
    EXPECT_EQ(Dialog(DLG_MATRIX_CARD), 0u);
    EXPECT_TRUE(LoggedOut());
    EXPECT_TRUE(LoginShown());
    EXPECT_TRUE(TakeScreenNotes().empty());
}

TEST_F(ActFrLoginTest, RefusalsLogOutButACancelledChoiceOrCodeOnlyCancelsTheLogin) {
    struct Case {
        const char* what;
        // A plain function pointer: the steps cannot capture anything, so they are handed the
        // test.
        void (*open)(ActFrLoginTest& t);
        uint32_t dialog;
        uint32_t notifyId;
        bool logsOut;
    };
    // The first four cases open their dialog after a successful login, so giving up has to log
    // out. The last three interrupt a login still running, where there is only a request to
    // cancel. The ids belong to each dialog: 7 declines the licence, but 6 cancels the grid card.
    const Case cases[] = {
        {"licence declined",
         [](ActFrLoginTest& t) {
             GcAuthGetAccount().accountTerritory = 0;
             t.LoggedIn(Result(1));
         },
         DLG_EULA, 7, true},
        {"grid card cancelled",
         [](ActFrLoginTest& t) {
             GcLoginResult result = Result();
             result.extraFlag = 1;
             t.LoggedIn(result);
         },
         DLG_MATRIX_CARD, 6, true},
        {"validation cancelled", [](ActFrLoginTest& t) { t.LoggedIn(Result(), 2); },
         DLG_VALIDATION_ERROR, 7, true},
        {"e-mail change cancelled",
         [](ActFrLoginTest& t) {
             t.LoggedIn(Result(), 3);
             // Id 6 of the validation dialog asks for another address and so leads to the e-mail
             // change, which the case then cancels.
             t.Notify(DLG_VALIDATION_ERROR, 6);
         },
         DLG_CHANGE_EMAIL, 7, true},
        {"account choice cancelled",
         [](ActFrLoginTest& t) { t.Notify(DLG_LOGIN, ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT); },
         DLG_CHOOSE_ACCOUNT, 7, false},
        {"account chosen without a portal",
         [](ActFrLoginTest& t) { t.Notify(DLG_LOGIN, ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT); },
         DLG_CHOOSE_ACCOUNT, 6, false},
        {"code cancelled",
         [](ActFrLoginTest& t) { t.Notify(DLG_LOGIN, ACT_DLG_LOGIN_NOTIFY_SECONDARY_AUTH, 4); },
         DLG_SECONDARY_AUTH, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GcAuthGetAccount().accountTerritory = -1;
        // An earlier case may have logged out and emptied the name, and then LoggedOut would be
        // true here before anything happened.
        std::u16string(CHARACTER).copy(GcAuthGetAccount().characterName, GC_NAME_CHARS - 1);
        Open();
        c.open(*this);
        ASSERT_NE(Dialog(c.dialog), 0u);
        EXPECT_FALSE(LoginShown());
        // The name is there for the chosen account, whose notification carries one; the cases
        // share this one call.
        Notify(c.dialog, c.notifyId, uintptr_t(u"Game One"));
        EXPECT_EQ(Dialog(c.dialog), 0u);
        EXPECT_EQ(LoggedOut(), c.logsOut);
        EXPECT_TRUE(LoginShown());
        EXPECT_TRUE(FrameIsShown(FrameGetChild(m_screen, CHILD_MOTD)));
        EXPECT_TRUE(TakeScreenNotes().empty());
        FrameDestroy(m_screen);
    }
}

TEST_F(ActFrLoginTest, SecondaryCodeDialogGetsItsKindAndMayBeAskedForAgain) {
    Open();
    StubTakeCalls();
    Notify(DLG_LOGIN, ACT_DLG_LOGIN_NOTIFY_SECONDARY_AUTH, 4);
    const FrameId first = Dialog(DLG_SECONDARY_AUTH);
    EXPECT_TRUE(FrameHasClass(first, ActDlgSecondaryAuthProc));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_screen, CHILD_MOTD)));

    // The server asking twice replaces the dialog instead of opening a second one.
    Notify(DLG_LOGIN, ACT_DLG_LOGIN_NOTIFY_SECONDARY_AUTH, 1);
    // A new frame under the same dialog number; the next check makes sure the old one is gone and
    // not merely hidden.
    EXPECT_NE(Dialog(DLG_SECONDARY_AUTH), first);
    EXPECT_FALSE(FrameIsValid(first));

    // A message of the day made while the code is asked for starts hidden.
    FrameDestroy(FrameGetChild(m_screen, CHILD_MOTD));
    // With the old frame destroyed, the server file result makes the screen build the message of
    // the day again, which is the moment when it could wrongly appear over the code dialog.
    PostResult(GC_CODE_SERVER_FILE, nullptr, 0);
    ASSERT_NE(FrameGetChild(m_screen, CHILD_MOTD), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_screen, CHILD_MOTD)));

    // A login that succeeds meanwhile closes the code dialog.
    LoggedIn(Result());
    EXPECT_EQ(Dialog(DLG_SECONDARY_AUTH), 0u);
}

TEST_F(ActFrLoginTest, ChangedEmailLogsOutClearsTheFormAndNamesBothAddresses) {
    Open();
    // Fills the account field, so that finding it empty at the end proves it was cleared.
    CtlEditSetText(
        FrameGetChild(FrameGetChild(FrameGetChild(FrameGetChild(Dialog(DLG_LOGIN), 1), 0), 0), 1),
        SCREEN_ACCOUNT);
    LoggedIn(Result(), 2);
    Notify(DLG_VALIDATION_ERROR, 6);
    ASSERT_NE(Dialog(DLG_CHANGE_EMAIL), 0u);

    GcEmailResult change = {};
    std::u16string(u"old@lantern.moss").copy(change.email, GC_EMAIL_CHARS - 1);
    std::u16string(u"new@lantern.moss").copy(change.newEmail, GC_EMAIL_CHARS - 1);
    // Drops the texts shown so far, so that the message looked for below can only come from the
    // change.
    TakeTexts();
    Notify(DLG_CHANGE_EMAIL, 6, uintptr_t(&change));
    EXPECT_EQ(Dialog(DLG_CHANGE_EMAIL), 0u);
    EXPECT_TRUE(LoggedOut());
    EXPECT_TRUE(LoginShown());
    ActLoginCredentials credentials;
    // The login dialog stayed alive behind the others, so it can still be asked for what its form
    // holds.
    FrameMsgSend(Dialog(DLG_LOGIN), ACT_DLG_LOGIN_MSG_GET_CREDENTIALS, &credentials, nullptr);
    EXPECT_EQ(std::u16string(credentials.account), u"");
    EXPECT_NE(FrameGetChild(m_screen, 0), 0u);
    EXPECT_TRUE(
        Shown(TakeTexts(), TextEncodeParams(315, TEXT_PARAM_STR_FIRST, u"old@lantern.moss",
                                            TEXT_PARAM_STR_FIRST + 1, u"new@lantern.moss", 0)));
}

TEST_F(ActFrLoginTest, ValidationMailSentIsShownAndClosingItContinuesAtTheLicence) {
    GcAuthGetAccount().accountTerritory = 0;
    Open();
    // Accepted version 3 is not the 17 of territory 0, so a licence is waiting behind the box.
    LoggedIn(Result(3), 2);
    TakeTexts();
    Notify(DLG_VALIDATION_ERROR, 9);
    EXPECT_EQ(Dialog(DLG_VALIDATION_ERROR), 0u);
    const FrameId box = FrameGetChild(m_screen, CHILD_BOX_CONTINUE);
    ASSERT_NE(box, 0u);
    // Nothing was typed in this test, so the address in the text comes from the login result.
    EXPECT_TRUE(Shown(TakeTexts(), TextEncodeParams(338, TEXT_PARAM_STR_FIRST, SCREEN_ACCOUNT, 0)));
    FrameMsgNotify(box, UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
    EXPECT_NE(Dialog(DLG_EULA), 0u);
}

TEST_F(ActFrLoginTest, CreateAccountTellsTheParentTheEffectiveTerritory) {
    Open();
    WatchDone();
    Notify(DLG_LOGIN, ACT_DLG_LOGIN_NOTIFY_CREATE);
    EXPECT_EQ(m_territory, 0);   // the locale's guess until the server tells
    // Once the server has named a territory it takes the place of the guess, and the next CREATE
    // carries 3.
    PostWord(GC_CODE_SERVER_TERRITORY, 3);
    Notify(DLG_LOGIN, ACT_DLG_LOGIN_NOTIFY_CREATE);
    EXPECT_EQ(m_territory, 3);
    Notify(DLG_LOGIN, ACT_DLG_LOGIN_NOTIFY_PASS_ON);
    EXPECT_EQ(TakeScreenNotes(),
              (std::vector<uint32_t>{ACT_FR_LOGIN_NOTIFY_CREATE, ACT_FR_LOGIN_NOTIFY_CREATE,
                                     ACT_FR_LOGIN_NOTIFY_PASS_ON}));
}

TEST_F(ActFrLoginTest, RatingNoticeFollowsTheServerTerritory) {
    Open();
    PostWord(GC_CODE_SERVER_TERRITORY, 1);
    for (uint32_t code : {CHILD_RATING, CHILD_RATING_REASON, CHILD_RATING_TEXT})
        EXPECT_NE(FrameGetChild(m_screen, code), 0u) << code;
    const FrameId rating = FrameGetChild(m_screen, CHILD_RATING);
    PostWord(GC_CODE_SERVER_TERRITORY, 1);
    EXPECT_EQ(FrameGetChild(m_screen, CHILD_RATING), rating);   // kept, not rebuilt
    // Moving to a territory without the notice removes all three parts, not only the picture.
    PostWord(GC_CODE_SERVER_TERRITORY, 3);
    for (uint32_t code : {CHILD_RATING, CHILD_RATING_REASON, CHILD_RATING_TEXT})
        EXPECT_EQ(FrameGetChild(m_screen, code), 0u) << code;
}

TEST_F(ActFrLoginTest, SubmittedPasswordLogsInWithTheTypedAccount) {
    Open();
    const FrameId login = Dialog(DLG_LOGIN);
    const FrameId page = FrameGetChild(FrameGetChild(FrameGetChild(login, 1), 0), 0);
    // Only the account is typed; the password comes in through ActFrLoginSubmitPassword.
    CtlEditSetText(FrameGetChild(page, 1), SCREEN_ACCOUNT);
    // One friend in category 3 beforehand, so the count of 0 at the end shows that the list was
    // really emptied.
    ASSERT_TRUE(FriendAdd(u"Cy", u"Cy", 3));
    StubTakeCalls();
    ActFrLoginSubmitPassword(m_screen, u"quiet");
    EXPECT_NE(FrameGetChild(login, 11), 0u);   // the network-wait dialog
    EXPECT_TRUE(StubTakeCalls().empty());
    EXPECT_EQ(FriendGetCategoryCount(3), 0u);   // the friends list starts again
}

TEST_F(ActFrLoginTest, BackgroundArtFollowsTheTextLanguageAndTheBarSpansTheBottom) {
    struct Case {
        uint32_t language;
        uint32_t art;
        RectF bounds;   // in the screen's coordinates, bottom up
    };
    // Both pictures are 512 wide and centred on the 800 wide screen, since (800 - 512) / 2 is 144.
    // They differ in height, 128 against 256, and only the second reaches the top edge at 600.
    const Case cases[] = {
        {0, 260101, {144, 454, 656, 582}},
        {6, 260102, {144, 344, 656, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set before the screen opens, and the check after it makes sure the
        // setting took hold, so a wrong picture cannot be blamed on the language.
        UiLanguageSet(c.language, UI_LANGUAGE_USE_TEXT);
        ASSERT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), int32_t(c.language));
        Open();
        // Without the realm's form file the bar is placed here.
        const Vector2 barPos = {0, 536}, barSize = {800, 64};
        // 536 + 64 is 600, so the bar ends exactly at the edge of the screen and covers its full
        // width of 800.
        FrameSetRect(FrameGetChild(m_screen, CHILD_BOTTOM_BAR), &barPos, &barSize);
        Update();
        const std::vector<HGrModel> background = Layer(m_screen, 5);
        // Stops the test here if the layer is empty, as the next line reads the first model.
        ASSERT_EQ(background.size(), 1u);
        ExpectRectF(Bounds(background[0]), c.bounds);
        const std::set<uint32_t> art = TakeArt();
        EXPECT_TRUE(art.count(c.art));
        EXPECT_TRUE(art.count(UI_ART_LOGO));   // the bottom bar
        FrameDestroy(m_screen);
        Update();
    }
}
