// The login dialog against the development realm's loopback servers: the portal library the realm
// serves checks the password, so a wrong one comes back as an error box and the right one as the
// dialog's success; a malformed name never leaves the client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/win32/install/tests/InstallStub.h"
#include "engine/controls/CtlEdit.h"
#include "engine/frame/Frame.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "qv/net/cli/GcApi.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/net/cli/tests/GcPortalTestUtil.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/account/ActCtlLogin.h"
#include "qv/ui/dialog/UiError.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmAccounts.h"

namespace {

// The login code and the wait code are both 11 but never meet: the first names the dialog among
// its parent's children, the others name children of the dialog itself.
enum : uint32_t {
    REALM_LOGIN_CODE = 11,
    REALM_CHILD_WAIT = 11,
    REALM_CHILD_BOX = 12,
};

// One notification heard by Parent. The error and account are filled in for a login success; other
// ids keep 0 and an empty name.
struct CRealmNote {
    uint32_t id;
    uint32_t error;
    std::u16string account;
};

class ActDlgLoginRealmTest : public GcPortalTest {
public:
    // Static because Parent is a plain frame procedure with no fixture pointer. SetUp therefore
    // has to clear what the previous test left.
    static inline std::vector<CRealmNote> s_notes;
    static inline FrameId s_dialog = 0;

protected:
    void SetUp() override {
        GcPortalTest::SetUp();
        s_notes.clear();
        s_dialog = 0;
        InstallStubReset();
        ParamReset();
        ParamParseText(u"");
        PrefTestReset();
        PrefInitialize();
        // The realm has to run first: the portal image comes from its content, and StartClient
        // needs the port it listens on.
        ASSERT_TRUE(m_realm.Start(0, 0));
        const std::vector<uint8_t> portal = RealmContent(REALM_PORTAL_BASE_ID);
        ASSERT_FALSE(portal.empty());
        WriteImage(portal);
        // The screen lives in the client's context, as the UI does in the game's main one.
        StartClient(nullptr, m_realm.AuthPort());
        ASSERT_TRUE(WaitAuthCurrent());
        Call([] {
            bool needsElevation = false;
            ASSERT_TRUE(GcPortalLoad(nullptr, &needsElevation));
            static uint32_t s_device;   // the frame tree keeps it and never draws here
            FrameInitialize(reinterpret_cast<HGrDevice>(&s_device));
            CFrameFakeDecoder::Install();
            CFrameFakeDecoder::SetImmediate(true);
            const FrameId parent = FrameCreate(FRAME_ID_ROOT, 0, 0, Parent, nullptr, nullptr);
            s_dialog = FrameCreate(parent, 0, REALM_LOGIN_CODE, ActDlgLoginProc, nullptr, u"Login");
        });
        // An ASSERT inside the lambda leaves only the lambda, so a failed portal load shows up
        // here as a dialog id that is still 0.
        ASSERT_NE(s_dialog, 0u);
    }

    void TearDown() override {
        // Stays 0 when SetUp stopped early, in which case there is no frame to destroy. Otherwise
        // the parent goes, as the topmost frame SetUp created.
        if (s_dialog) {
            Call([] {
                FrameDestroy(FrameGetParent(s_dialog));
                CFrameFakeDecoder::Remove();
            });
        }
        GcPortalTest::TearDown();
        ParamReset();
        PrefTestReset();
    }

    // Types the credentials into the dialog's login control and presses "BtnLogin".
    static void LogIn(const char16_t* account, const char16_t* password) {
        Call([=] {
            const FrameId control = FrameGetChild(s_dialog, 1);
            const FrameId page = FrameGetChild(FrameGetChild(control, 0), 0);
            CtlEditSetText(FrameGetChild(page, 1), account);
            CtlEditSetText(FrameGetChild(page, 4), password);
            // The press is a notification sent from the button's frame, so no mouse or key input
            // is involved.
            FrameMsgNotify(FrameGetChild(s_dialog, 2), FRAME_NOTIFY_EX, 0, 0);
        });
    }
    static FrameId Child(uint32_t code) {
        FrameId child = 0;
        // The result comes back through a reference to a local, so this relies on Call having run
        // the lambda before it returns.
        Call([&] { child = FrameGetChild(s_dialog, code); });
        return child;
    }
    static void CloseBox() {
        Call([] {
            FrameMsgNotify(FrameGetChild(s_dialog, REALM_CHILD_BOX), UI_ERRORBOX_NOTIFY_CLOSED, 0,
                           0);
        });
    }

    CRealmAccounts m_realm;

private:
    static uint32_t Parent(const FrameMsgHdr* hdr, void* payload, void* out) {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return FrameDefProc(hdr, payload, out);
        const auto* notify = static_cast<const FrameNotify*>(payload);
        // Ids below FRAME_NOTIFY_EX are dropped, so s_notes holds just the notifications a dialog
        // defines for itself.
        if (notify->notifyId < FRAME_NOTIFY_EX)
            return 0;
        CRealmNote note = {notify->notifyId, 0, u""};
        if (notify->notifyId == ACT_DLG_LOGIN_NOTIFY_LOGGED_IN) {
            // For this id p1 carries a pointer to the success record, so it must not be read that
            // way for other ids.
            const auto* success = reinterpret_cast<const ActLoginSuccess*>(notify->p1);
            note.error = success->result->error;
            note.account = success->result->accountName;
        }
        s_notes.push_back(note);
        return 0;
    }
};

}   // namespace

TEST_F(ActDlgLoginRealmTest, WrongPasswordShowsTheErrorBoxAndTheRightOneLogsIn) {
    // A name that is no address is refused on the spot: nothing reaches the servers.
    LogIn(u"traveller@", REALM_ACCOUNT_PASSWORD);
    // The box is expected without a single Step in between, which shows that the refusal needs no
    // reply.
    EXPECT_NE(Child(REALM_CHILD_BOX), 0u);
    EXPECT_EQ(Child(REALM_CHILD_WAIT), 0u);
    // Twenty steps give a request that was sent after all the time to produce a login event.
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_TRUE(Events(GC_CODE_LOGIN).empty());
    CloseBox();

    LogIn(REALM_ACCOUNT_NAME, u"quiet-harbour-18");
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    // The login event and the box are waited for separately, as the box need not exist yet when
    // the event is recorded.
    ASSERT_TRUE(RunUntil([] { return Child(REALM_CHILD_BOX) != 0; }));
    EXPECT_EQ(Child(REALM_CHILD_WAIT), 0u);
    EXPECT_TRUE(s_notes.empty());
    CloseBox();
    EXPECT_EQ(Child(REALM_CHILD_BOX), 0u);

    // The refused attempt left its own GC_CODE_LOGIN event, which must not pass for the answer to
    // the next one.
    s_events.clear();
    LogIn(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD);
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    ASSERT_TRUE(RunUntil([] { return !s_notes.empty(); }));
    // Exactly one note also proves that the two failed attempts told the parent nothing.
    ASSERT_EQ(s_notes.size(), 1u);
    EXPECT_EQ(s_notes[0].id, uint32_t(ACT_DLG_LOGIN_NOTIFY_LOGGED_IN));
    EXPECT_EQ(s_notes[0].error, 0u);
    EXPECT_EQ(s_notes[0].account, REALM_ACCOUNT_NAME);
    EXPECT_EQ(Child(REALM_CHILD_BOX), 0u);
    EXPECT_EQ(Child(REALM_CHILD_WAIT), 0u);
}
