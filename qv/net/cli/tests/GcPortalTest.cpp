// The portal login adapter against the fake portal library: loading from the data archive, the
// initialisation port, and every way a portal login ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/Product.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/tests/GcPortalTestUtil.h"

namespace {

// Scripts the answers of a fake portal library and checks what the client makes of them. The
// loading tests put an image in the archive with WriteImage and call GcPortalLoad themselves; the
// login tests start with StartPortalClient, which also connects to the loopback authentication
// server. Each login then runs inside a step through Call and ends in a posted event. The script
// and the call log are reached through the loaded library, so both must be used before
// GcPortalUnload.
std::string LastLine(const std::string& log) {
    size_t end = log.size();
    if (end && log[end - 1] == '\n')
        --end;
    // For "A\nB\n" end is 3 once the last newline is dropped, the search finds the newline at 1,
    // and the result is "B". With a single line or an empty log nothing is found and the text
    // starts at 0.
    const size_t start = log.rfind('\n', end ? end - 1 : 0);
    return log.substr(start == std::string::npos ? 0 : start + 1,
                      end - (start == std::string::npos ? 0 : start + 1));
}

}   // namespace

TEST_F(GcPortalTest, LoadInitialisesWithTheDefaultPortOrThePortalServer) {
    struct Case {
        const char16_t* address;
        std::string want;
    };
    const std::string withServer =
        "InitializeWithParams(" + std::to_string(ProductGetProgramId()) + ",0,10.1.2.3,6600,qv1)";
    for (const Case& c : {Case{nullptr, "Initialize(6112)"}, Case{u"", "Initialize(6112)"},
                          Case{u"10.1.2.3", withServer}}) {
        SCOPED_TRACE(c.want);
        WriteImage(FakeImage());
        // Starts as true so that the check below shows GcPortalLoad writing the flag rather than
        // leaving it alone.
        bool needsElevation = true;
        ASSERT_TRUE(GcPortalLoad(c.address, &needsElevation));
        EXPECT_FALSE(needsElevation);
        EXPECT_TRUE(GcPortalIsLoaded());
        EXPECT_EQ(LastLine(FakeLog()), c.want);
        EXPECT_EQ(m_dir.Read("QvLoginClient.so"), FakeImage());
        GcPortalStartCleanup();
        GcPortalUnload();
        EXPECT_FALSE(GcPortalIsLoaded());
    }
}

TEST_F(GcPortalTest, UnchangedLibraryFileIsLoadedWithoutBeingRewritten) {
    WriteImage(FakeImage());
    bool needsElevation = false;
    ASSERT_TRUE(GcPortalLoad(nullptr, &needsElevation));
    GcPortalUnload();

    const std::filesystem::path file = m_dir.Posix("QvLoginClient.so");
    // Backdating by 48 hours makes a rewrite visible: writing the file would move its time to the
    // present, so an unchanged time means the existing file was used.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(file, old);
    ASSERT_TRUE(GcPortalLoad(nullptr, &needsElevation));
    GcPortalUnload();
    EXPECT_EQ(std::filesystem::last_write_time(file), old);

    // A newer image in the archive replaces the file (trailing bytes keep it loadable).
    std::vector<uint8_t> newer = FakeImage();
    newer.resize(newer.size() + 64, 0);
    WriteImage(newer);
    ASSERT_TRUE(GcPortalLoad(nullptr, &needsElevation));
    GcPortalUnload();
    EXPECT_NE(std::filesystem::last_write_time(file), old);
    EXPECT_EQ(m_dir.Read("QvLoginClient.so"), newer);
}

// Both failures look the same to the caller: false is returned and nothing counts as loaded. The
// last GcPortalUnload runs with no library loaded, a state that TearDown also meets.
TEST_F(GcPortalTest, MissingOrBrokenImageLeavesTheClientWithoutPortal) {
    bool needsElevation = true;
    EXPECT_FALSE(GcPortalLoad(nullptr, &needsElevation));   // nothing in the archive
    EXPECT_FALSE(needsElevation);
    EXPECT_FALSE(GcPortalIsLoaded());

    WriteImage(std::vector<uint8_t>(4096, 0x5A));   // not a library at all
    EXPECT_FALSE(GcPortalLoad(nullptr, &needsElevation));
    EXPECT_FALSE(GcPortalIsLoaded());
    GcPortalUnload();
}

// Each case spoils one step of a script that would otherwise succeed, and the last logged call
// shows the login stopping at that step. Status 42 is reported as 242, while 17 and the refused
// token's 9 pass through unchanged. An empty account list gives 244 when its status is 0 and 249
// when it is 3; two accounts give 245.
TEST_F(GcPortalTest, NotificationsEndTheLoginWithTheirResult) {
    struct Case {
        const char* what;
        void (*script)(FakePortalScript*);
        uint32_t error;
        const char* lastCall;
    };
    const Case cases[] = {
        {"portal status 42", [](FakePortalScript* s) { s->loginStatus = 42; }, 242,
         "Login(a@b.c,password1,en)"},
        {"other portal status", [](FakePortalScript* s) { s->loginStatus = 17; }, 17,
         "Login(a@b.c,password1,en)"},
        {"negative status", [](FakePortalScript* s) { s->loginStatus = -2; }, 0xFFFFFFFE,
         "Login(a@b.c,password1,en)"},
        {"no game account", [](FakePortalScript* s) { s->accountCount = 0; }, 244,
         "ListGameAccounts(qv1)"},
        {"no game account, status",
         [](FakePortalScript* s) {
             s->accountCount = 0;
             s->accountsStatus = 3;
         },
         249, "ListGameAccounts(qv1)"},
        {"two game accounts", [](FakePortalScript* s) { s->accountCount = 2; }, 245,
         "ListGameAccounts(qv1)"},
        {"token refused", [](FakePortalScript* s) { s->tokenStatus = 9; }, 9,
         "RequestGameToken(qv1,Game One)"},
    };
    StartPortalClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePortalScript script = OneAccountScript();
        c.script(&script);
        script.loginWords[0] = 0x1111;
        SetScript(script);
        s_events.clear();
        Call([] { GcLogin(u"a@b.c", u"password1", u"Hero", u""); });
        ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
        const GcLoginResult result = Events(GC_CODE_LOGIN)[0].As<GcLoginResult>();
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(LastLine(FakeLog()), c.lastCall);
        const bool namesAccount = c.error == 244 || c.error == 249;
        EXPECT_EQ(std::u16string(result.accountName), namesAccount ? u"a@b.c" : u"");
        // Picks the status of the step that ended the login: a nonzero login status first, then
        // the account list's when the count is not one, else the token's. For two accounts this is
        // 0, although the error is 245.
        const int16_t status = script.loginStatus         ? script.loginStatus
                               : script.accountCount != 1 ? script.accountsStatus
                                                          : script.tokenStatus;
        // The same status appears in two widths: -2 is 0xFFFE in portalStatus[0], but is widened
        // with its sign to 0xFFFFFFFE in error.
        EXPECT_EQ(result.portalStatus[0], uint16_t(status));
        EXPECT_EQ(Events(GC_CODE_LOGIN).size(), 1u);
    }
    EXPECT_TRUE(m_auth.Messages(GC_AUTH_CMD_LOGIN).empty());
}

TEST_F(GcPortalTest, UnexpectedNotificationsFailTheLoginAndCodeSixIsIgnored) {
    StartPortalClient();
    FakePortalScript refused = OneAccountScript();
    refused.loginStatus = 17;   // a login that ends at once, leaving the handler registered
    SetScript(refused);
    Call([] { GcLogin(u"a@b.c", u"password1", nullptr, nullptr); });
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    struct Case {
        uint32_t code;
        bool fails;
    };
    for (const Case& c :
         {Case{3, true}, Case{5, true}, Case{12, true}, Case{99, true}, Case{6, false}}) {
        SCOPED_TRACE(c.code);
        s_events.clear();
        PortalNotifyRecord record = {};
        record.status = 0;
        // Arrives as portalStatus[1], because index 0 holds the record's own status; the 7 tells
        // this word from the zero status.
        record.statusWords[0] = 7;
        Call([&] { Notify(c.code, &record); });
        if (c.fails) {
            ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
            const GcLoginResult result = Events(GC_CODE_LOGIN)[0].As<GcLoginResult>();
            EXPECT_EQ(result.error, 243u);
            EXPECT_EQ(result.portalStatus[1], 7u);
        } else {
            // An absent event cannot be waited for, so one more step gives a wrongly posted result
            // the chance to appear.
            Step();
            EXPECT_TRUE(Events(GC_CODE_LOGIN).empty());
        }
    }
}

TEST_F(GcPortalTest, SecondStepAndAccountChoicesReachTheLibrary) {
    StartPortalClient();
    FakePortalScript script = OneAccountScript();
    script.secondStepValue = 0xABCD;
    // The client hands out the entries from index 2 on, so 5 and 6 come back as list[0] and
    // list[1].
    script.accountList[2] = 5;
    script.accountList[3] = 6;
    script.secondaryAuthResult = 77;
    SetScript(script);
    Call([] { GcLogin(u"a@b.c", u"password1", nullptr, nullptr); });
    ASSERT_TRUE(WaitEvent(205));
    EXPECT_EQ(Events(205)[0].Word(0), 0xABCDu);

    uint32_t list[2] = {};
    int secondary = 0;
    Call([&] {
        GcPortalGetAccountList(list);
        secondary = GcPortalSecondaryAuth(3, 4);
        GcCancelRequest(1);
    });
    EXPECT_EQ(list[0], 5u);
    EXPECT_EQ(list[1], 6u);
    EXPECT_EQ(secondary, 77);
    const std::string log = FakeLog();
    // Searches for three adjacent lines, so the calls must reach the library in this order with
    // nothing logged between them.
    EXPECT_NE(log.find("GetGameAccountList\nSecondaryAuth(3,4)\nCancelLogin\n"), std::string::npos);
}

// The choice among several game accounts reads the names the library listed last; a slot the
// library filled to its end is still read as a terminated name.
TEST_F(GcPortalTest, ListedGameAccountsAreKeptForTheChoice) {
    StartPortalClient();
    FakePortalScript script = OneAccountScript();
    script.accountCount = 3;
    const std::u16string second = u"Game Two";
    second.copy(script.accountNames[1], second.size());
    // Leaves the slot without a terminator. The name must come back as 63 characters, its last
    // place given up to the terminator, or the read would run past the slot.
    std::fill(std::begin(script.accountNames[2]), std::end(script.accountNames[2]), u'x');
    SetScript(script);
    auto names = [] {
        std::vector<std::u16string> names;
        Call([&] {
            GcGameAccountList list = {};
            GcGetGameAccountList(&list);
            for (uint32_t i = 0; i < list.count; ++i)
                names.emplace_back(list.names + i * GC_GAME_ACCOUNT_NAME_CHARS);
        });
        return names;
    };
    EXPECT_TRUE(names().empty());
    s_events.clear();
    Call([] { GcLogin(u"a@b.c", u"password1", nullptr, nullptr); });
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    EXPECT_EQ(Events(GC_CODE_LOGIN)[0].As<GcLoginResult>().error, 245u);
    EXPECT_EQ(names(),
              (std::vector<std::u16string>{u"Game One", u"Game Two", std::u16string(63, u'x')}));

    // A later listing replaces the earlier one as a whole: after three names, a login that lists
    // one account leaves only that name.
    SetScript(OneAccountScript());
    s_events.clear();
    Call([] { GcLogin(u"a@b.c", u"password1", nullptr, nullptr); });
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    EXPECT_EQ(names(), std::vector<std::u16string>{u"Game One"});
}
