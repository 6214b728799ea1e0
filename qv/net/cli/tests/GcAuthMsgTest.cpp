// The authentication server's messages: the login replies end to end, then single handlers fed
// with native records (the server file, district counts, store figures, the catalogue, carts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/compress/Cmp.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Str.h"
#include "net/msg/Msg.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcAuthCmdInt.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"

namespace {

// A login-like request: command 56 with the portal's ids left zero.
class CGcTestLogin : public GcTransaction {
public:
    // The reply pointer covers the whole login record, but the posted size stops at its result
    // part. The product words behind it can be filled by replies and still stay out of the event.
    explicit CGcTestLogin(const char16_t* character) : GcTransaction(GC_KIND_LOGIN, 3) {
        m_reply = &m_data;
        m_replyBytes = sizeof m_data.result;
        StrCopy(m_data.result.characterName, character, GC_NAME_CHARS);
    }
    // Arguments are passed as machine words: numbers directly, ids and texts as pointers. The
    // account is cleared here, before the replies can be handled, so that they fill an empty one
    // and nothing from an earlier login remains.
    void Send() override {
        static const uint8_t zero[16] = {};
        const uintptr_t args[] = {GC_AUTH_CMD_LOGIN,
                                  m_transId,
                                  reinterpret_cast<uintptr_t>(zero),
                                  reinterpret_cast<uintptr_t>(zero),
                                  reinterpret_cast<uintptr_t>(m_data.result.characterName),
                                  reinterpret_cast<uintptr_t>(u"")};
        (void)GcAuthSendArgs(args, 6);
        GcAuthClearAccount();
        m_kind |= GC_KIND_FLAG_NOTIFY;
    }
    // The current character is set only on success, and before the result is posted, so the
    // account already names it when code 14 is raised.
    void Complete() override {
        if (!m_error)
            StrCopy(GcAuthGetAccount().characterName, m_data.result.characterName, GC_NAME_CHARS);
        PostResult(GC_CODE_LOGIN);
    }
    GcLoginData m_data{};
};

}   // namespace

// Follows one login through all its replies into the two places they fill, the posted result and
// the account state, and then drops the connection to see the state withdrawn.
TEST_F(GcClientTest, LoginRepliesFillResultAndAccount) {
    GcLoginScript login;
    login.territory = 4;
    login.maskA = 0x0123456789ABCDEFull;
    login.accountType = 2;
    login.products = {0x00020007, 0x00010003};
    login.value = 9;
    login.renameCount = 1;
    login.emailStatus = 3;
    login.authData = {1, 2, 3};
    login.accountId[0] = 0xA1;
    login.a = 5;
    login.b = 6;
    login.characters.push_back({u"Aria", {0xC1}, 77, {9, 8, 7}});
    login.characters.push_back({u"Bren", {0xC2}, 78, {}});
    login.extra = true;
    // Marks the last of the 12 extra bytes, which shows that the block is copied to its end.
    login.extraBytes[11] = 0xEE;
    m_auth.SetLogin(login);
    StartClient();
    Call([] {
        // The pointer is not kept: the transaction layer holds the request from its construction
        // on, and the pump starts it.
        new CGcTestLogin(u"Aria");
        GcTransactionPump();
    });
    ASSERT_TRUE(WaitEvent(GC_CODE_LOGIN));
    auto result = Events(GC_CODE_LOGIN)[0].As<GcLoginResult>();
    // The event is 344 bytes, the result part alone; the product list kept behind it must not be
    // posted.
    EXPECT_EQ(Events(GC_CODE_LOGIN)[0].data.size(), sizeof(GcLoginResult));
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.territory, 4u);
    EXPECT_EQ(result.accessMaskA, 0x0123456789ABCDEFull);
    EXPECT_EQ(result.accountType, 2u);
    EXPECT_EQ(result.accountId[0], 0xA1);
    EXPECT_EQ(result.value, 9u);
    EXPECT_EQ(result.renameCount, 1u);
    EXPECT_EQ(result.emailStatus, 3u);
    EXPECT_EQ(result.a, 5u);
    EXPECT_EQ(result.b, 6u);
    EXPECT_EQ(result.extraFlag, 1u);
    EXPECT_EQ(result.extra[11], 0xEE);
    ASSERT_EQ(Events(GC_CODE_EMAIL_STATUS).size(), 1u);
    EXPECT_EQ(Events(GC_CODE_EMAIL_STATUS)[0].Word(0), 3u);
    // Completion is followed by the character state: a current character, account ready.
    ASSERT_TRUE(WaitEvent(GC_CODE_CHARACTER_STATE));
    EXPECT_EQ(Events(GC_CODE_CHARACTER_STATE).back().Word(0), 1u);

    Call([] {
        const GcAccount& account = GcAuthGetAccount();
        ASSERT_EQ(account.characters.size(), 2u);
        EXPECT_EQ(std::u16string(account.characters[0].name), u"Aria");
        EXPECT_EQ(account.characters[0].value, 77u);
        // The summary has a length of its own. Byte 2 is the last of the three sent, so the length
        // and the end of the copy are both covered.
        EXPECT_EQ(account.characters[0].summaryBytes, 3u);
        EXPECT_EQ(account.characters[0].summary[2], 7);
        EXPECT_EQ(account.characters[1].characterId[0], 0xC2);
        EXPECT_EQ(account.authDataError, 0);
        EXPECT_EQ(account.authDataBytes, 3u);
        uint32_t bytes = 0;
        // The returned pointer is the account's own buffer, not a copy, so it shows whatever the
        // account holds later.
        EXPECT_EQ(GcGetAccountData(&bytes), static_cast<const void*>(account.authData));
        EXPECT_EQ(bytes, 3u);
        EXPECT_TRUE(GcAuthIsReady());
    });
    // System information goes out once per connection, after the first account data.
    ASSERT_TRUE(RunUntil([&] { return !m_auth.Messages(GC_AUTH_CMD_SYSTEM_INFO).empty(); }));
    EXPECT_EQ(GcRecordWord(m_auth.Messages(GC_AUTH_CMD_SYSTEM_INFO)[0], 4), 92u);

    // Losing the ready connection reports the character state again, now 0.
    size_t before = Events(GC_CODE_CHARACTER_STATE).size();
    m_auth.Conn(0)->Drop();
    // Waits for one event more than were there before the drop; otherwise the login's own state
    // event would satisfy the wait.
    ASSERT_TRUE(WaitEvent(GC_CODE_CHARACTER_STATE, before + 1));
    EXPECT_EQ(Events(GC_CODE_CHARACTER_STATE).back().Word(0), 0u);
}

TEST(GcAuthMsgLayout, NativeRecordsMatchTheUnpacker) {
    // The handlers read these records through fixed layouts.
    struct Case {
        uint32_t id;
        uint32_t bytes;
    };
    // The sizes include the message id word. Message 30, for example, is 4 for the id, 4 for the
    // transaction, 12 for three words and 20 for five floats, 40 in all. A definition changed
    // without its handler's layout shows up here.
    for (const Case& c : {Case{7, 136}, Case{8, 40}, Case{9, 44}, Case{12, 560}, Case{13, 1036},
                          Case{14, 48}, Case{16, 620}, Case{17, 280}, Case{24, 228}, Case{30, 40},
                          Case{31, 144}, Case{32, 60}, Case{35, 92}, Case{36, 96}}) {
        uint32_t count = 0;
        const uint32_t* def = GcAuthGetMsgDef(c.id, &count);
        ASSERT_NE(def, nullptr) << c.id;
        EXPECT_EQ(MsgDefGetMaxBytes(def, count, MSG_MAX_BUFFER_SIZE), c.bytes) << c.id;
    }
}

// A server's record is checked against its message's definition field by field as it is built:
// a field of another kind or size, a count above its maximum or a record left short fails there.
TEST(GcRecordBuild, FieldsThatBreakTheDefinitionFailWhereTheRecordIsBuilt) {
    // {transaction, character id[16], u32, name[20], summary <= 64 bytes}
    const uint8_t id[16] = {}, summary[64] = {};
    // Builds all fields but the summary, so each check below can finish the record in its own way,
    // rightly or wrongly.
    auto named = [&] {
        return CGcRecord(GC_AUTH_MSG_CHARACTER_DEF).U32(1).Bytes(id, 16).U32(2).Text(u"Aster", 20);
    };
    // The summary takes its full 64 bytes although its count is 3, which makes the record 136
    // bytes long, the size expected for message 7 above.
    EXPECT_EQ(named().Counted(3, summary, 3, 64).Size(), 4u + 4 + 16 + 4 + 40 + 4 + 64);
    // An unfinished record is noticed when its data is asked for, since until then another field
    // could still follow. The death checks run in a child process, so the test goes on after each.
    EXPECT_DEATH(named().Data(), "leaves fields of its definition out");
    EXPECT_DEATH(named().Counted(65, summary, 64, 64), "a count above the field's maximum");
    // The count 3 would be valid; what breaks the definition is the stated capacity, 32 instead of
    // 64.
    EXPECT_DEATH(named().Counted(3, summary, 3, 32), "a counted field of another size");
    EXPECT_DEATH(named().Counted(0, nullptr, 0, 64).U32(0), "the definition has no field left");
    EXPECT_DEATH(CGcRecord(GC_AUTH_MSG_CHARACTER_DEF).U32(1).U32(2), "a u32 where");
    EXPECT_DEATH(CGcRecord(GC_AUTH_MSG_CHARACTER_DEF).U32(1).Bytes(id, 8), "end inside a field");
    EXPECT_DEATH(CGcRecord(GC_AUTH_MSG_CHARACTER_DEF).U32(1).Bytes(id, 16).U32(2).Text(u"A", 32),
                 "a text where");
    // A structure array holds every item its count may name; nothing follows an empty one.
    uint8_t items[11 * 8] = {};
    // The count names 2 items, yet all 11 slots of 8 bytes have to be supplied, 88 bytes.
    EXPECT_EQ(CGcRecord(GC_AUTH_MSG_DISTRICT_COUNTS_DEF).U32(1).U32(2).Bytes(items, 88).Size(),
              4u + 4 + 4 + 88);
    // With no items the array is left out entirely, and the record ends after its count: three
    // words, 12 bytes.
    EXPECT_EQ(CGcRecord(GC_AUTH_MSG_DISTRICT_COUNTS_DEF).U32(1).U32(0).Size(), 12u);
    EXPECT_DEATH(CGcRecord(GC_AUTH_MSG_DISTRICT_COUNTS_DEF).U32(1).U32(0).U32(5),
                 "nothing follows a structure array of no items");
    // The array has 11 slots, so 12 is the first count that is refused.
    EXPECT_DEATH(CGcRecord(GC_AUTH_MSG_DISTRICT_COUNTS_DEF).U32(1).U32(12),
                 "a count above the field's maximum");
    // 80 bytes are ten whole items, so no field is cut in the middle; the record is simply one
    // slot short.
    EXPECT_DEATH(CGcRecord(GC_AUTH_MSG_DISTRICT_COUNTS_DEF).U32(1).U32(2).Bytes(items, 80).Data(),
                 "leaves fields of its definition out");
}

namespace {

// Handlers called directly, with the account state and a scratch archive but no connection.
class GcAuthMsgHandler : public testing::Test {
protected:
    void SetUp() override {
        m_archive = ExeFileTestOpenDefaultArchive(m_dir, &m_archivePath);
        ASSERT_NE(m_archive, nullptr);
        GcAuthMsgInitialize();
    }
    // Requests go first and the message state next, so that both have let go of the archive before
    // it is checked for open use and released.
    void TearDown() override {
        GcTransactionDestroyAll();
        GcAuthMsgShutdown();
        EXPECT_TRUE(ExeFileTestArchiveQuiet(m_archive));
        HandleRelease(m_archive);
    }
    // The record's first word is its message id and selects the handler. The handler's result is
    // passed on: 1 to carry on, 0 to fail the connection.
    int Feed(const CGcRecord& record) {
        uint32_t id;
        memcpy(&id, record.Data(), 4);
        return GcAuthGetMsgHandler(id)(record.Data(), &m_conn);
    }
    static std::vector<uint8_t> ServerFile() { return ExeFileTestReadDefault(GC_SERVER_FILE_ID); }
    // Sends the stream in pieces of at most 4096 bytes and then an empty piece, which marks the
    // end and makes the handler judge the whole file. A stream of 40000 bytes goes out as nine
    // full pieces and one of 3136.
    void SendFile(const std::vector<uint8_t>& stream) {
        for (size_t at = 0; at < stream.size(); at += 4096) {
            uint32_t n = uint32_t(std::min<size_t>(4096, stream.size() - at));
            CGcRecord piece(GC_AUTH_MSG_SERVER_FILE_DEF);
            piece.Counted(n, stream.data() + at, n, 4096);
            EXPECT_EQ(Feed(piece), 1);
        }
        // Checked before the end piece, while the buffer still holds what was collected: even a
        // stream that is too long must not grow it past its bound.
        EXPECT_LE(m_conn.fileBuffer.size(), GC_SERVER_FILE_BUFFER_MAX);
        CGcRecord end(GC_AUTH_MSG_SERVER_FILE_DEF);
        end.Counted(0, nullptr, 0, 4096);
        EXPECT_EQ(Feed(end), 1);
    }
    template <class T>
    T* Waiting(GcTransaction* trans, T* reply) {
        // Puts the request into the state it would have after sending, so a reply can be fed
        // without a connection. The reply memory stays the caller's and must outlive the request's
        // use of it.
        trans->m_reply = reply;
        trans->m_replyBytes = sizeof *reply;
        trans->m_state = GC_TRANS_WAITING;
        return reply;
    }

    CExeFileTestDir m_dir;
    std::u16string m_archivePath;
    HArchive m_archive = nullptr;
    CGcAuthConn m_conn;
};

// {size, CRC, packed data} of content.
std::vector<uint8_t> PackServerFile(const std::vector<uint8_t>& content, uint32_t crcDelta = 0) {
    std::vector<uint8_t> packed(content.size() + 8);
    uint32_t packedBytes = 0;
    // Empty content is not compressed, so its stream is the 8-byte header alone, with size 0.
    if (!content.empty())
        CmpCompress(packed.data() + 8, &packedBytes, content.data(), uint32_t(content.size()),
                    nullptr, 0, 0);
    packed.resize(8 + packedBytes);
    uint32_t size = uint32_t(content.size());
    // A crcDelta other than 0 spoils the checksum and leaves the size and the packed data valid.
    uint32_t crc = CrcCompute(0, content.data(), content.size()) + crcDelta;
    memcpy(packed.data(), &size, 4);
    memcpy(packed.data() + 4, &crc, 4);
    return packed;
}

}   // namespace

// A file replaces the stored one when its stream is complete, unpacks within the size limit and
// matches its CRC. In the other cases the old file and the old CRC must both survive.
TEST_F(GcAuthMsgHandler, ServerFileIsStoredOnlyWhenWholeAndChecked) {
    std::vector<uint8_t> text(6000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t("[Motd]\r\nline\r\n"[i % 14]);
    std::vector<uint8_t> before = {'o', 'l', 'd'};
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<uint8_t> stored;   // archive file 10 afterwards
        bool crcKept;
    };
    std::vector<uint8_t> oversized(40000, 0x5A);   // past the bound: the rest is dropped
    // The header is taken from a valid file, so its size and CRC look right and the refusal has to
    // come from the data that follows.
    memcpy(oversized.data(), PackServerFile(text).data(), 8);
    for (const Case& c :
         {Case{"valid", PackServerFile(text), text, true},
          Case{"bad crc", PackServerFile(text, 1), before, false},
          Case{"too large", PackServerFile(std::vector<uint8_t>(0x8001, 1)), before, false},
          Case{"oversized stream", oversized, before, false},
          Case{"short", {1, 2, 3}, before, false},
          Case{"empty file", PackServerFile({}), {}, true}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same old file, CRC 7 and status -1, so a result cannot be left
        // over from the case before.
        HFile file = FileOpenId(GC_SERVER_FILE_ID, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(FileWrite(file, before.data(), uint32_t(before.size())));
        HandleRelease(file);
        GcAuthSetServerFileCrc(7);
        GcAuthGetAccount().serverFileStatus = -1;

        SendFile(c.stream);
        // The status becomes 0 for refused files as well: it tells that the transfer is over, not
        // that the file was accepted.
        EXPECT_EQ(GcAuthGetAccount().serverFileStatus, 0);
        // The same connection serves the next case, so bytes left here would be put in front of
        // its stream.
        EXPECT_TRUE(m_conn.fileBuffer.empty());
        EXPECT_EQ(ServerFile(), c.stored);
        // A refused stream leaves the 7 set above. An accepted one replaces it with the CRC from
        // bytes 4 to 7 of its header.
        uint32_t crc = 7;
        if (c.crcKept)
            memcpy(&crc, c.stream.data() + 4, 4);
        EXPECT_EQ(GcAuthGetServerFileCrc(), crc);
    }
}

// The product list is whole {u16 id, u16 count} words, sorted by id; a list under one word leaves
// it empty (and copies nothing into the empty list's missing storage).
TEST_F(GcAuthMsgHandler, AccountUpdateKeepsWholeProductWordsSorted) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> want;
    };
    // Nine bytes hold two whole words and one byte over, which is dropped: 9, 0, 1, 0 gives
    // 0x00010009, one of product 9, and 3, 0, 5, 0 gives 0x00050003, five of product 3. Sorted by
    // id, the second comes first.
    for (const Case& c : {Case{{}, {}}, Case{{1, 0, 2}, {}},
                          Case{{9, 0, 1, 0, 3, 0, 5, 0, 7}, {0x00010009, 0x00050003}}}) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " product bytes");
        // This earlier product must be gone afterwards even when the update is empty, as the list
        // is replaced and not merged.
        GcAuthGetAccount().products = {0x00070007};
        CGcRecord record(GC_AUTH_MSG_ACCOUNT_UPDATE_DEF);
        record.U32(0).Zeros(16);
        record.Counted(uint32_t(c.bytes.size()), c.bytes.data(), uint32_t(c.bytes.size()), 200);
        EXPECT_EQ(Feed(record), 1);
        std::vector<uint32_t> sorted = c.want;
        std::sort(sorted.begin(), sorted.end(),
                  [](uint32_t a, uint32_t b) { return (a & 0xFFFF) < (b & 0xFFFF); });
        EXPECT_EQ(GcAuthGetAccount().products, sorted);
    }
}

// Of the three pairs, index 0 brings 40, index 10 brings 2 and index 11 brings 5. The result has
// slots 0 to 10, so the last pair is not stored, but the total still includes it: 40 + 2 + 5 = 47.
TEST_F(GcAuthMsgHandler, DistrictCountsStoreOnlyKnownSlotsButCountAll) {
    auto* trans = new CGcTestTrans(GC_KIND_DISTRICT_COUNTS, 11, GC_CODE_DISTRICT_COUNTS);
    GcDistrictCountsResult result{};
    Waiting(trans, &result);
    CGcRecord record(GC_AUTH_MSG_DISTRICT_COUNTS_DEF);
    record.U32(trans->m_transId).U32(3);
    for (uint32_t item : {0u, 40u, 10u, 2u, 11u, 5u})   // {index, count} pairs
        record.U32(item);
    // Fills the 8 unused slots of the 11, each 8 bytes long.
    record.Zeros(8 * 8);
    EXPECT_EQ(Feed(record), 1);
    EXPECT_EQ(result.counts[0], 40u);
    EXPECT_EQ(result.counts[10], 2u);
    EXPECT_EQ(result.total, 47u);
    EXPECT_EQ(trans->m_state, uint32_t(GC_TRANS_DONE));
}

TEST_F(GcAuthMsgHandler, StoreFiguresFillPurchaseAndCartDifferently) {
    float floats[5] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
    for (uint32_t kind : {uint32_t(GC_KIND_STORE_PURCHASE), uint32_t(GC_KIND_STORE_CART)}) {
        SCOPED_TRACE(kind);
        auto* trans = new CGcTestTrans(kind, 45, 60);
        // The cart record serves both kinds because it begins with the same error, words and
        // figures as the purchase record.
        GcCartResult result{};
        // A preset value tells a word left alone from one written as 0: the cart must keep the 99.
        result.words[2] = 99;
        Waiting(trans, &result);
        CGcRecord record(GC_AUTH_MSG_STORE_FIGURES_DEF);
        record.U32(trans->m_transId).U32(10).U32(20).U32(30).Bytes(floats, sizeof floats);
        EXPECT_EQ(Feed(record), 1);
        EXPECT_EQ(result.words[0], 10u);
        // The words change places on the way: 10, 20, 30 are stored as 10, 30 and, for a purchase,
        // 20 in the third place.
        EXPECT_EQ(result.words[1], 30u);
        EXPECT_EQ(result.words[2], kind == GC_KIND_STORE_CART ? 99u : 20u);
        EXPECT_EQ(result.figures[2], -3.5f);
        EXPECT_EQ(result.figures[4], 5.5f);
        // The request points at the result declared inside the loop, so it has to be destroyed
        // before that goes out of scope.
        GcTransactionDestroyAll();
    }
}

TEST_F(GcAuthMsgHandler, CatalogueEndsWithErrorPastCapacity) {
    auto* trans = new CGcTestTrans(GC_KIND_STORE_CATALOG, 39, GC_CODE_STORE_CATALOG);
    auto* result = new GcCatalogResult{};
    Waiting(trans, result);
    float blocks[12] = {};
    // 129 entries are one more than the catalogue holds. The value and one float follow the index,
    // so the last stored entry can be recognised as number 127.
    for (uint32_t i = 0; i < 129; ++i) {
        blocks[5] = float(i);
        CGcRecord record(GC_AUTH_MSG_CATALOG_ENTRY_DEF);
        record.U32(trans->m_transId).U32(i).Bytes(blocks, sizeof blocks).Text(u"name", 16);
        // The entry past the capacity also returns 1: the overflow ends the request with an error,
        // while the connection goes on.
        EXPECT_EQ(Feed(record), 1);
    }
    EXPECT_EQ(result->itemCount, 128u);
    EXPECT_EQ(result->values[127], 127u);
    // Array 5 is block 1, component 1 (4 * 1 + 1), which matches the float set in the loop.
    EXPECT_EQ(result->blocks[5][127], 127.0f);
    EXPECT_EQ(std::u16string(result->names[0]), u"name");
    EXPECT_EQ(trans->m_error, uint32_t(GC_ERROR_CATALOG_FULL));
    EXPECT_EQ(trans->m_state, uint32_t(GC_TRANS_DONE));
    // The request still points at the result, so it goes first and the memory after it.
    GcTransactionDestroyAll();
    delete result;
}

TEST_F(GcAuthMsgHandler, CartWithUnequalCountsFailsTheConnection) {
    auto* trans = new CGcTestTrans(GC_KIND_STORE_CART, 43, GC_CODE_STORE_CART);
    GcCartResult result{};
    Waiting(trans, &result);
    uint32_t a[16] = {1, 2}, b[16] = {3, 4};
    CGcRecord equal(GC_AUTH_MSG_CART_DEF);
    // The counts are in items and the sizes in bytes: 2 of 16 words are used, but the full 64
    // bytes are sent. Array A comes first in the message, although the result stores B before A.
    equal.U32(trans->m_transId).Counted(2, a, 64, 64).Counted(2, b, 64, 64);
    EXPECT_EQ(Feed(equal), 1);
    EXPECT_EQ(result.count, 2u);
    EXPECT_EQ(result.arrayA[1], 2u);
    EXPECT_EQ(result.arrayB[0], 3u);
    CGcRecord unequal(GC_AUTH_MSG_CART_DEF);
    // The two arrays describe the same cart entries, so counts of 2 and 1 cannot be paired, and
    // the handler returns 0.
    unequal.U32(trans->m_transId).Counted(2, a, 64, 64).Counted(1, b, 64, 64);
    EXPECT_EQ(Feed(unequal), 0);
}
