// The client API end to end: the portal road into the login transaction against the loopback
// authentication server, the account state it builds, and the requests' queueing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "net/gamelib/GmLogin.h"
#include "qv/net/cli/tests/GcPortalTestUtil.h"

namespace {

// Runs the client's requests against a loopback authentication server and checks both ends: the
// commands the server received and the events the client posted. A test scripts the server's
// answers before it starts the client, issues requests inside Call and then steps until the
// awaited event or message turns up. Received messages pile up in m_auth for the whole test and
// events in s_events, so a test that repeats a request clears the events and goes on counting the
// messages. The portal tests pass through a scripted portal library before the login command is
// sent.
constexpr uint64_t BIT62 = uint64_t(1) << 62;

GcLoginScript AccountScript() {
    GcLoginScript script;
    script.territory = 2;
    script.maskA = BIT62;
    script.maskB = 0x4;
    script.accountType = 3;
    // In each word the low half is the product id and the high half the count, so 0x00050003 is
    // five of product 3. The ids arrive in the order 3, 1, 7, so the lookups checked later cannot
    // rely on the order of arrival.
    script.products = {0x00050003, 0x00020001, 0x00090007};   // {id, count}, unsorted
    script.renameCount = 4;
    script.authData = {1, 2, 3};
    script.characters.resize(2);
    script.characters[0].name = u"Alpha";
    script.characters[0].id[0] = 0xA1;
    script.characters[1].name = u"Beta";
    return script;
}

}   // namespace

// Waits for code 43 rather than code 14: the character state is posted after the login result, so
// once it is there both events can be examined.
TEST_F(GcPortalTest, LoginRunsThePortalRoadThenCommand56AndBuildsTheAccount) {
    m_auth.SetLogin(AccountScript());
    StartPortalClient();
    SetScript(OneAccountScript());
    // The null character name must travel as an empty text, and the mixed-case address must reach
    // the portal and the account as typed.
    Call([] { GcLogin(u"Player@Mail.com", u"password1", nullptr, u"Second"); });
    ASSERT_TRUE(WaitEvent(GC_CODE_CHARACTER_STATE));

    // The whole log is compared as one text, so a portal call that is added, dropped or moved
    // fails here.
    EXPECT_EQ(FakeLog(),
              "RegisterNotify(0)\nLogin(Player@Mail.com,password1,en)\n"
              "ListGameAccounts(qv1)\nRequestGameToken(qv1,Game One)\nGetUserId\n");
    // Offsets in the login command: the command and transaction words fill bytes 0 to 7, then two
    // 16-byte ids stand at 8 and 24, then two names of 20 UTF-16 characters (40 bytes each) at 40
    // and 80.
    const std::vector<GcClientMessage> login = m_auth.Messages(GC_AUTH_CMD_LOGIN);
    ASSERT_EQ(login.size(), 1u);
    const FakePortalScript portal = OneAccountScript();
    EXPECT_EQ(GcRecordBytes(login[0], 8, 16),
              std::vector<uint8_t>(portal.userId, portal.userId + 16));
    EXPECT_EQ(GcRecordBytes(login[0], 24, 16),
              std::vector<uint8_t>(portal.token, portal.token + 16));
    EXPECT_EQ(GcRecordText(login[0], 40, 20), u"");
    EXPECT_EQ(GcRecordText(login[0], 80, 20), u"Second");

    // Code 14 comes first, then code 43 with a current character.
    ASSERT_EQ(Events(GC_CODE_LOGIN).size(), 1u);
    const GcLoginResult result = Events(GC_CODE_LOGIN)[0].As<GcLoginResult>();
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(std::u16string(result.accountName), u"Player@Mail.com");
    EXPECT_EQ(result.territory, 2u);
    EXPECT_EQ(result.accessMaskA, BIT62);
    EXPECT_EQ(Events(GC_CODE_CHARACTER_STATE).back().Word(0), 1u);
    // Both loops' indices keep the last match. Code 14 was posted once, so the comparison says
    // that the latest character state follows the login result.
    size_t loginAt = 0, stateAt = 0;
    for (size_t i = 0; i < s_events.size(); ++i) {
        if (s_events[i].code == GC_CODE_LOGIN)
            loginAt = i;
        if (s_events[i].code == GC_CODE_CHARACTER_STATE)
            stateAt = i;
    }
    EXPECT_LT(loginAt, stateAt);

    Call([] {
        // Argument 0 returns the mask from the server, argument 1 the mask with the account's
        // additional rights. For mask A these are the six low bits, for mask B bits 17 and 32.
        EXPECT_EQ(GcGetAccessMaskA(0), BIT62);          // as received
        EXPECT_EQ(GcGetAccessMaskA(1), BIT62 | 0x3f);   // widened for category 3
        EXPECT_EQ(GcGetAccessMaskB(0), 0x4u);
        EXPECT_EQ(GcGetAccessMaskB(1), 0x4u | 0x20000u | uint64_t(1) << 32);
        EXPECT_EQ(GcGetProductCount(1), 2u);
        EXPECT_EQ(GcGetProductCount(3), 5u);
        EXPECT_EQ(GcGetProductCount(7), 9u);
        // Product 2 lies between the listed ids 1 and 3, so a lookup that settles for a
        // neighbouring entry would not give 0.
        EXPECT_EQ(GcGetProductCount(2), 0u);
        EXPECT_EQ(GcGetAccountTerritory(), 2u);
        EXPECT_EQ(GcGetTerritory(), 2);
        EXPECT_EQ(GcGetRenameCount(), 4u);
        EXPECT_EQ(GcHasActiveCharacter(), 1);
        char16_t email[64];
        GcGetAccountEmail(email, 64);
        EXPECT_EQ(std::u16string(email), u"Player@Mail.com");
        GcCharacterEntry entry;
        GcFindCharacter(nullptr, &entry);   // no name given: the first listed is current
        EXPECT_EQ(std::u16string(entry.name), u"Alpha");
        EXPECT_EQ(entry.characterId[0], 0xA1);
        // Index 2 is one past the two characters. The entry still holds Alpha from the call above,
        // so the empty name proves that a failed lookup clears the caller's record.
        EXPECT_EQ(GcGetCharacter(2, &entry), 0);
        EXPECT_EQ(entry.name[0], 0);
        // The server already holds these bytes: nothing is sent.
        const uint8_t same[] = {1, 2, 3};
        // The result is 1 although no command follows: unchanged data counts as accepted.
        EXPECT_EQ(GcSetAuthData(sizeof(same), same), 1);
    });
    // Logged in without a character name: the online status 1 goes out.
    ASSERT_TRUE(RunUntil([&] { return !m_auth.Messages(GC_AUTH_CMD_PLAYER_STATUS).empty(); }));
    EXPECT_EQ(GcRecordWord(m_auth.Messages(GC_AUTH_CMD_PLAYER_STATUS)[0], 4), 1u);
    // One more step gives a wrongly queued size command the chance to arrive before its absence is
    // checked.
    Step();
    EXPECT_TRUE(m_auth.Messages(GC_AUTH_CMD_AUTH_DATA_SIZE).empty());

    // Account data goes out as its size, then pieces of at most 512 bytes.
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    Call([&] { EXPECT_EQ(GcSetAuthData(uint32_t(data.size()), data.data()), 1); });
    ASSERT_TRUE(WaitEvent(GC_CODE_SET_AUTH_DATA));
    EXPECT_EQ(Events(GC_CODE_SET_AUTH_DATA)[0].Word(0), 0u);
    // 600 bytes become two pieces, 512 and 88. The total stands at offset 8 of the size command;
    // each piece carries its own length at offset 8 and its bytes from offset 12.
    EXPECT_EQ(GcRecordWord(m_auth.Messages(GC_AUTH_CMD_AUTH_DATA_SIZE).at(0), 8), 600u);
    const std::vector<GcClientMessage> pieces = m_auth.Messages(GC_AUTH_CMD_AUTH_DATA_PIECE);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(GcRecordWord(pieces[0], 8), 512u);
    EXPECT_EQ(GcRecordWord(pieces[1], 8), 88u);
    EXPECT_EQ(GcRecordBytes(pieces[1], 12, 88),
              std::vector<uint8_t>(data.begin() + 512, data.end()));
    Call([&] {
        TArray<uint8_t> stored;
        // The client's own copy must hold the new data as well, since later calls compare against
        // it to decide whether anything has to be sent.
        GcGetAuthData(&stored);
        EXPECT_EQ(std::vector<uint8_t>(stored.Ptr(), stored.Ptr() + stored.Count()), data);
    });

    // Changing the e-mail to the same address in other case sends an empty new address and
    // proves the password against the hello's challenge.
    Call([] { GcChangeEmail(u"PLAYER@mail.com", u"password1"); });
    ASSERT_TRUE(WaitEvent(GC_CODE_CHANGE_EMAIL));
    const GcClientMessage change = m_auth.Messages(GC_AUTH_CMD_CHANGE_EMAIL).at(0);
    uint8_t digest[GM_DIGEST_BYTES], proof[GM_DIGEST_BYTES];
    // The digest is taken over the lowered address, so the expected value is built from the
    // lower-case form although the request was typed in capitals.
    GmPasswordDigest(u"player@mail.com", u"password1", digest);
    // The proof mixes a word from the client with the server's challenge. The client's word is
    // read back from offset 8 of the command, because the proof can be recomputed with no other
    // value. After it come the proof at 12, the digest at 32 and the new address at 52.
    GmLoginProof(GcRecordWord(change, 8), 0x5eed, digest, proof);
    EXPECT_EQ(GcRecordBytes(change, 12, 20), std::vector<uint8_t>(proof, proof + 20));
    EXPECT_EQ(GcRecordBytes(change, 32, 20), std::vector<uint8_t>(digest, digest + 20));
    EXPECT_EQ(GcRecordText(change, 52, 64), u"");

    Call([] { GcLogout(); });
    ASSERT_TRUE(RunUntil([&] { return !m_auth.Messages(GC_AUTH_CMD_LOGOUT).empty(); }));
    // Logging out leaves no current character, so the latest state event must have turned to 0 by
    // the time the server has the command.
    EXPECT_EQ(Events(GC_CODE_CHARACTER_STATE).back().Word(0), 0u);
    Call([] {
        // Argument 1 would add the widened bits for a logged-in account; after logout even those
        // are gone.
        EXPECT_EQ(GcGetAccessMaskA(1), 0u);
        GcCharacterEntry entry;
        EXPECT_EQ(GcGetCharacter(0, &entry), 0);
        EXPECT_EQ(GcSetAuthData(1, "x"), 0);   // pending again until the next login
    });
}

// A server may complete the login with reply 8: code 14 then carries the game address it names.
TEST_F(GcPortalTest, LoginCompletedByReply8ReportsItsAddress) {
    // Takes the common account and changes how the server finishes the login, so that the address
    // is the one thing this test adds.
    GcLoginScript script = AccountScript();
    script.completeWithAddress = true;
    script.address = GcLoopback(9112);
    m_auth.SetLogin(script);
    StartPortalClient();
    SetScript(OneAccountScript());
    Call([] { GcLogin(u"a@b.c", u"password1", u"Hero", u""); });
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    const GcLoginResult result = Events(GC_CODE_LOGIN)[0].As<GcLoginResult>();
    EXPECT_EQ(result.error, 0u);
    // Compares the address structure byte for byte, which covers the port 9112 as well as the
    // host.
    EXPECT_EQ(memcmp(&result.gameAddress, &script.address, sizeof(ExeAddr)), 0);
}

// The server drops the connection on receiving the login command, while the transaction waits for
// its reply. The request must still end with its event, carrying error 7, or the caller would wait
// forever.
TEST_F(GcPortalTest, DroppedConnectionDuringLoginEndsWithError7) {
    m_auth.SetDrop(GC_AUTH_CMD_LOGIN);
    StartPortalClient();
    SetScript(OneAccountScript());
    Call([] { GcLogin(u"a@b.c", u"password1", u"Hero", u""); });
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    EXPECT_EQ(Events(GC_CODE_LOGIN)[0].As<GcLoginResult>().error, 7u);
}

// Two logins run on one client: the first is refused with code 33, the second gets no answer and
// is cancelled. The second shows that a refusal leaves the client able to log in again.
TEST_F(GcPortalTest, RefusedLoginEndsWithTheServersCodeAndCancelClosesTheConnection) {
    m_auth.SetRefuse(GC_AUTH_CMD_LOGIN, 33);
    StartPortalClient();
    SetScript(OneAccountScript());
    Call([] { GcLogin(u"a@b.c", u"password1", u"Hero", u""); });
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    EXPECT_EQ(Events(GC_CODE_LOGIN)[0].As<GcLoginResult>().error, 33u);
    // Nothing is stepped between the wait for code 14 and this check, so code 43 must have been
    // delivered by the time that wait returns.
    EXPECT_EQ(Events(GC_CODE_CHARACTER_STATE).size(), 1u);   // every login posts code 43 after

    // A login cancelled while it waits for its reply closes the authentication connection.
    m_auth.SetSilent(GC_AUTH_CMD_LOGIN);
    // Without this the wait for code 14 below would be met at once by the refused login's event.
    s_events.clear();
    Call([] { GcLogin(u"a@b.c", u"password1", u"Hero", u""); });
    // The refused login's message is still recorded, so the second one makes two. Cancelling
    // before it arrives would test the portal stage instead of the wait for the server's reply.
    ASSERT_TRUE(RunUntil([&] { return m_auth.Messages(GC_AUTH_CMD_LOGIN).size() == 2; }));
    // This 1 is the login's kind number; the 1 expected in the result below is the error of a
    // cancelled request.
    Call([] { GcCancelRequest(1); });
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    EXPECT_EQ(Events(GC_CODE_LOGIN)[0].As<GcLoginResult>().error, 1u);
    EXPECT_TRUE(m_auth.WaitClosed(0));
    // The cancellation has to reach the portal library too, not just the authentication
    // connection.
    EXPECT_NE(FakeLog().find("CancelLogin"), std::string::npos);
}

// With no portal library the login ends with error 248, yet it still posts a complete result
// record, whose account name stays empty.
TEST_F(GcClientTest, LoginWithoutPortalLibraryAnswers248) {
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    Call([] {
        // Refused with 0 because no login has delivered account data yet; the check at the end
        // confirms that nothing was sent for it.
        EXPECT_EQ(GcSetAuthData(1, "x"), 0);   // no account data yet
        GcLogin(u"a@b.c", u"password1", nullptr, nullptr);
    });
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    const GcLoginResult result = Events(GC_CODE_LOGIN)[0].As<GcLoginResult>();
    EXPECT_EQ(result.error, 248u);
    EXPECT_EQ(result.accountName[0], 0);
    EXPECT_TRUE(m_auth.Messages(GC_AUTH_CMD_AUTH_DATA_SIZE).empty());
}

// The server leaves the first request unanswered, which holds the second one back. Cancelling the
// first must both post its event and let the second go out.
TEST_F(GcClientTest, RequestsRunOneAtATimeInCreationOrder) {
    m_auth.SetSilent(GC_AUTH_CMD_EMAIL_VALIDATION);
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    Call([] {
        GcRequestEmailValidation();
        GcRequestAccountContent();
    });
    ASSERT_TRUE(RunUntil([&] { return !m_auth.Messages(GC_AUTH_CMD_EMAIL_VALIDATION).empty(); }));
    // Ten steps give the second request ample chance to be sent too early.
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_TRUE(m_auth.Messages(GC_AUTH_CMD_ACCOUNT_CONTENT).empty());

    Call([] { GcCancelRequest(GC_KIND_EMAIL_VALIDATION); });
    // The account content is answered after the cancellation, so waiting for it also covers the
    // cancelled request's event.
    ASSERT_TRUE(WaitEvent(GC_CODE_ACCOUNT_CONTENT));
    ASSERT_EQ(Events(GC_CODE_EMAIL_VALIDATION).size(), 1u);
    EXPECT_EQ(Events(GC_CODE_EMAIL_VALIDATION)[0].Word(0), 1u);   // cancelled
    EXPECT_EQ(Events(GC_CODE_ACCOUNT_CONTENT)[0].data.size(), sizeof(GcAccountContentResult));
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_ACCOUNT_CONTENT).size(), 1u);
}

// Six requests are queued in a single call. Since they run in creation order, waiting for the last
// one's code is enough to have the results of all six.
TEST_F(GcClientTest, CharacterAndFriendRequestsSendTheirCommandsAndPostTheirCodes) {
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    const uint8_t id[16] = {7};
    Call([&] {
        GcCreateCharacter(u"Newcomer");
        // The queue order matters here: the rename needs the created character, and the deletion
        // refers to it by its new name.
        GcRenameCharacter(u"Newcomer", u"Renamed");
        GcDeleteCharacter(u"Renamed");
        GcFriendAdd(u"Me", u"Pal", 2);
        GcFriendRename(id, u"Buddy");
        GcRequestPasswordReset(u"Some@Mail.COM");
    });
    ASSERT_TRUE(WaitEvent(GC_CODE_PASSWORD_RESET));
    struct Expect {
        uint32_t code;
        size_t bytes;
    };
    // Each payload size is checked in full. Codes 35 and 38 carry the records declared for them,
    // 88 and 104 bytes; 84 is what an error word and two 20-character names take (4 + 40 + 40).
    for (const Expect& e :
         {Expect{GC_CODE_CREATE_CHARACTER, 88}, Expect{GC_CODE_RENAME_CHARACTER, 84},
          Expect{GC_CODE_DELETE_CHARACTER, 44}, Expect{GC_CODE_FRIEND, 104},
          Expect{GC_CODE_FRIEND_RENAME, 60}, Expect{GC_CODE_PASSWORD_RESET, 132}}) {
        SCOPED_TRACE(e.code);
        ASSERT_EQ(Events(e.code).size(), 1u);
        EXPECT_EQ(Events(e.code)[0].data.size(), e.bytes);
        EXPECT_EQ(Events(e.code)[0].Word(0), 0u);
    }
    EXPECT_EQ(GcRecordText(m_auth.Messages(GC_AUTH_CMD_CREATE_CHARACTER)[0], 8, 20), u"Newcomer");
    // The old name starts at 8 and takes 40 bytes, so the new one starts at 48.
    const GcClientMessage rename = m_auth.Messages(GC_AUTH_CMD_RENAME_CHARACTER)[0];
    EXPECT_EQ(GcRecordText(rename, 8, 20), u"Newcomer");
    EXPECT_EQ(GcRecordText(rename, 48, 20), u"Renamed");
    EXPECT_EQ(GcRecordText(m_auth.Messages(GC_AUTH_CMD_PASSWORD_RESET)[0], 8, 64),
              u"some@mail.com");
    // The local character list follows the replies. A deleted character keeps its entry and can
    // still be found by name, with a changed state.
    Call([] {
        GcCharacterEntry entry;
        GcFindCharacter(u"Renamed", &entry);   // renamed, then marked deleted
        EXPECT_EQ(entry.state, GC_CHARACTER_DELETED_STATE);
    });
}

// Two map requests differ in their first value and their territory. The first leaves the territory
// to the one set before, 1; the second names 4, which then stays in force for the client.
TEST_F(GcClientTest, MapServerRequestChoosesItsCommandAndSetsTheRequestTerritory) {
    m_auth.SetMapServer(GcLoopback(4321), 7, 8, 9);
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    const uint8_t characterId[16] = {1, 2}, extraId[16] = {3, 4};
    Call([&] {
        GcSetTerritory(1);
        GcRequestMapServer(34, 5, 6, GC_TERRITORY_KEEP, u"Hero", characterId, extraId, 10);
        GcRequestMapServer(3, 5, 6, 4, u"Hero", characterId, extraId, 10);
    });
    ASSERT_TRUE(WaitEvent(GC_CODE_MAP_SERVER, 2));
    // a = 34 is 2 modulo 32: the command with the extra id, in the request territory.
    const GcClientMessage extra = m_auth.Messages(GC_AUTH_CMD_MAP_SERVER_EXTRA).at(0);
    // The full 34 is sent; the remainder modulo 32 serves to choose the command and does not
    // replace the value.
    EXPECT_EQ(GcRecordWord(extra, 8), 34u);
    EXPECT_EQ(GcRecordWord(extra, 20), 1u);
    EXPECT_EQ(GcRecordBytes(extra, 24, 16), std::vector<uint8_t>(extraId, extraId + 16));
    const GcClientMessage plain = m_auth.Messages(GC_AUTH_CMD_MAP_SERVER).at(0);
    // Both commands hold the territory at offset 20 and differ after it: the extra id starts at 24
    // in one, while the other has the last argument, 10, there.
    EXPECT_EQ(GcRecordWord(plain, 20), 4u);
    EXPECT_EQ(GcRecordWord(plain, 24), 10u);

    // Index 1 is the second request's event, as requests are answered in order.
    const GcMapServerResult result = Events(GC_CODE_MAP_SERVER)[1].As<GcMapServerResult>();
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.a, 7u);
    EXPECT_EQ(result.replyC, 9u);
    EXPECT_EQ(ExeAddrGetPort(&result.gameAddress), 4321u);
    EXPECT_GE(Events(GC_CODE_CHARACTER_STATE).size(), 2u);   // each map request posts code 43
    Call([] { EXPECT_EQ(GcGetTerritory(), 4); });
}

// The first creation is refused by the server, the second left unanswered and cancelled. Both must
// end with a payload that is just the error word.
TEST_F(GcClientTest, AccountCreationSendsTheLoweredAddressWithDigestAndLengthAndCancelsAsKind0) {
    m_auth.SetRefuse(GC_AUTH_CMD_CREATE_ACCOUNT, 64);
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    Call([] { GcCreateAccount(u"New@Mail.Org", u"secret77"); });
    ASSERT_TRUE(WaitEvent(GC_CODE_CREATE_ACCOUNT));
    ASSERT_EQ(Events(GC_CODE_CREATE_ACCOUNT).size(), 1u);
    EXPECT_EQ(Events(GC_CODE_CREATE_ACCOUNT)[0].data.size(), 4u);
    EXPECT_EQ(Events(GC_CODE_CREATE_ACCOUNT)[0].Word(0), 64u);   // the server's refusal
    const GcClientMessage sent = m_auth.Messages(GC_AUTH_CMD_CREATE_ACCOUNT)[0];
    EXPECT_EQ(GcRecordText(sent, 8, 64), u"new@mail.org");
    uint8_t digest[GM_DIGEST_BYTES];
    // The digest uses the lowered address, the same text that is sent, so server and client derive
    // it from equal input.
    GmPasswordDigest(u"new@mail.org", u"secret77", digest);
    // The address field is 64 characters of two bytes, 128 in all, so the digest begins at 136 and
    // the password length follows it.
    EXPECT_EQ(GcRecordBytes(sent, 8 + 128, GM_DIGEST_BYTES),
              std::vector<uint8_t>(digest, digest + GM_DIGEST_BYTES));
    EXPECT_EQ(GcRecordWord(sent, 8 + 128 + GM_DIGEST_BYTES), 8u);   // the password's characters

    // A request the server has not answered yet is cancelled by its kind number, 0.
    m_auth.SetSilent(GC_AUTH_CMD_CREATE_ACCOUNT);
    s_events.clear();
    Call([] { GcCreateAccount(u"other@mail.org", u"secret77"); });
    // The first creation is still among the recorded messages, hence two. Waiting for the second
    // makes sure that it has been sent when the cancellation comes.
    ASSERT_TRUE(RunUntil([&] { return m_auth.Messages(GC_AUTH_CMD_CREATE_ACCOUNT).size() == 2; }));
    Call([] { GcCancelRequest(0); });
    ASSERT_TRUE(WaitEvent(GC_CODE_CREATE_ACCOUNT));
    EXPECT_EQ(Events(GC_CODE_CREATE_ACCOUNT)[0].Word(0), 1u);
}
