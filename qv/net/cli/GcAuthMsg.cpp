// The authentication server's messages: each handler receives the unpacked native record (the id
// word, then every field; integers in u32 slots, texts and byte blocks inline, a counted field as
// a u32 count and its whole slot) and the connection object. Client context thread.
#include "qv/net/cli/GcAuthMsg.h"

#include <algorithm>
#include <cstring>

#include "base/compress/Cmp.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/File.h"
#include "base/rtl/Str.h"
#include "net/gamelib/GmLogin.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcAuthCmdInt.h"
#include "qv/net/cli/GcSrv.h"
#include "qv/net/cli/GcTrans.h"

// Turns server messages into three kinds of effect: changes to the single account record held
// here, values in the result record of a waiting transaction, and application events sent with
// GcPost. GcAuthGetMsgHandler supplies the handler for each id at registration; handlers for
// replies look up their transaction by the id in the message and drop the reply when it is gone or
// of the wrong kind. Several replies may fill one transaction before another ends it. During a
// login the account fields gather in the transaction's record, while characters and authentication
// data go straight into the account. GcAuthMsgInitialize has to run before any handler touches the
// account.
static GcAccount* s_account;

GcAccount& GcAuthGetAccount() {
    ASSERT(s_account);   // created by GcAuthMsgInitialize at the layer's start
    return *s_account;
}

void GcAuthMsgInitialize() {
    ASSERT(!s_account);
    s_account = new GcAccount{};
    // Nothing has arrived yet. GcOnAuthData sets this to 0, a hello clears the territory status,
    // and the end of a server file clears the file status.
    s_account->authDataError = NET_PENDING;
    s_account->serverTerritory = -1;
    s_account->serverTerritoryStatus = -1;
    s_account->serverFileStatus = -1;
}

void GcAuthMsgShutdown() {
    delete s_account;
    // Nulling the pointer lets GcAuthHasActiveCharacter answer false after shutdown and lets
    // GcAuthMsgInitialize run again.
    s_account = nullptr;
}

// Empties what belongs to a logged-in account. The territory and server file states stay, as they
// come from the connection and not from the login.
void GcAuthClearAccount() {
    GcAccount& account = GcAuthGetAccount();
    account.characterName[0] = 0;
    memset(account.characterId, 0, sizeof account.characterId);
    account.messages.clear();
    account.products.clear();
    account.characters.clear();
    // The old data bytes stay in the record; this pending state is what marks them as not valid.
    account.authDataError = NET_PENDING;
}

bool GcAuthHasActiveCharacter() {
    // The pointer is tested first, so this may be called before the account record exists. A name
    // alone is not enough: the connection must be ready too.
    return s_account && s_account->characterName[0] && GcAuthIsReady();
}

void GcAuthPostCharacterState() {
    uint32_t value = GcAuthHasActiveCharacter() ? 1 : 0;
    (void)GcPost(GC_CODE_CHARACTER_STATE, &value, 4);
}

// Names that StrCmpI finds equal share one entry. The returned reference holds only until the next
// new name is added, because the vector may then move its entries.
GcCharacterEntry& GcAuthFindOrAddCharacter(const char16_t* name) {
    GcAccount& account = GcAuthGetAccount();
    for (GcCharacterEntry& entry : account.characters)
        if (!StrCmpI(entry.name, name))
            return entry;
    GcCharacterEntry entry{};
    StrCopy(entry.name, name, GC_NAME_CHARS);
    account.characters.push_back(entry);
    return account.characters.back();
}

void GcAuthSortProducts() {
    std::vector<uint32_t>& products = GcAuthGetAccount().products;
    // Orders by the low 16 bits only, and equal keys keep their received order: 0x00010007,
    // 0x00020005, 0x00010005 becomes 0x00020005, 0x00010005, 0x00010007.
    std::stable_sort(products.begin(), products.end(),
                     [](uint32_t a, uint32_t b) { return (a & 0xFFFF) < (b & 0xFFFF); });
}

// Copies a received text slot into a smaller or larger one, always terminated.
static void GcCopyText(char16_t* dest, uint32_t destChars, const char16_t* src, uint32_t srcChars) {
    uint32_t n = 0;
    // One place is kept for the terminator and the source need not have one: 20 characters without
    // a zero, copied into a slot of 20, leave 19 and the zero. destChars must be at least 1.
    while (n + 1 < destChars && n < srcChars && src[n]) {
        dest[n] = src[n];
        ++n;
    }
    dest[n] = 0;
}

template <class T>
static T* GcReply(GcTransaction* trans) {
    ASSERT(trans->m_reply);   // every class points it at its result record
    return static_cast<T*>(trans->m_reply);
}

// Waiting transaction of that kind number (0: any kind).
static GcTransaction* GcWaiting(uint32_t transId, uint32_t kind = 0) {
    return GcTransactionFindWaiting(transId, kind);
}

static uint32_t GcKind(uint32_t kind) {
    // Kind constants carry more bits than the number, so they have to be masked before they are
    // compared with KindNumber().
    return kind & GC_KIND_NUMBER_MASK;
}

// ---- Native records ----
struct MsgIdWord {
    // GcRecord lays this and the following structures directly over the unpacked record. Field
    // order and slot sizes therefore have to follow the channel table; a moved field would be
    // misread without any error.
    uint32_t id, transId, value;
};
struct MsgText {
    uint32_t id, transId;
    char16_t text[2048];
};
struct MsgCharacter {
    uint32_t id, transId;
    uint8_t characterId[16];
    uint32_t value;
    char16_t name[20];
    uint32_t summaryBytes;
    uint8_t summary[64];
};
// 4 + 4 + 16 + 4 + 40 + 4 + 64 = 136, with no padding.
static_assert(sizeof(MsgCharacter) == 136);
struct MsgAddress {
    uint32_t id, transId, value;
    ExeAddr address;
    uint32_t error;
};
struct MsgMapServer {
    uint32_t id, transId, a, b;
    ExeAddr address;
    uint32_t c;
};
struct MsgFriend {
    uint32_t id, transId, value;
    uint8_t friendId[16];
    char16_t name[20];
};
struct MsgPair {
    uint32_t id, a;
    uint8_t pairId[16];
    char16_t name1[20], name2[20];
};
struct MsgWhisper {
    uint32_t id, a;
    char16_t name[20];
    char16_t text[256];
};
struct MsgMessage {
    uint32_t id, a, b;
    char16_t text1[256], text2[256];
};
struct MsgAccountContent {
    uint32_t id, transId, value, bytes;
    uint8_t data[32];
};
struct MsgMail {
    uint32_t id, value, packedDate;
    uint8_t mailId[16];
    char16_t name1[20], name2[20];
    char16_t text[256];
};
// 12 + 16 + 40 + 40 + 512 = 620.
static_assert(sizeof(MsgMail) == 620);
struct MsgAccount {
    uint32_t id, transId, territory, word;
    uint8_t maskA[8], maskB[8];
    uint8_t accountId[16], characterId[16];
    uint32_t accountType;
    uint32_t productBytes;
    uint8_t products[200];
    uint32_t value;
    uint32_t renameCount;
};
// 16 for the four words, 16 for the masks, 32 for the ids, 8 for type and byte count, 200 for
// products and 8 for the last two words make 280.
static_assert(sizeof(MsgAccount) == 280);
struct MsgAuthData {
    uint32_t id, transId, bytes;
    uint8_t data[GC_AUTH_DATA_MAX];
};
struct MsgServerFile {
    uint32_t id, bytes;
    uint8_t data[4096];
};
struct MsgAccountUpdate {
    uint32_t id, word;
    uint8_t maskA[8], maskB[8];
    uint32_t productBytes;
    uint8_t products[200];
};
struct MsgDistrictCounts {
    uint32_t id, transId, count;
    struct {
        uint32_t index, count;
    } items[GC_DISTRICTS];
};
struct MsgLoginDone {
    uint32_t id, transId, a, b, error;
};
struct MsgCatalog {
    uint32_t id, transId, discount, currency;
};
struct MsgStoreFigures {
    uint32_t id, transId, a, b, c;
    uint32_t floats[5];   // d, e, f, g, h as f32 bits
};
struct MsgCart {
    uint32_t id, transId;
    uint32_t countA, arrayA[16];
    uint32_t countB, arrayB[16];
};
struct MsgName {
    uint32_t id, a, b, c, d;
    char16_t name[20];
};
struct MsgLoginExtra {
    uint32_t id, transId;
    uint8_t extra[12];
};
struct MsgCatalogEntry {
    uint32_t id, transId, value;
    float blocks[3][4];
    char16_t name[16];
};
// 12 + 3 * 4 * 4 + 16 * 2 = 92.
static_assert(sizeof(MsgCatalogEntry) == 92);
struct MsgQuote {
    uint32_t id, transId, a, b;
    char16_t text1[4], text2[20], text3[16];
};

template <class T>
static const T& GcRecord(const void* record) {
    return *static_cast<const T*>(record);
}

// ---- Handlers ----
static int GcOnIgnore(const void*, void*) {
    // Even a message without effect needs a handler, because GcAuthRegisterChannel asserts one for
    // each incoming row.
    return 1;
}

static int GcOnComplete(const void* record, void*) {
    const auto& msg = GcRecord<MsgIdWord>(record);
    (void)GcTransactionComplete(msg.transId, msg.value);
    // Reports the message as handled whatever GcTransactionComplete returned, so a completion that
    // finds no transaction is harmless to the connection.
    return 1;
}

static int GcOnText(const void* record, void*) {
    const auto& msg = GcRecord<MsgText>(record);
    // Only hands the text over; the transaction's own class decides what to do with it, and its
    // state is not changed here.
    if (GcTransaction* trans = GcWaiting(msg.transId))
        trans->ReceiveText(msg.text);
    return 1;
}

static int GcOnCharacter(const void* record, void*) {
    const auto& msg = GcRecord<MsgCharacter>(record);
    GcTransaction* trans = GcWaiting(msg.transId);
    // Only a login or a transaction of kind 21 may bring characters in. The transaction is not
    // ended, so one request can deliver a whole list, one message per character.
    if (!trans || (trans->KindNumber() != GcKind(GC_KIND_LOGIN) && trans->KindNumber() != 21))
        return 1;
    GcCharacterEntry& entry = GcAuthFindOrAddCharacter(msg.name);
    // An entry that already has this name is overwritten in place, so receiving the list again
    // does not double it.
    entry.state = 0;
    // The byte count comes from the server and is limited to the slot; the whole slot is copied
    // below whatever the count says.
    entry.summaryBytes = std::min<uint32_t>(msg.summaryBytes, GC_SUMMARY_MAX);
    memcpy(entry.characterId, msg.characterId, 16);
    entry.value = msg.value;
    memcpy(entry.summary, msg.summary, GC_SUMMARY_MAX);
    return 1;
}

static int GcOnAddress(const void* record, void*) {
    const auto& msg = GcRecord<MsgAddress>(record);
    if (GcTransaction* trans = GcWaiting(msg.transId)) {
        // The address is handed over before the state changes, so it is in place once the
        // transaction counts as done.
        trans->ReceiveAddress(&msg.address, msg.value);
        trans->m_state = GC_TRANS_DONE;
        trans->m_error = msg.error;
    }
    return 1;
}

static int GcOnMapServer(const void* record, void*) {
    const auto& msg = GcRecord<MsgMapServer>(record);
    GcTransaction* trans = GcTransactionFind(msg.transId);
    // This lookup takes no kind, so the kind is checked here before the result record is cast to
    // its type.
    if (!trans || trans->KindNumber() != GcKind(GC_KIND_MAP_SERVER))
        return 1;
    auto* result = GcReply<GcMapServerResult>(trans);
    result->a = msg.a;
    result->b = msg.b;
    result->gameAddress = msg.address;
    result->replyC = msg.c;
    trans->m_state = GC_TRANS_DONE;
    return 1;
}

static int GcOnFriend(const void* record, void*) {
    const auto& msg = GcRecord<MsgFriend>(record);
    // The lookup only confirms that a request is still waiting. The data goes out as an event of
    // its own, and the transaction is left open.
    if (!GcWaiting(msg.transId))
        return 1;
    GcFriendResult notice{};
    notice.type = msg.value;
    memcpy(notice.friendId, msg.friendId, 16);
    GcCopyText(notice.friendName, GC_NAME_CHARS, msg.name, 20);
    (void)GcPost(GC_CODE_FRIEND, &notice, sizeof notice);
    return 1;
}

static int GcOnPair(const void* record, void*) {
    const auto& msg = GcRecord<MsgPair>(record);
    // The server sends this unasked: there is no transaction id, and the event is the only effect.
    GcServerPairNotice notice{};
    memcpy(notice.id, msg.pairId, 16);
    GcCopyText(notice.name1, GC_NAME_CHARS, msg.name1, 20);
    GcCopyText(notice.name2, GC_NAME_CHARS, msg.name2, 20);
    notice.a = msg.a;
    (void)GcPost(GC_CODE_SERVER_PAIR, &notice, sizeof notice);
    return 1;
}

static int GcOnWhisper(const void* record, void*) {
    const auto& msg = GcRecord<MsgWhisper>(record);
    struct {
        uint32_t a;
        char16_t name[GC_NAME_CHARS];
        char16_t text[256];
    } notice{};
    notice.a = msg.a;
    GcCopyText(notice.name, GC_NAME_CHARS, msg.name, 20);
    GcCopyText(notice.text, 256, msg.text, 256);
    // Only the used part of the text is posted: 4 for the first word, 40 for the name and 2 for
    // the terminator make 46, so a text of 5 characters gives 56 bytes.
    uint32_t length = uint32_t(StrLen(notice.text));
    (void)GcPost(GC_CODE_SERVER_WHISPER, &notice, 46 + 2 * length);
    return 1;
}

static void GcPostServerMessage(uint32_t a, uint32_t b, const char16_t* text1,
                                const char16_t* text2) {
    auto* notice = new GcServerMessageNotice{};
    notice->a = a;
    notice->b = b;
    // The destination holds 512 characters but the source slot only 256, so the two sizes have to
    // be passed separately.
    GcCopyText(notice->text1, 512, text1, 256);
    GcCopyText(notice->text2, 512, text2, 256);
    (void)GcPost(GC_CODE_SERVER_MESSAGE, notice, sizeof *notice);
    // The notice is gone as soon as GcPost returns, just like the notices that other handlers
    // build on the stack.
    delete notice;
}

static int GcOnMessage(const void* record, void*) {
    const auto& msg = GcRecord<MsgMessage>(record);
    GcPostServerMessage(msg.a, msg.b, msg.text1, msg.text2);
    return 1;
}

static int GcOnAccountContent(const void* record, void*) {
    const auto& msg = GcRecord<MsgAccountContent>(record);
    GcTransaction* trans = GcWaiting(msg.transId, GcKind(GC_KIND_ACCOUNT_CONTENT));
    if (!trans)
        return 1;
    auto* result = GcReply<GcAccountContentResult>(trans);
    uint32_t bytes = std::min<uint32_t>(msg.bytes, sizeof msg.data);
    result->value = msg.value;
    // Each pair takes 4 bytes and a remainder is dropped: 10 bytes give 2 pairs, the full 32 give
    // 8.
    result->pairCount = bytes / 4;
    for (uint32_t i = 0; i < result->pairCount && i < 8; ++i) {
        result->pairs[i][0] = BytesGetLe16(msg.data + i * 4);
        result->pairs[i][1] = BytesGetLe16(msg.data + i * 4 + 2);
    }
    trans->m_state = GC_TRANS_DONE;
    return 1;
}

// Days from 1601-01-01 (the FILETIME epoch) to 1900-01-01.
constexpr uint64_t GC_DAYS_1601_TO_1900 = 109207;

static uint64_t GcFileTimeFromDaysMinutes(uint32_t packed) {
    // The low 16 bits count days from 1900-01-01, the high 16 bits minutes within the day.
    // 0x003C0001 is day 1 and 60 minutes, so 1900-01-02 01:00, or (109207 + 1) * 1440 + 60 =
    // 157259580 minutes since 1601.
    uint64_t minutes = (GC_DAYS_1601_TO_1900 + (packed & 0xFFFF)) * 1440 + (packed >> 16);
    // FILETIME counts steps of 100 ns, 10000000 to the second; the product needs 64 bits.
    return minutes * 60 * 10000000ull;
}

static void GcAddMail(const MsgMail& msg) {
    GcMessageRecord entry{};
    memcpy(entry.id, msg.mailId, 16);
    entry.value = msg.value;
    GcCopyText(entry.name1, GC_NAME_CHARS, msg.name1, 20);
    GcCopyText(entry.name2, GC_NAME_CHARS, msg.name2, 20);
    entry.fileTime = GcFileTimeFromDaysMinutes(msg.packedDate);
    GcCopyText(entry.text, 256, msg.text, 256);
    // Messages stay in the order of arrival until GcAuthClearAccount empties the list.
    GcAuthGetAccount().messages.push_back(entry);
}

static int GcOnMail(const void* record, void*) {
    GcAddMail(GcRecord<MsgMail>(record));
    return 1;
}

static int GcOnMailNotify(const void* record, void*) {
    const auto& msg = GcRecord<MsgMail>(record);
    // Added before the event is posted, so a listener can already find the message by the id that
    // the event carries.
    GcAddMail(msg);
    (void)GcPost(GC_CODE_MESSAGE_ADDED, msg.mailId, 16);
    return 1;
}

static int GcOnMailStatus(const void* record, void*) {
    // This message has no transaction id, so its one value lies in the slot where other messages
    // keep theirs.
    uint32_t value = GcRecord<MsgIdWord>(record).transId;   // the only field
    // A value other than 0 is passed on as a server message without texts. With 0 the number of
    // stored messages is posted, and nothing at all when there are none.
    if (value) {
        GcPostServerMessage(value, 0, u"", u"");
    } else if (uint32_t count = uint32_t(GcAuthGetAccount().messages.size())) {
        (void)GcPost(GC_CODE_MESSAGE_COUNT, &count, 4);
    }
    return 1;
}

static int GcOnAccount(const void* record, void* param) {
    const auto& msg = GcRecord<MsgAccount>(record);
    auto* conn = static_cast<CGcAuthConn*>(param);
    if (GcTransaction* trans = GcWaiting(msg.transId)) {
        // The account fields go into the transaction's record and not yet into the account, so a
        // login that fails later has not changed them here.
        if (trans->KindNumber() == GcKind(GC_KIND_LOGIN)) {
            auto* data = GcReply<GcLoginData>(trans);
            GcLoginResult& result = data->result;
            result.territory = msg.territory;
            result.word = msg.word;
            memcpy(&result.accessMaskA, msg.maskA, 8);
            memcpy(&result.accessMaskB, msg.maskB, 8);
            memcpy(result.accountId, msg.accountId, 16);
            memcpy(result.characterId, msg.characterId, 16);
            result.accountType = msg.accountType;
            uint32_t bytes = std::min<uint32_t>(msg.productBytes, sizeof msg.products);
            // Whole 4-byte products only, at most 200 / 4 = 50; a byte count of 10 gives 2
            // products and copies 8 bytes.
            data->productCount = bytes / 4;
            memcpy(data->products, msg.products, data->productCount * 4);
            // Only the low byte counts: 0x1203 becomes 0x03.
            result.value = msg.value & 0xFF;
            result.renameCount = msg.renameCount;
        } else if (trans->KindNumber() == GcKind(GC_KIND_CREATE_CHARACTER)) {
            // Creating a character is answered with the same message, but only the new character's
            // id is taken from it.
            memcpy(GcReply<GcCreateCharacterResult>(trans)->characterId, msg.characterId, 16);
        }
    }
    if (conn && !(conn->flags & GC_AUTH_CONN_SYSINFO_SENT)) {
        // This flag is not cleared again while the connection lives, so a second login on the same
        // connection does not repeat the command.
        conn->flags |= GC_AUTH_CONN_SYSINFO_SENT;
        GcAuthSendSystemInfo(conn);
    }
    if (conn)
        conn->flags |= GC_AUTH_CONN_READY;
    return 1;
}

static int GcOnEmailStatus(const void* record, void*) {
    const auto& msg = GcRecord<MsgIdWord>(record);
    GcTransaction* trans = GcWaiting(msg.transId, GcKind(GC_KIND_LOGIN));
    if (!trans)
        return 1;
    GcReply<GcLoginData>(trans)->result.emailStatus = msg.value;
    // Written to the account at once and also announced by an event, so the status is known before
    // the login ends.
    GcAuthGetAccount().emailStatus = msg.value;
    (void)GcPost(GC_CODE_EMAIL_STATUS, &msg.value, 4);
    return 1;
}

static int GcOnAuthData(const void* record, void*) {
    const auto& msg = GcRecord<MsgAuthData>(record);
    if (!GcWaiting(msg.transId, GcKind(GC_KIND_LOGIN)))
        return 1;
    GcAccount& account = GcAuthGetAccount();
    // A count above the slot is cut to GC_AUTH_DATA_MAX, which is also the limit for the copy
    // below.
    account.authDataBytes = std::min<uint32_t>(msg.bytes, GC_AUTH_DATA_MAX);
    memcpy(account.authData, msg.data, account.authDataBytes);
    // Set last, to mark the data as arrived. Zero bytes also count as arrived, which is different
    // from still pending.
    account.authDataError = 0;
    return 1;
}

// The end of a server file: {u32 size, u32 CRC-32, compressed data}.
static void GcServerFileFinish(std::vector<uint8_t>& buffer) {
    // Fewer than 8 bytes cannot hold the size and the CRC, so nothing is unpacked; the end is
    // still announced below.
    if (buffer.size() >= 8) {
        uint32_t size, crc;
        memcpy(&size, buffer.data(), 4);
        memcpy(&crc, buffer.data() + 4, 4);
        uint32_t packed = uint32_t(buffer.size() - 8);
        // The size is the server's claim and is checked before that much memory is allocated.
        if (size <= GC_SERVER_FILE_MAX) {
            std::vector<uint8_t> file(size);
            bool ok = CmpDecompress(file.data(), size, buffer.data() + 8, packed, nullptr, 0);
            // The CRC covers the unpacked data, so a piece that was lost or cut short leaves the
            // stored file as it was.
            if (ok && CrcCompute(0, file.data(), size) == crc) {
                // A valid file of size 0 is the server's way to have the stored one removed.
                if (size == 0) {
                    (void)FileDeleteId(nullptr, GC_SERVER_FILE_ID);
                } else if (HFile handle = FileOpenId(GC_SERVER_FILE_ID, FILE_OPEN_WRITE, nullptr)) {
                    (void)FileWrite(handle, file.data(), size);
                    HandleRelease(handle);
                }
                GcAuthSetServerFileCrc(crc);
            }
        }
    }
    // 0 says that the transfer has ended, not that the file was accepted; a rejected file gets
    // here as well.
    GcAuthGetAccount().serverFileStatus = 0;
    (void)GcPost(GC_CODE_SERVER_FILE, nullptr, 0);
    // Swapping with an empty vector gives the memory back, which clear() would not promise, and
    // leaves the buffer ready for another file.
    std::vector<uint8_t>().swap(buffer);
}

static int GcOnServerFile(const void* record, void* param) {
    const auto& msg = GcRecord<MsgServerFile>(record);
    auto* conn = static_cast<CGcAuthConn*>(param);
    if (!conn)
        return 1;
    std::vector<uint8_t>& buffer = conn->fileBuffer;
    // A piece without bytes marks the end of the file.
    if (!msg.bytes) {
        GcServerFileFinish(buffer);
        return 1;
    }
    // The server names no total up front: past the largest file there can be, the rest is
    // dropped and the end still finishes the file (which then fails its check).
    uint32_t bytes = std::min<uint32_t>(msg.bytes, sizeof msg.data);
    // The inner minimum keeps the subtraction from going below 0. With 100 bytes of room left, a
    // piece of 4096 adds 100 and later pieces add none.
    uint32_t room = GC_SERVER_FILE_BUFFER_MAX -
                    std::min<uint32_t>(uint32_t(buffer.size()), GC_SERVER_FILE_BUFFER_MAX);
    bytes = std::min(bytes, room);
    buffer.insert(buffer.end(), msg.data, msg.data + bytes);
    return 1;
}

static int GcOnAccountUpdate(const void* record, void*) {
    const auto& msg = GcRecord<MsgAccountUpdate>(record);
    GcAccount& account = GcAuthGetAccount();
    memcpy(&account.accessMaskA, msg.maskA, 8);
    memcpy(&account.accessMaskB, msg.maskB, 8);
    // Widening works on copies, so the masks as the server sent them remain available beside the
    // widened ones. The account type used is the one already in the account.
    account.widenedMaskA = account.accessMaskA;
    account.widenedMaskB = account.accessMaskB;
    GmAccountWidenAccess(&account.widenedMaskA, &account.widenedMaskB, account.accountType);
    uint32_t count = std::min<uint32_t>(msg.productBytes, sizeof msg.products) / 4;
    // The list is replaced, not extended, so products missing from this update are gone and the
    // order has to be made again below.
    account.products.resize(count);
    if (count)   // an empty list has no storage to copy to
        memcpy(account.products.data(), msg.products, count * 4);
    GcAuthSortProducts();
    (void)GcPost(GC_CODE_ACCOUNT_UPDATE, nullptr, 0);
    return 1;
}

static int GcOnDistrictCounts(const void* record, void*) {
    const auto& msg = GcRecord<MsgDistrictCounts>(record);
    GcTransaction* trans = GcTransactionFind(msg.transId);
    if (!trans || trans->KindNumber() != GcKind(GC_KIND_DISTRICT_COUNTS))
        return 1;
    auto* result = GcReply<GcDistrictCountsResult>(trans);
    // Both limits are needed: the count comes from the server, and the record has only
    // GC_DISTRICTS slots.
    for (uint32_t i = 0; i < msg.count && i < GC_DISTRICTS; ++i) {
        // An index outside the table is not stored, as it would write past the array, but its
        // count still goes into the total.
        if (msg.items[i].index < GC_DISTRICTS)
            result->counts[msg.items[i].index] = msg.items[i].count;
        result->total += msg.items[i].count;
    }
    trans->m_state = GC_TRANS_DONE;
    return 1;
}

static int GcOnLoginDone(const void* record, void*) {
    const auto& msg = GcRecord<MsgLoginDone>(record);
    GcTransaction* trans = GcWaiting(msg.transId);
    if (!trans)
        return 1;
    if (trans->KindNumber() == GcKind(GC_KIND_LOGIN)) {
        GcLoginResult& result = GcReply<GcLoginData>(trans)->result;
        result.a = msg.a;
        result.b = msg.b;
    }
    // Ends a waiting transaction of whatever kind; only a login also takes the two values above.
    // The replies that fill the result therefore have to come before this one.
    trans->m_state = GC_TRANS_DONE;
    trans->m_error = msg.error;
    return 1;
}

static int GcOnStoreValue(const void* record, void*) {
    const auto& msg = GcRecord<MsgIdWord>(record);
    GcTransaction* trans = GcWaiting(msg.transId);
    if (!trans)
        return 1;
    uint32_t kind = trans->KindNumber();
    // Kinds other than these three are left alone, since word 1 of their result may mean something
    // else. The transaction stays open.
    if (kind == GcKind(GC_KIND_STORE_BILLING) || kind == GcKind(GC_KIND_STORE_LOGIN) ||
        kind == GcKind(GC_KIND_STORE_PURCHASE))
        static_cast<uint32_t*>(trans->m_reply)[1] = msg.value;   // result word 1 in all three
    return 1;
}

static int GcOnCatalog(const void* record, void*) {
    const auto& msg = GcRecord<MsgCatalog>(record);
    GcTransaction* trans = GcWaiting(msg.transId, GcKind(GC_KIND_STORE_CATALOG));
    if (!trans)
        return 1;
    auto* result = GcReply<GcCatalogResult>(trans);
    result->currency = msg.currency;
    result->discount = msg.discount;
    // Ends the catalog request, so the entries that GcOnCatalogEntry collects have to arrive
    // before this message.
    trans->m_state = GC_TRANS_DONE;
    return 1;
}

static int GcOnStoreFigures(const void* record, void*) {
    const auto& msg = GcRecord<MsgStoreFigures>(record);
    GcTransaction* trans = GcWaiting(msg.transId);
    if (!trans)
        return 1;
    uint32_t kind = trans->KindNumber();
    bool purchase =
        kind == GcKind(GC_KIND_STORE_PURCHASE) || kind == GcKind(GC_KIND_STORE_PHONE_PURCHASE);
    // Other kinds are turned away before the cast below, because their result records need not
    // have this layout.
    if (!purchase && kind != GcKind(GC_KIND_STORE_CART))
        return 1;
    // The purchase and cart results share their first nine words.
    auto* result = static_cast<GcPurchaseResult*>(trans->m_reply);
    result->words[0] = msg.a;
    // The order differs from the message: c goes to word 1 and b to word 2. For a cart, word 2 is
    // left untouched.
    result->words[1] = msg.c;
    if (purchase)
        result->words[2] = msg.b;
    float figures[5];
    // The slots hold float bits in integers; copying the bytes keeps the value, where an
    // assignment would convert the integer.
    memcpy(figures, msg.floats, sizeof figures);
    // The third figure changes its sign on the way in: 2.5 from the server is stored as -2.5.
    figures[2] = -figures[2];
    memcpy(result->figures, figures, sizeof figures);
    return 1;
}

static int GcOnCart(const void* record, void*) {
    const auto& msg = GcRecord<MsgCart>(record);
    // Entries of the two arrays belong together by position, so unequal counts make the message
    // invalid. Returning 0 reports this, while a cart reply that merely finds no transaction
    // returns 1.
    if (msg.countA != msg.countB)
        return 0;
    GcTransaction* trans = GcWaiting(msg.transId, GcKind(GC_KIND_STORE_CART));
    if (!trans)
        return 1;
    auto* result = GcReply<GcCartResult>(trans);
    // The arrays are copied whole below; only the first count entries carry data.
    result->count = std::min<uint32_t>(msg.countA, GC_CART_MAX);
    memcpy(result->arrayB, msg.arrayB, sizeof result->arrayB);
    memcpy(result->arrayA, msg.arrayA, sizeof result->arrayA);
    return 1;
}

static void GcPostName(uint32_t code, const MsgName& msg) {
    GcServerNameNotice notice{};
    GcCopyText(notice.name, GC_NAME_CHARS, msg.name, 20);
    // The notice keeps its words in an order of its own, so they are assigned by name and the
    // record is not copied as a block.
    notice.a = msg.a;
    notice.c = msg.c;
    notice.d = msg.d;
    notice.b = msg.b;
    (void)GcPost(code, &notice, sizeof notice);
}

static int GcOnNameA(const void* record, void*) {
    GcPostName(GC_CODE_SERVER_NOTICE_A, GcRecord<MsgName>(record));
    return 1;
}

static int GcOnNameB(const void* record, void*) {
    GcPostName(GC_CODE_SERVER_NOTICE_B, GcRecord<MsgName>(record));
    return 1;
}

static int GcOnLoginExtra(const void* record, void*) {
    const auto& msg = GcRecord<MsgLoginExtra>(record);
    GcTransaction* trans = GcWaiting(msg.transId, GcKind(GC_KIND_LOGIN));
    if (!trans)
        return 1;
    GcLoginResult& result = GcReply<GcLoginData>(trans)->result;
    // Tells a login that received these bytes from one that did not, even when the bytes
    // themselves are all 0.
    result.extraFlag = 1;
    memcpy(result.extra, msg.extra, sizeof result.extra);
    return 1;
}

static int GcOnCatalogEntry(const void* record, void*) {
    const auto& msg = GcRecord<MsgCatalogEntry>(record);
    GcTransaction* trans = GcWaiting(msg.transId, GcKind(GC_KIND_STORE_CATALOG));
    if (!trans)
        return 1;
    auto* result = GcReply<GcCatalogResult>(trans);
    // One entry too many ends the request with an error instead of writing past the arrays; the
    // entries stored so far remain in the result.
    if (result->itemCount >= GC_CATALOG_ITEMS_MAX) {
        trans->m_error = GC_ERROR_CATALOG_FULL;
        trans->m_state = GC_TRANS_DONE;
        return 1;
    }
    uint32_t n = result->itemCount;
    result->values[n] = msg.value;
    // The result is turned around: each of the 3 * 4 = 12 figures has a row of its own, indexed by
    // item. Block 2, figure 3 of item 5 lands in blocks[11][5].
    for (uint32_t block = 0; block < 3; ++block)
        for (uint32_t k = 0; k < 4; ++k)
            result->blocks[block * 4 + k][n] = msg.blocks[block][k];
    GcCopyText(result->names[n], 16, msg.name, 16);
    // Raised only after all fields are filled, so the count covers complete entries only.
    result->itemCount = n + 1;
    return 1;
}

static int GcOnQuote(const void* record, void*) {
    const auto& msg = GcRecord<MsgQuote>(record);
    GcTransaction* trans = GcWaiting(msg.transId, GcKind(GC_KIND_STORE_QUOTE));
    if (!trans)
        return 1;
    auto* result = GcReply<GcQuoteResult>(trans);
    result->a = msg.a;
    // Copies the four bytes as they are, without a conversion between number types.
    memcpy(&result->b, &msg.b, 4);
    // The slot of 4 holds at most 3 characters and the terminator.
    GcCopyText(result->text1, 4, msg.text1, 4);
    GcCopyText(result->text2, 20, msg.text2, 20);
    GcCopyText(result->text3, 16, msg.text3, 16);
    return 1;
}

static int GcOnPurchaseInfo(const void* record, void*) {
    const auto& msg = GcRecord<MsgIdWord>(record);
    // Only stores the value; the transaction is not ended here and waits for another reply to do
    // that.
    if (GcTransaction* trans = GcWaiting(msg.transId, GcKind(GC_KIND_PURCHASE_INFO)))
        GcReply<GcStoreValueResult>(trans)->value = msg.value;
    return 1;
}

FGcAuthMsgHandler GcAuthGetMsgHandler(uint32_t id) {
    // Called while the channel is being registered, so this choice is made once per table row and
    // not for each message. Null for an unknown id trips the assertion there.
    switch (id) {
        case GC_AUTH_MSG_KEEP_ALIVE:
            return GcOnIgnore;
        case GC_AUTH_MSG_HELLO:
            return GcAuthOnHello;
        case GC_AUTH_MSG_UNUSED:
            return GcOnIgnore;
        case GC_AUTH_MSG_COMPLETE:
            return GcOnComplete;
        case GC_AUTH_MSG_TEXT:
            return GcOnText;
        case GC_AUTH_MSG_CHARACTER:
            return GcOnCharacter;
        case GC_AUTH_MSG_ADDRESS:
            return GcOnAddress;
        case GC_AUTH_MSG_MAP_SERVER:
            return GcOnMapServer;
        case GC_AUTH_MSG_FRIEND:
            return GcOnFriend;
        case GC_AUTH_MSG_PAIR:
            return GcOnPair;
        case GC_AUTH_MSG_WHISPER:
            return GcOnWhisper;
        case GC_AUTH_MSG_MESSAGE:
            return GcOnMessage;
        case GC_AUTH_MSG_ACCOUNT_CONTENT:
            return GcOnAccountContent;
        case GC_AUTH_MSG_MAIL:
            return GcOnMail;
        case GC_AUTH_MSG_ACCOUNT:
            return GcOnAccount;
        case GC_AUTH_MSG_MAIL_NOTIFY:
            return GcOnMailNotify;
        case GC_AUTH_MSG_MAIL_STATUS:
            return GcOnMailStatus;
        case GC_AUTH_MSG_EMAIL_STATUS:
            return GcOnEmailStatus;
        case GC_AUTH_MSG_AUTH_DATA:
            return GcOnAuthData;
        case GC_AUTH_MSG_SERVER_FILE:
            return GcOnServerFile;
        case GC_AUTH_MSG_ACCOUNT_UPDATE:
            return GcOnAccountUpdate;
        case GC_AUTH_MSG_DISTRICT_COUNTS:
            return GcOnDistrictCounts;
        case GC_AUTH_MSG_LOGIN_DONE:
            return GcOnLoginDone;
        case GC_AUTH_MSG_STORE_VALUE:
            return GcOnStoreValue;
        case GC_AUTH_MSG_CATALOG:
            return GcOnCatalog;
        case GC_AUTH_MSG_STORE_FIGURES:
            return GcOnStoreFigures;
        case GC_AUTH_MSG_CART:
            return GcOnCart;
        case GC_AUTH_MSG_NAME_A:
            return GcOnNameA;
        case GC_AUTH_MSG_NAME_B:
            return GcOnNameB;
        case GC_AUTH_MSG_LOGIN_EXTRA:
            return GcOnLoginExtra;
        case GC_AUTH_MSG_CATALOG_ENTRY:
            return GcOnCatalogEntry;
        case GC_AUTH_MSG_QUOTE:
            return GcOnQuote;
        case GC_AUTH_MSG_PURCHASE_INFO:
            return GcOnPurchaseInfo;
        default:
            return nullptr;
    }
}
