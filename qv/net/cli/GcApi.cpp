// The client API: one transaction class per request kind, the login completion that builds the
// account state, and the getters over that state. Every request follows one pattern: construct
// the class (which appends it to the transaction list), copy the arguments with texts cut to
// their slots, run the queue. Client context thread only.
#include "qv/net/cli/GcApi.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "net/gamelib/GmLogin.h"
#include "qv/net/cli/GcApiInt.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcSrv.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/win32/GcPortal.h"

// Turns the client's calls into commands for the auth server and keeps the account state that
// their answers change. A request fills its transaction's result record with the arguments, Send
// passes that record's fields on as pointer-sized values, and Complete updates the account on
// success before posting the record under its code. The login is the widest case: it clears the
// account when sent and rebuilds it on completion, and the getters, the map requests and the
// character requests then work from that one shared account. A few small calls send a command
// directly, with no transaction and so no posted result.
constexpr uint32_t GC_CANCEL_ALL_BUT_GAME = 0xDFFFFFFF;   // every transaction, game server kept
// This differs from the mask above in bit 29 alone, the bit GcLogin leaves out and GcLogout
// includes.
constexpr uint32_t GC_CANCEL_EVERYTHING = 0xFFFFFFFF;
constexpr uint32_t GC_ONLINE_STATUS = 1;

// Numbers and pointers share one argument list, so the compiler cannot check a command's layout:
// the order and kind of the arguments at each call must be kept by hand. Some of the buffers
// passed are locals, which end with the calling function.
static uintptr_t Arg(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

static void GcSendCommand(std::initializer_list<uintptr_t> args) {
    (void)GcAuthSendArgs(args.begin(), uint32_t(args.size()));
}

static const char16_t* GcText(const char16_t* text) {
    ASSERT(text);   // only the login takes null texts, and says so
    return text;
}

// ---- Login ----
namespace {

// The portal's login request is read at two moments: the constructor takes the character name and
// the flag, while Send takes the account name and second name as they stand when the command goes
// out.
class CGcLoginTrans final : public GcTransaction {
public:
    CGcLoginTrans(const uint8_t userId[16], const uint8_t token[16])
        : GcTransaction(GC_KIND_LOGIN, GC_PROTOCOL_AUTH) {
        memcpy(m_userId, userId, sizeof(m_userId));
        memcpy(m_token, token, sizeof(m_token));
        const GcPortalLoginRequest& request = GcPortalGetLoginRequest();
        m_withoutCharacter = request.withoutCharacter;
        StrCopy(m_characterName, request.characterName, GC_NAME_CHARS);
        m_reply = &m_data;
        // The size covers the result part only, though the pointer is to the whole of m_data. This
        // holds only while result is the first member; the product list behind it stays out of the
        // record.
        m_replyBytes = sizeof(m_data.result);
    }

    bool Connect() override {
        GcConnConnectAuth(0, GcLoadPreferredAuthServer());
        return true;
    }

    void Send() override {
        const GcPortalLoginRequest& request = GcPortalGetLoginRequest();
        // The names are stored in the result record as well as sent, because Complete later copies
        // them from there into the account.
        StrCopy(m_data.result.accountName, request.accountName, GC_EMAIL_CHARS);
        StrCopy(m_data.result.secondName, request.secondName, GC_NAME_CHARS);
        StrCopy(m_data.result.characterName, m_characterName, GC_NAME_CHARS);
        m_kind |= GC_KIND_FLAG_NOTIFY;
        GcSendCommand({GC_AUTH_CMD_LOGIN, m_transId, Arg(m_userId), Arg(m_token),
                       Arg(m_data.result.characterName), Arg(m_data.result.secondName)});
        // The old account is dropped once the login is sent. The command's arguments point into
        // this transaction and not into the account, so the clearing does not touch them.
        GcAuthClearAccount();
    }

    // A login the server completes with reply 8 names the game server there: code 14 carries it.
    void ReceiveAddress(const ExeAddr* address, uint32_t) override {
        m_data.result.gameAddress = *address;
    }

    void Complete() override;

    GcLoginData m_data = {};
    uint8_t m_userId[16];
    uint8_t m_token[16];
    bool m_withoutCharacter;
    char16_t m_characterName[GC_NAME_CHARS];
};

// A cancelled login also closes the auth connection, a failed one leaves the account as Send
// cleared it, and the result is posted in every case.
void CGcLoginTrans::Complete() {
    if (m_error == GC_ERROR_CANCELLED)
        GcConnCloseKind(GC_PROTOCOL_AUTH);
    if (m_error == GC_ERROR_NONE) {
        GcAccount& account = GcAuthGetAccount();
        const GcLoginResult& result = m_data.result;
        // Both territories start from the server's value. Later only requestTerritory moves,
        // through GcSetTerritory or a successful map server request.
        account.accountTerritory = int32_t(result.territory);
        account.requestTerritory = int32_t(result.territory);
        memcpy(account.accountId, result.accountId, GC_ID_BYTES);
        memcpy(account.characterId, result.characterId, GC_ID_BYTES);
        account.accountType = result.accountType;
        // The raw and widened masks start out equal; the next call is given only the widened pair
        // to change, so the raw pair keeps the server's values for GcGetAccessMaskA and
        // GcGetAccessMaskB.
        account.accessMaskA = account.widenedMaskA = result.accessMaskA;
        account.accessMaskB = account.widenedMaskB = result.accessMaskB;
        GmAccountWidenAccess(&account.widenedMaskA, &account.widenedMaskB, result.accountType);
        account.renameCount = result.renameCount;
        // The count comes from the reply, so it is capped at the array's size before it is used as
        // a copy length.
        const uint32_t products = std::min(m_data.productCount, GC_LOGIN_PRODUCTS_MAX);
        account.products.assign(m_data.products, m_data.products + products);
        // GcGetProductCount searches this list by halves, so it must be put in order each time it
        // is replaced.
        GcAuthSortProducts();
        StrCopy(account.email, result.accountName, GC_EMAIL_CHARS);
        StrCopy(account.characterName, result.characterName, GC_NAME_CHARS);
        StrCopy(account.secondName, result.secondName, GC_NAME_CHARS);
        // A login that named no character takes the first one in the list as current; with an
        // empty list the name stays empty.
        if (!account.characterName[0] && !account.characters.empty())
            StrCopy(account.characterName, account.characters.front().name, GC_NAME_CHARS);
        if (m_withoutCharacter)
            GcSetPlayerStatus(GC_ONLINE_STATUS);
    }
    PostResult(GC_CODE_LOGIN);
}

}   // namespace

void GcApiStartLogin(const uint8_t userId[16], const uint8_t gameToken[16]) {
    // The pointer can be dropped here because construction has already put the transaction in the
    // list.
    new CGcLoginTrans(userId, gameToken);
    GcTransactionPump();
}

// No login transaction is made here. The portal is asked first, and GcApiStartLogin makes the
// transaction from a user id and a token.
void GcLogin(const char16_t* accountName, const char16_t* password, const char16_t* characterName,
             const char16_t* secondName) {
    // Earlier requests are cancelled and the queue is run before the portal is checked, so they
    // end even when the login then fails for want of a portal.
    GcCancelTransactions(GC_CANCEL_ALL_BUT_GAME);
    GcTransactionPump();
    if (!GcPortalIsLoaded()) {
        GcPortalPostFailure(GC_ERROR_PORTAL_NOT_LOADED, nullptr);
        return;
    }
    // Both texts are needed for a password login. If either is null the token route is taken, and
    // an account name given without a password is ignored.
    if (accountName && password) {
        char16_t account[GC_EMAIL_CHARS];
        char16_t pass[GC_PASSWORD_CHARS];
        StrCopy(account, accountName, GC_EMAIL_CHARS);
        StrCopy(pass, password, GC_PASSWORD_CHARS);
        GcPortalLogin(account, pass, characterName, secondName);
        memset(pass, 0, sizeof(pass));
    } else {
        GcPortalRequestToken(characterName, secondName);
    }
}

void GcLogout() {
    // The queue runs before the account is reset because completions write to it.
    // CGcSetAuthDataTrans stores its error even when it did not succeed, and if it ran later it
    // would overwrite the pending mark set below.
    GcCancelTransactions(GC_CANCEL_EVERYTHING);
    GcTransactionPump();
    GcAuthLogout(0);
    GcAccount& account = GcAuthGetAccount();
    GcAuthClearAccount();
    // While this mark stands, GcSetAuthData refuses new data with 0 and GcGetAccountData asserts.
    account.authDataError = NET_PENDING;
    GcAuthPostCharacterState();
    account.characters.clear();
    // Clearing a vector keeps its capacity; this asks for the memory back as well.
    account.characters.shrink_to_fit();
    account.accessMaskA = account.accessMaskB = 0;
    account.widenedMaskA = account.widenedMaskB = 0;
}

void GcCancelRequest(uint32_t kind) {
    // Only the number bits are compared, so a login kind matches whatever flags it carries. The
    // portal is told too, because a login may still be waiting there with no transaction to cancel
    // yet.
    if ((kind & GC_KIND_NUMBER_MASK) == (uint32_t(GC_KIND_LOGIN) & GC_KIND_NUMBER_MASK))
        GcPortalCancelLogin();
    GcCancelTransactions(kind & GC_KIND_NUMBER_MASK);
    GcTransactionPump();
}

int GcHasActiveCharacter() {
    return GcAuthHasActiveCharacter() ? 1 : 0;
}

void GcSetPlayerStatus(uint32_t status) {
    GcSendCommand({GC_AUTH_CMD_PLAYER_STATUS, status});
}

void GcSetTerritory(int32_t territory) {
    // This only stores the choice and sends nothing. It takes effect in the next
    // GcRequestMapServer call that passes GC_TERRITORY_KEEP.
    if (territory != GC_TERRITORY_KEEP)
        GcAuthGetAccount().requestTerritory = territory;
}

int32_t GcQueryAuthStatus() {
    return GcAuthGetStatus(nullptr);
}

void GcSendLoginChoice(uint8_t choice) {
    GcSendCommand({GC_AUTH_CMD_LOGIN_CHOICE, choice});
}

void GcSendText(const char16_t* text) {
    char16_t slot[GC_SEND_TEXT_CHARS];
    StrCopy(slot, GcText(text), GC_SEND_TEXT_CHARS);
    GcSendCommand({GC_AUTH_CMD_TEXT, Arg(slot)});
}

// ---- Account ----
namespace {

// A transaction whose result record is the class's own T, posted under one code.
template <typename T>
class TGcSimpleTrans : public GcTransaction {
public:
    // The record is the whole of T by default. A derived constructor may shorten m_replyBytes
    // afterwards, as the password requests do.
    TGcSimpleTrans(uint32_t kind, uint32_t code)
        : GcTransaction(kind, GC_PROTOCOL_AUTH), m_code(code) {
        m_reply = &m_result;
        m_replyBytes = sizeof(m_result);
    }
    void Complete() override {
        // OnSuccess comes before the post, so the account is already up to date when the result
        // goes out. Failures skip it but are posted all the same.
        if (m_error == GC_ERROR_NONE)
            OnSuccess();
        PostResult(m_code);
    }
    virtual void OnSuccess() {}

    T m_result = {};
    uint32_t m_code;
};

struct GcErrorResult {
    uint32_t error;
};

class CGcChangeEmailTrans final : public TGcSimpleTrans<GcEmailResult> {
public:
    CGcChangeEmailTrans() : TGcSimpleTrans(GC_KIND_CHANGE_EMAIL, GC_CODE_CHANGE_EMAIL) {}
    void Send() override {
        uint32_t r = 0;
        // The proof is made at send time from a new random number and the challenge then in force.
        // The random number travels with the response, and the current digest itself is not among
        // the arguments.
        GmRandomBytes(sizeof(r), &r);
        uint8_t response[GM_DIGEST_BYTES];
        GmLoginProof(r, GcAuthGetChallenge(), m_currentDigest, response);
        // GcChangeEmail lowered both addresses, so a new one that differs only in letter case
        // counts as the same.
        const bool same = !StrCmp(m_result.email, m_result.newEmail);
        GcSendCommand({GC_AUTH_CMD_CHANGE_EMAIL, m_transId, r, Arg(response), Arg(m_newDigest),
                       Arg(same ? u"" : m_result.newEmail)});
    }
    void OnSuccess() override {
        const uint32_t status = GcAuthGetAccount().emailStatus;
        // With any other status the request can succeed and still leave the account's address
        // unchanged here.
        if (status == 2 || status == 3)   // the server rejected or returned the old address
            StrCopy(GcAuthGetAccount().email, m_result.newEmail, GC_EMAIL_CHARS);
    }
    uint8_t m_currentDigest[GM_DIGEST_BYTES];
    uint8_t m_newDigest[GM_DIGEST_BYTES];
};

class CGcCreateAccountTrans final : public TGcSimpleTrans<GcErrorResult> {
public:
    CGcCreateAccountTrans() : TGcSimpleTrans(GC_KIND_CREATE_ACCOUNT, GC_CODE_CREATE_ACCOUNT) {}
    void Send() override {
        GcSendCommand(
            {GC_AUTH_CMD_CREATE_ACCOUNT, m_transId, Arg(m_email), Arg(m_digest), m_passwordChars});
    }
    char16_t m_email[GC_EMAIL_CHARS] = {};
    uint8_t m_digest[GM_DIGEST_BYTES] = {};
    // The length is sent beside the digest because it cannot be read back from the digest.
    uint32_t m_passwordChars = 0;
};

class CGcChangePasswordTrans final : public TGcSimpleTrans<GcEmailResult> {
public:
    CGcChangePasswordTrans() : TGcSimpleTrans(GC_KIND_CHANGE_PASSWORD, GC_CODE_CHANGE_PASSWORD) {
        // No new address is involved, so the record is cut off just before that field. This relies
        // on newEmail coming after the fields to be kept.
        m_replyBytes = offsetof(GcEmailResult, newEmail);
    }
    void Send() override {
        uint32_t r = 0;
        GmRandomBytes(sizeof(r), &r);
        uint8_t response[GM_DIGEST_BYTES];
        GmLoginProof(r, GcAuthGetChallenge(), m_oldDigest, response);
        GcSendCommand({GC_AUTH_CMD_CHANGE_PASSWORD, m_transId, r, Arg(response), Arg(m_newDigest)});
    }
    uint8_t m_oldDigest[GM_DIGEST_BYTES];
    uint8_t m_newDigest[GM_DIGEST_BYTES];
};

class CGcPasswordResetTrans final : public TGcSimpleTrans<GcEmailResult> {
public:
    CGcPasswordResetTrans() : TGcSimpleTrans(GC_KIND_PASSWORD_RESET, GC_CODE_PASSWORD_RESET) {
        m_replyBytes = offsetof(GcEmailResult, newEmail);
    }
    void Send() override {
        GcSendCommand({GC_AUTH_CMD_PASSWORD_RESET, m_transId, Arg(m_result.email)});
    }
};

// Requests whose command is {id} alone.
class CGcIdOnlyTrans : public TGcSimpleTrans<GcErrorResult> {
public:
    CGcIdOnlyTrans(uint32_t kind, uint32_t code, uint32_t command)
        : TGcSimpleTrans(kind, code), m_command(command) {}
    void Send() override { GcSendCommand({m_command, m_transId}); }
    // The command is a constructor argument, so another request that sends nothing but its id
    // needs only its three numbers and no class of its own.
    uint32_t m_command;
};

class CGcAccountContentTrans final : public TGcSimpleTrans<GcAccountContentResult> {
public:
    CGcAccountContentTrans() : TGcSimpleTrans(GC_KIND_ACCOUNT_CONTENT, GC_CODE_ACCOUNT_CONTENT) {}
    void Send() override { GcSendCommand({GC_AUTH_CMD_ACCOUNT_CONTENT, m_transId}); }
};

class CGcPurchaseInfoTrans final : public TGcSimpleTrans<GcStoreValueResult> {
public:
    CGcPurchaseInfoTrans() : TGcSimpleTrans(GC_KIND_PURCHASE_INFO, GC_CODE_PURCHASE_INFO) {}
    void Send() override { GcSendCommand({GC_AUTH_CMD_PURCHASE_INFO, m_transId}); }
};

class CGcSubmitCodeTrans final : public TGcSimpleTrans<GcErrorResult> {
public:
    CGcSubmitCodeTrans() : TGcSimpleTrans(GC_KIND_SUBMIT_CODE, GC_CODE_SUBMIT_CODE) {}
    void Send() override { GcSendCommand({GC_AUTH_CMD_SUBMIT_CODE, m_transId, Arg(m_code)}); }
    // This hides the base's numeric m_code. Send sees the text here, while the base's Complete
    // still posts under the number, so code added to this class must say which one it means.
    char16_t m_code[GC_SUBMIT_CODE_CHARS] = {};
};

class CGcSetAuthDataTrans final : public TGcSimpleTrans<GcErrorResult> {
public:
    // The copy goes into a fixed array with no check here; GcSetAuthData asserts the limit before
    // it builds this.
    CGcSetAuthDataTrans(uint32_t bytes, const void* data)
        : TGcSimpleTrans(GC_KIND_SET_AUTH_DATA, GC_CODE_SET_AUTH_DATA), m_bytes(bytes) {
        memcpy(m_data, data, bytes);
    }
    void Send() override {
        GcSendCommand({GC_AUTH_CMD_AUTH_DATA_SIZE, m_transId, m_bytes});
        // The total size goes first, then the pieces in order under the same id. With a piece
        // limit of P, a block of 2P + 10 bytes goes out as P, P and 10; an empty block sends the
        // size alone.
        for (uint32_t offset = 0; offset < m_bytes; offset += GC_AUTH_DATA_PIECE_MAX) {
            const uint32_t piece = std::min(m_bytes - offset, GC_AUTH_DATA_PIECE_MAX);
            GcSendCommand({GC_AUTH_CMD_AUTH_DATA_PIECE, m_transId, piece, Arg(m_data + offset)});
        }
    }
    // This replaces Complete and not OnSuccess because failures must be recorded too: a stored
    // error keeps GcSetAuthData from treating equal data as already held.
    void Complete() override {
        GcAuthGetAccount().authDataError = int32_t(m_error);
        PostResult(GC_CODE_SET_AUTH_DATA);
    }
    uint32_t m_bytes;
    uint8_t m_data[GC_AUTH_DATA_MAX];
};

}   // namespace

void GcCreateAccount(const char16_t* email, const char16_t* password) {
    auto* trans = new CGcCreateAccountTrans();
    // The address is an input to the digest, so it is lowered and cut before the digest is made.
    // Two spellings that differ only in case then give the same digest for the same password.
    StrCopyLower(trans->m_email, GcText(email), GC_EMAIL_CHARS);
    char16_t pass[GC_PASSWORD_CHARS];
    StrCopy(pass, GcText(password), GC_PASSWORD_CHARS);
    GmPasswordDigest(trans->m_email, pass, trans->m_digest);
    // The length is that of the cut copy, and it must be taken before the wipe below, after which
    // it would be 0.
    trans->m_passwordChars = StrLen(pass);
    memset(pass, 0, sizeof(pass));
    GcTransactionPump();
}

void GcChangeEmail(const char16_t* newEmail, const char16_t* password) {
    auto* trans = new CGcChangeEmailTrans();
    StrCopyLower(trans->m_result.email, GcAuthGetAccount().email, GC_EMAIL_CHARS);
    StrCopyLower(trans->m_result.newEmail, GcText(newEmail), GC_EMAIL_CHARS);
    // The one password is digested twice because the digest depends on the address: the first
    // proves the present password in Send, the second belongs to the new address. Both addresses
    // must be in place by now.
    GmPasswordDigest(trans->m_result.email, GcText(password), trans->m_currentDigest);
    GmPasswordDigest(trans->m_result.newEmail, password, trans->m_newDigest);
    GcTransactionPump();
}

void GcChangePassword(const char16_t* oldPassword, const char16_t* newPassword) {
    auto* trans = new CGcChangePasswordTrans();
    StrCopyLower(trans->m_result.email, GcAuthGetAccount().email, GC_EMAIL_CHARS);
    // The address does not change, so both digests use the account's current one.
    GmPasswordDigest(trans->m_result.email, GcText(oldPassword), trans->m_oldDigest);
    GmPasswordDigest(trans->m_result.email, GcText(newPassword), trans->m_newDigest);
    GcTransactionPump();
}

void GcRequestPasswordReset(const char16_t* email) {
    auto* trans = new CGcPasswordResetTrans();
    StrCopyLower(trans->m_result.email, GcText(email), GC_EMAIL_CHARS);
    GcTransactionPump();
}

void GcRequestEmailValidation() {
    new CGcIdOnlyTrans(GC_KIND_EMAIL_VALIDATION, GC_CODE_EMAIL_VALIDATION,
                       GC_AUTH_CMD_EMAIL_VALIDATION);
    GcTransactionPump();
}

void GcRequestAccountContent() {
    new CGcAccountContentTrans();
    GcTransactionPump();
}

void GcSubmitCode(const char16_t* code) {
    auto* trans = new CGcSubmitCodeTrans();
    StrCopy(trans->m_code, GcText(code), GC_SUBMIT_CODE_CHARS);
    GcTransactionPump();
}

void GcRequestPurchaseInfo() {
    new CGcPurchaseInfoTrans();
    GcTransactionPump();
}

// Returns 1 when the data is already held or a transaction was queued, and 0 when the account's
// data is still pending and nothing was done.
int GcSetAuthData(uint32_t bytes, const void* data) {
    ASSERT(bytes <= GC_AUTH_DATA_MAX);
    ASSERT(data || bytes == 0);
    GcAccount& account = GcAuthGetAccount();
    if (account.authDataError == 0 && bytes == account.authDataBytes &&
        (bytes == 0 || !memcmp(data, account.authData, bytes)))
        return 1;   // the server already holds exactly this
    if (account.authDataError == NET_PENDING)
        return 0;
    new CGcSetAuthDataTrans(bytes, data);
    // The local copy changes at once, before any answer. If authDataError is 0, a second call with
    // the same bytes therefore returns 1 without sending again, even while the first is under way.
    if (bytes)
        memcpy(account.authData, data, bytes);
    account.authDataBytes = bytes;
    GcTransactionPump();
    return 1;
}

void GcGetAuthData(TArray<uint8_t>* data) {
    ASSERT(data);
    uint32_t bytes = 0;
    const void* accountData = GcGetAccountData(&bytes);
    data->Assign(static_cast<const uint8_t*>(accountData), bytes);
}

// The pointer leads into the account's own buffer, so its contents change with the next
// GcSetAuthData; GcGetAuthData makes a copy instead. An empty block gives null with a count of 0.
const void* GcGetAccountData(uint32_t* bytes) {
    ASSERT(bytes);
    const GcAccount& account = GcAuthGetAccount();
    ASSERT_TEXT(account.authDataError != NET_PENDING, "s_authDataError != NET_PENDING");
    *bytes = account.authDataBytes;
    return account.authDataBytes ? account.authData : nullptr;
}

void GcGetAccountEmail(char16_t* buffer, uint32_t chars) {
    ASSERT(buffer);
    StrCopy(buffer, GcAuthGetAccount().email, chars);
}

uint32_t GcGetAccountType() {
    return GcAuthGetAccount().accountType;
}

uint32_t GcGetAccountTerritory() {
    return uint32_t(GcAuthGetAccount().accountTerritory);
}

int32_t GcGetTerritory() {
    return GcAuthGetAccount().requestTerritory;
}

uint32_t GcGetRenameCount() {
    return GcAuthGetAccount().renameCount;
}

void GcIncRenameCount() {
    // Only the local count is raised; the next successful login replaces it with the server's.
    ++GcAuthGetAccount().renameCount;
}

// An entry packs the product id in its low 16 bits and the count in its high 16. For example
// 0x00030012 is product 0x12 with a count of 3.
uint32_t GcGetProductCount(uint32_t productId) {
    const std::vector<uint32_t>& products = GcAuthGetAccount().products;
    // The comparison looks at the ids alone, so the list must be ordered by its low 16 bits and
    // not by the whole value.
    auto it = std::lower_bound(products.begin(), products.end(), productId,
                               [](uint32_t entry, uint32_t id) { return (entry & 0xFFFF) < id; });
    // The search stops at the first entry not below the id, which may be a different product, so
    // the id is checked again. An id above 0xFFFF matches nothing and gives 0.
    return it != products.end() && (*it & 0xFFFF) == productId ? *it >> 16 : 0;
}

uint64_t GcGetAccessMaskA(int widened) {
    const GcAccount& account = GcAuthGetAccount();
    return widened ? account.widenedMaskA : account.accessMaskA;
}

uint64_t GcGetAccessMaskB(int widened) {
    const GcAccount& account = GcAuthGetAccount();
    return widened ? account.widenedMaskB : account.accessMaskB;
}

int32_t GcGetServerTerritory(int32_t* out) {
    ASSERT(out);
    // A nonzero auth status comes back first, with -1 as the territory. Past that check the stored
    // territory is written even when its own status, the value returned, is nonzero.
    const int32_t status = GcAuthGetStatus(nullptr);
    if (status) {
        *out = -1;
        return status;
    }
    const GcAccount& account = GcAuthGetAccount();
    *out = account.serverTerritory;
    return account.serverTerritoryStatus;
}

int32_t GcGetServerFileStatus() {
    return GcAuthGetAccount().serverFileStatus;
}

int GcFindMessage(const uint8_t id[GC_ID_BYTES], GcMessageRecord* info) {
    ASSERT(info);
    for (const GcMessageRecord& record : GcAuthGetAccount().messages) {
        if (!memcmp(record.id, id, GC_ID_BYTES)) {
            *info = record;
            return 1;
        }
    }
    // When nothing matches, info is left untouched, unlike the character getters, which clear
    // their output.
    return 0;
}

// ---- Characters ----
namespace {

class CGcCreateCharacterTrans final : public TGcSimpleTrans<GcCreateCharacterResult> {
public:
    CGcCreateCharacterTrans()
        : TGcSimpleTrans(GC_KIND_CREATE_CHARACTER, GC_CODE_CREATE_CHARACTER) {}
    void Send() override {
        GcAccount& account = GcAuthGetAccount();
        // The current character is dropped when the request is sent, not when it is answered, so a
        // failed creation does not bring the previous one back.
        account.characterName[0] = 0;
        memset(account.characterId, 0, GC_ID_BYTES);
        m_kind |= GC_KIND_FLAG_NOTIFY;
        GcSendCommand({GC_AUTH_CMD_CREATE_CHARACTER, m_transId, Arg(m_result.name)});
    }
    void ReceiveAddress(const ExeAddr* address, uint32_t value) override {
        m_result.gameAddress = *address;
        m_result.value = value;
    }
    void OnSuccess() override {
        memcpy(GcAuthGetAccount().characterId, m_result.characterId, GC_ID_BYTES);
    }
};

class CGcDeleteCharacterTrans final : public TGcSimpleTrans<GcNameResult> {
public:
    CGcDeleteCharacterTrans()
        : TGcSimpleTrans(GC_KIND_DELETE_CHARACTER, GC_CODE_DELETE_CHARACTER) {}
    void Send() override {
        GcAccount& account = GcAuthGetAccount();
        // Only deleting the current character clears the account's name and id and sets the flag.
        // The comparison ignores case, and for another character the account is left as it is.
        if (!StrCmpI(account.characterName, m_result.name)) {
            account.characterName[0] = 0;
            memset(account.characterId, 0, GC_ID_BYTES);
            m_kind |= GC_KIND_FLAG_NOTIFY;
        }
        GcSendCommand({GC_AUTH_CMD_DELETE_CHARACTER, m_transId, Arg(m_result.name)});
    }
    void OnSuccess() override {
        // The entry is marked and not erased, so the indexes that GcGetCharacter uses do not
        // shift.
        GcAuthFindOrAddCharacter(m_result.name).state = GC_CHARACTER_DELETED_STATE;
    }
};

class CGcSummaryTrans final : public TGcSimpleTrans<GcSummaryResult> {
public:
    CGcSummaryTrans() : TGcSimpleTrans(GC_KIND_CHARACTER_SUMMARY, GC_CODE_CHARACTER_SUMMARY) {}
    void Send() override {
        GcSendCommand({GC_AUTH_CMD_CHARACTER_SUMMARY, m_transId, Arg(m_result.name), m_result.bytes,
                       Arg(m_result.summary)});
    }
    void OnSuccess() override {
        GcCharacterEntry& entry = GcAuthFindOrAddCharacter(m_result.name);
        entry.state = 0;
        entry.summaryBytes = m_result.bytes;
        memcpy(entry.characterId, m_characterId, GC_ID_BYTES);
        // The whole array is copied, not just the bytes in use. The record started zeroed, so a
        // shorter summary leaves no tail of a longer one behind it.
        memcpy(entry.summary, m_result.summary, GC_SUMMARY_MAX);
    }
    // This is held outside the result because it is neither sent nor posted; it waits here for
    // OnSuccess to store it in the list.
    uint8_t m_characterId[GC_ID_BYTES];
};

// Both kinds of rename share this class and one transaction kind; they differ only in the command
// sent and the code posted.
class CGcRenameTrans final : public TGcSimpleTrans<GcRenameResult> {
public:
    CGcRenameTrans(uint32_t code, uint32_t command)
        : TGcSimpleTrans(GC_KIND_RENAME_CHARACTER, code), m_command(command) {}
    void Send() override {
        GcSendCommand({m_command, m_transId, Arg(m_result.oldName), Arg(m_result.newName)});
    }
    void OnSuccess() override {
        // The entry is found under the old name and then renamed through the reference, so it
        // keeps its place in the list.
        GcCharacterEntry& entry = GcAuthFindOrAddCharacter(m_result.oldName);
        StrCopy(entry.name, m_result.newName, GC_NAME_CHARS);
        entry.value = 0;
    }
    uint32_t m_command;
};

}   // namespace

int GcGetCharacter(uint32_t index, GcCharacterEntry* out) {
    ASSERT(out);
    const std::vector<GcCharacterEntry>& characters = GcAuthGetAccount().characters;
    // An index past the end gives a cleared entry and 0: with three characters, index 3 already
    // does. A caller can count up from 0 until that happens.
    if (index >= characters.size()) {
        *out = {};
        return 0;
    }
    *out = characters[index];
    return 1;
}

void GcFindCharacter(const char16_t* name, GcCharacterEntry* out) {
    ASSERT(out);
    const GcAccount& account = GcAuthGetAccount();
    // A null name asks for the current character. Nothing is returned, so a caller can recognise a
    // miss only by the cleared entry.
    const char16_t* wanted = name ? name : account.characterName;
    for (const GcCharacterEntry& entry : account.characters) {
        if (!StrCmpI(entry.name, wanted, GC_NAME_CHARS)) {
            *out = entry;
            return;
        }
    }
    *out = {};
}

void GcCreateCharacter(const char16_t* name) {
    auto* trans = new CGcCreateCharacterTrans();
    StrCopy(trans->m_result.name, GcText(name), GC_NAME_CHARS);
    GcTransactionPump();
}

void GcDeleteCharacter(const char16_t* name) {
    auto* trans = new CGcDeleteCharacterTrans();
    StrCopy(trans->m_result.name, GcText(name), GC_NAME_CHARS);
    GcTransactionPump();
}

void GcSetCharacterSummary(const char16_t* name, const uint8_t characterId[GC_ID_BYTES],
                           uint32_t bytes, const void* data) {
    const uint32_t inCharacterData = GC_SUMMARY_MAX;
    ASSERT(bytes <= inCharacterData);
    ASSERT(characterId && (data || bytes == 0));
    auto* trans = new CGcSummaryTrans();
    StrCopy(trans->m_result.name, GcText(name), GC_NAME_CHARS);
    memcpy(trans->m_characterId, characterId, GC_ID_BYTES);
    trans->m_result.bytes = bytes;
    // Data may be null when bytes is 0, and memcpy must not be given a null pointer even for a
    // length of zero.
    if (bytes)
        memcpy(trans->m_result.summary, data, bytes);
    GcTransactionPump();
}

static void GcRename(uint32_t code, uint32_t command, const char16_t* oldName,
                     const char16_t* newName) {
    auto* trans = new CGcRenameTrans(code, command);
    StrCopy(trans->m_result.oldName, GcText(oldName), GC_NAME_CHARS);
    StrCopy(trans->m_result.newName, GcText(newName), GC_NAME_CHARS);
    GcTransactionPump();
}

void GcRenameCharacter(const char16_t* oldName, const char16_t* newName) {
    GcRename(GC_CODE_RENAME_CHARACTER, GC_AUTH_CMD_RENAME_CHARACTER, oldName, newName);
}

void GcRenameCharacterPaid(const char16_t* oldName, const char16_t* newName) {
    GcRename(GC_CODE_RENAME_CHARACTER_PAID, GC_AUTH_CMD_RENAME_CHARACTER_PAID, oldName, newName);
}

// ---- Friends ----
namespace {

class CGcFriendTrans final : public TGcSimpleTrans<GcFriendResult> {
public:
    explicit CGcFriendTrans(bool setType)
        : TGcSimpleTrans(GC_KIND_FRIEND, GC_CODE_FRIEND), m_setType(setType) {}
    void Send() override {
        // Setting a type identifies the friend by id, while adding one has no id yet and sends the
        // two names.
        if (m_setType)
            GcSendCommand(
                {GC_AUTH_CMD_FRIEND_SET_TYPE, m_transId, m_result.type, Arg(m_result.friendId)});
        else
            GcSendCommand({GC_AUTH_CMD_FRIEND_ADD, m_transId, m_result.type,
                           Arg(m_result.characterName), Arg(m_result.friendName)});
    }
    void ReceiveText(const char16_t* text) override {
        // The text received replaces the name asked for, but a null or empty one is ignored so
        // that the posted result still carries the requested name.
        if (text && text[0])
            StrCopy(m_result.friendName, text, GC_NAME_CHARS);
    }
    bool m_setType;
};

class CGcFriendRenameTrans final : public TGcSimpleTrans<GcFriendRenameResult> {
public:
    CGcFriendRenameTrans() : TGcSimpleTrans(GC_KIND_FRIEND_RENAME, GC_CODE_FRIEND_RENAME) {}
    void Send() override {
        GcSendCommand(
            {GC_AUTH_CMD_FRIEND_RENAME, m_transId, Arg(m_result.friendId), Arg(m_result.name)});
    }
    void ReceiveText(const char16_t* text) override {
        if (text && text[0])
            StrCopy(m_result.name, text, GC_NAME_CHARS);
    }
};

}   // namespace

void GcFriendAdd(const char16_t* characterName, const char16_t* friendName, uint32_t type) {
    auto* trans = new CGcFriendTrans(false);
    trans->m_result.type = type;
    StrCopy(trans->m_result.characterName, GcText(characterName), GC_NAME_CHARS);
    StrCopy(trans->m_result.friendName, GcText(friendName), GC_NAME_CHARS);
    GcTransactionPump();
}

void GcFriendSetType(const uint8_t friendId[GC_ID_BYTES], const char16_t* name, uint32_t type) {
    ASSERT(friendId);
    auto* trans = new CGcFriendTrans(true);
    trans->m_result.type = type;
    memcpy(trans->m_result.friendId, friendId, GC_ID_BYTES);
    // The name is not part of the set-type command; it is filled in only so that the posted result
    // has it.
    StrCopy(trans->m_result.friendName, GcText(name), GC_NAME_CHARS);
    GcTransactionPump();
}

void GcFriendRename(const uint8_t friendId[GC_ID_BYTES], const char16_t* newName) {
    ASSERT(friendId);
    auto* trans = new CGcFriendRenameTrans();
    memcpy(trans->m_result.friendId, friendId, GC_ID_BYTES);
    StrCopy(trans->m_result.name, GcText(newName), GC_NAME_CHARS);
    GcTransactionPump();
}

// ---- Maps ----
namespace {

class CGcDistrictCountsTrans final : public TGcSimpleTrans<GcDistrictCountsResult> {
public:
    CGcDistrictCountsTrans() : TGcSimpleTrans(GC_KIND_DISTRICT_COUNTS, GC_CODE_DISTRICT_COUNTS) {}
    void Send() override {
        // The command takes c before b, unlike the order of the parameters in
        // GcRequestDistrictCounts.
        GcSendCommand({GC_AUTH_CMD_DISTRICT_COUNTS, m_transId, m_result.a, m_result.c, m_result.b});
    }
};

class CGcMapServerTrans final : public TGcSimpleTrans<GcMapServerResult> {
public:
    CGcMapServerTrans() : TGcSimpleTrans(GC_KIND_MAP_SERVER, GC_CODE_MAP_SERVER) {}
    void Send() override {
        const int32_t a = int32_t(m_result.a);
        // The value is read back as signed, so a negative one takes the plain command. Values such
        // as 2, 34 and 66 leave 2 after division by 32 and send extraId; the rest send d in its
        // place.
        if (a >= 0 && a % 32 == 2)
            GcSendCommand({GC_AUTH_CMD_MAP_SERVER_EXTRA, m_transId, m_result.a, m_result.b,
                           m_result.c, m_result.territory, Arg(m_result.extraId)});
        else
            GcSendCommand({GC_AUTH_CMD_MAP_SERVER, m_transId, m_result.a, m_result.b, m_result.c,
                           m_result.territory, m_result.d});
    }
    void ReceiveAddress(const ExeAddr* address, uint32_t) override {
        m_result.gameAddress = *address;
    }
    void Complete() override {
        // The flag is set here and not in Send, ahead of the base's Complete, so it is in place
        // when the result is posted, after a failure as well.
        m_kind |= GC_KIND_FLAG_NOTIFY;
        TGcSimpleTrans::Complete();
    }
    // The territory that succeeded becomes the one that later requests with GC_TERRITORY_KEEP use;
    // a failed request leaves the former choice alone.
    void OnSuccess() override { GcAuthGetAccount().requestTerritory = int32_t(m_result.territory); }
};

}   // namespace

void GcRequestDistrictCounts(uint32_t a, uint32_t b, uint32_t c) {
    auto* trans = new CGcDistrictCountsTrans();
    trans->m_result.a = a;
    trans->m_result.b = b;
    trans->m_result.c = c;
    GcTransactionPump();
}

void GcRequestMapServer(int32_t a, uint32_t b, uint32_t c, int32_t territory,
                        const char16_t* characterName, const uint8_t characterId[GC_ID_BYTES],
                        const uint8_t extraId[GC_ID_BYTES], uint32_t d) {
    ASSERT(characterId && extraId);
    // Transactions matching the map flag are cancelled before the new one is built, so the new
    // request cannot be caught by its own cancel.
    GcCancelTransactions(GC_KIND_FLAG_MAP);
    GcAccount& account = GcAuthGetAccount();
    // The character becomes current when the request is made, before any answer, and a failure
    // does not restore the previous one.
    StrCopy(account.characterName, GcText(characterName), GC_NAME_CHARS);
    memcpy(account.characterId, characterId, GC_ID_BYTES);
    auto* trans = new CGcMapServerTrans();
    trans->m_result.a = uint32_t(a);
    trans->m_result.b = b;
    trans->m_result.c = c;
    // The keep value is resolved now, so the command and the posted result carry the actual
    // territory, and a later GcSetTerritory does not alter this request.
    trans->m_result.territory =
        uint32_t(territory == GC_TERRITORY_KEEP ? account.requestTerritory : territory);
    trans->m_result.d = d;
    memcpy(trans->m_result.characterId, characterId, GC_ID_BYTES);
    memcpy(trans->m_result.extraId, extraId, GC_ID_BYTES);
    GcTransactionPump();
}

void GcRequestDefaultMapServer() {
    static const uint8_t s_zeroId[GC_ID_BYTES] = {};
    char16_t name[GC_NAME_CHARS];   // the current character stays current
    // The copy is needed because GcRequestMapServer writes its name argument into
    // account.characterName; passing that field itself would make the source and the destination
    // the same buffer.
    StrCopy(name, GcAuthGetAccount().characterName, GC_NAME_CHARS);
    // 11 leaves 11 after division by 32, not 2, so this goes out as the plain command and the
    // extra id is not sent.
    GcRequestMapServer(11, 0, 0, GC_TERRITORY_KEEP, name, s_zeroId, s_zeroId, 0);
}
