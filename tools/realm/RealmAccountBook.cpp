// The realm's accounts. Every command is checked as a server checks what a client sends: texts
// end inside their slots, records are long enough, and what a request changes needs the proof
// of the account's current password (the client's login proof over the hello's challenge).
#include "tools/realm/RealmAccountBook.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "net/gamelib/GmLogin.h"
#include "net/services/GmName.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "tools/realm/RealmRoster.h"

namespace {

// Counts UTF-16 units of a slot, end mark included, so the longest address has 63 of them and the
// slot takes 128 bytes of a record.
constexpr uint32_t EMAIL_CHARS = 64;
// The login carries only the first 16 bytes of each 20-byte digest, see FindByIdentity.
constexpr uint32_t ID_BYTES = 16;
// Record offsets: {id, transaction, ...}.
constexpr uint32_t LOGIN_USER_ID = 8, LOGIN_TOKEN = 24;
// With a 20-byte digest the address lies at 8 to 135, the digest at 136 to 155 and the password's
// character count at 156, so a whole record has 160 bytes.
constexpr uint32_t CREATE_EMAIL = 8, CREATE_DIGEST = CREATE_EMAIL + EMAIL_CHARS * 2,
                   CREATE_CHARS = CREATE_DIGEST + GM_DIGEST_BYTES, CREATE_BYTES = CREATE_CHARS + 4;
// Both changes share one layout up to byte 52: nonce at 8, response at 12, new digest at 32. A
// password change ends there (PASSWORD_BYTES is 52), while an e-mail change goes on with a
// 128-byte address slot up to 180.
constexpr uint32_t PROOF_NONCE = 8, PROOF_RESPONSE = 12, PROOF_NEW_DIGEST = PROOF_RESPONSE + 20,
                   EMAIL_NEW = PROOF_NEW_DIGEST + 20, EMAIL_BYTES = EMAIL_NEW + EMAIL_CHARS * 2,
                   PASSWORD_BYTES = EMAIL_NEW;
constexpr uint32_t RESET_EMAIL = 8, RESET_BYTES = RESET_EMAIL + EMAIL_CHARS * 2;
// The name slot holds 20 units, so a name has at most 19, and a whole record is 8 + 40 = 48 bytes.
constexpr uint32_t PLAY_NAME = 8, PLAY_NAME_CHARS = 20,
                   PLAY_BYTES = PLAY_NAME + PLAY_NAME_CHARS * 2;
// {id, transaction, total bytes} and {id, transaction, count, bytes}.
constexpr uint32_t DATA_SIZE_BYTES = 12, DATA_PIECE_COUNT = 8, DATA_PIECE = 12;
// The file of the accounts' preference records in the realm's folder: a mark, a count, then per
// account {u32 address characters, the address in UTF-16, u32 bytes, the record}.
constexpr const char* REALM_ACCOUNT_DATA_FILE = "account-data.bin";
// PutWord writes the low byte first, so the four letters stand in reading order at the start of
// the file.
constexpr uint32_t REALM_ACCOUNT_DATA_MARK = 0x31444151;   // "QAD1"

// Appends the value low byte first whatever the machine's byte order; the word reader in
// ReadAccountData is its exact counterpart, so the two change together.
void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The records of a file, checked as untrusted: false when it does not read back whole.
bool ReadAccountData(const std::string& path, std::map<std::u16string, std::vector<uint8_t>>* out) {
    // Reads the whole file into memory, then parses it into a local map that reaches *out only at
    // the end, so a failure at any point leaves the caller's records as they were.
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) != 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    // The read position never passes bytes.size(), since every step is checked before it is taken;
    // that keeps the unsigned subtraction bytes.size() - at from wrapping.
    size_t at = 0;
    auto word = [&](uint32_t* value) {
        if (bytes.size() - at < 4)
            return false;
        *value = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                 uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return true;
    };
    uint32_t mark = 0, count = 0;
    if (!word(&mark) || mark != REALM_ACCOUNT_DATA_MARK || !word(&count))
        return false;
    std::map<std::u16string, std::vector<uint8_t>> read;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t chars = 0, size = 0;
        // The character count is bounded before it is doubled, so chars * 2 is at most 126 and
        // cannot overflow. An empty address is refused because no account is kept under one.
        if (!word(&chars) || chars == 0 || chars >= EMAIL_CHARS || bytes.size() - at < chars * 2)
            return false;
        std::u16string address;
        for (uint32_t c = 0; c < chars; ++c, at += 2)
            address += char16_t(bytes[at] | bytes[at + 1] << 8);
        // The same limit that OnDataSize puts on an upload, so every record the book writes also
        // reads back. A size of 0 is valid: it is a record the client emptied.
        if (!word(&size) || size > GC_AUTH_DATA_MAX || bytes.size() - at < size)
            return false;
        // An address that comes twice keeps the later record.
        read[address].assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
        at += size;
    }
    // Bytes left over after the counted records mean the count and the content disagree, so the
    // file is refused as a whole.
    if (at != bytes.size())
        return false;
    *out = std::move(read);
    return true;
}

// A text of a slot of `chars` the client sent: empty unless it ends inside the slot.
std::u16string SlotText(const GcClientMessage& msg, uint32_t offset, uint32_t chars) {
    // A record too short to hold the whole slot gives an empty text, the same answer as a slot
    // without an end.
    if (offset + chars * 2 > msg.record.size())
        return {};
    std::u16string text = GcRecordText(msg, offset, chars);
    // A text that fills all its units has no end mark inside the slot: of 64 units, 63 characters
    // pass and 64 do not.
    return text.size() < chars ? text : std::u16string();
}

// The lowered address when it is well formed, else empty.
std::u16string CheckedAddress(const std::u16string& given) {
    // The length is checked first so that the address and its end mark fit the 64-unit buffer
    // below.
    if (given.empty() || given.size() >= EMAIL_CHARS)
        return {};
    char16_t checked[EMAIL_CHARS];
    // A result of 0 is the one that accepts; the form written to the buffer, not the given text,
    // is what serves as the key of the accounts.
    if (GmNameCheckEmail(checked, given.c_str(), EMAIL_CHARS, 0) != 0)
        return {};
    return checked;
}

// The address goes into the digest along with the password, so a digest belongs to one address and
// a change of address has to bring a new one. With an empty password it makes the user id that
// FindByIdentity compares.
std::vector<uint8_t> Digest(const std::u16string& email, const std::u16string& password) {
    uint8_t digest[GM_DIGEST_BYTES];
    GmPasswordDigest(email.c_str(), password.c_str(), digest);
    return std::vector<uint8_t>(digest, digest + GM_DIGEST_BYTES);
}

}   // namespace

// The book's state and the handlers that work on it. The handlers and the book's public methods
// take the lock themselves; the helpers (SaveData, LoggedIn, FindById, FindByIdentity,
// NewAccountLogin, Proven) expect it held and must not take it, as std::mutex cannot be locked
// twice by one thread. OnLogin ties a connection to an address, and the later commands of that
// connection find their account through it.
struct CRealmAccountBook::Impl {
    struct Account {
        std::vector<uint8_t> digest;
        GcLoginScript login;
        FGcClientHandler onLogin;   // what goes out ahead of the login's answer
        bool billing = false;       // the store's billing account is linked
    };
    // Mutable so that the const queries can lock too.
    mutable std::mutex lock;
    uint32_t challenge = 0;
    // Pointers into this map stay good while other accounts are added, but not once their own
    // entry is erased, as OnChangeEmail does.
    std::map<std::u16string, Account> accounts;                     // by lowered address
    // Holds the address rather than a pointer to the account, so an address change has to rewrite
    // the entries here as well. The connection serves only as a key and is never followed.
    std::map<const CGcChannelConn*, std::u16string> loggedIn;       // a connection's account
    // Logins of their own, apart from the accounts: an account's billing flag does not say which
    // of these was used.
    std::map<std::u16string, std::vector<uint8_t>> billingLogins;   // lowered login: digest
    // The preference record each account stored, handed back with its logins, and the uploads
    // under way: {total, bytes so far} per connection.
    std::map<std::u16string, std::vector<uint8_t>> data;
    // An entry exists only between an accepted size and the last piece: total is then 1 to
    // GC_AUTH_DATA_MAX and the bytes so far are fewer than total.
    std::map<const CGcChannelConn*, std::pair<uint32_t, std::vector<uint8_t>>> uploads;
    // Empty until SetFolder; until then the records live in memory only.
    std::string dataFile;

    // Written as the roster writes its file, so that a realm stopped half-way keeps the old
    // records.
    void SaveData() const {
        if (dataFile.empty())
            return;
        std::vector<uint8_t> out;
        PutWord(out, REALM_ACCOUNT_DATA_MARK);
        // The count and all records are written anew on each save, so the file is never patched in
        // place.
        PutWord(out, uint32_t(data.size()));
        for (const auto& [address, record] : data) {
            PutWord(out, uint32_t(address.size()));
            for (char16_t c : address) {
                out.push_back(uint8_t(c));
                out.push_back(uint8_t(c >> 8));
            }
            PutWord(out, uint32_t(record.size()));
            out.insert(out.end(), record.begin(), record.end());
        }
        // After a failed write the records stay in memory, and the next save writes them all
        // again.
        if (!RealmWriteDurably(dataFile, out))
            LogMsg(2, "RealmAccountBook: cannot write %s", dataFile.c_str());
    }

    // The size of the logged-in account's new record; an empty one is stored at once.
    void OnDataSize(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        const uint32_t total = GcRecordWord(msg, DATA_PIECE_COUNT);
        std::lock_guard<std::mutex> hold(lock);
        // A new announcement drops whatever the connection had begun to upload, even when the
        // announcement itself is then refused.
        uploads.erase(&conn);
        const auto who = loggedIn.find(&conn);
        if (msg.record.size() < DATA_SIZE_BYTES || who == loggedIn.end())
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "account data without a login");
        if (total > GC_AUTH_DATA_MAX)
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "account data over its room");
        // Nothing is answered yet for a size above 0: OnDataPiece completes the transaction of the
        // piece that fills the record.
        if (total) {
            uploads[&conn] = {total, {}};
            return;
        }
        data[who->second].clear();
        SaveData();
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // Adds one piece to the upload OnDataSize opened. For a total of 1000, a piece of 600 is kept
    // without an answer and a piece of 400 then stores the record, saves it and completes. The old
    // record stays in force until that last piece.
    void OnDataPiece(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        const uint32_t count = GcRecordWord(msg, DATA_PIECE_COUNT);
        const std::vector<uint8_t> piece = GcRecordBytes(msg, DATA_PIECE, count);
        std::lock_guard<std::mutex> hold(lock);
        const auto upload = uploads.find(&conn);
        const auto who = loggedIn.find(&conn);
        if (upload == uploads.end() || who == loggedIn.end())
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "account data not announced");
        auto& [total, bytes] = upload->second;
        // Refuses an empty piece, one whose record holds fewer bytes than it counts, and one
        // beyond the announced total: with 600 of 1000 received, 400 remain and a piece of 500
        // fails. The subtraction cannot wrap, as the bytes so far are below total. The upload ends
        // here, so the client has to announce its size again.
        if (!count || piece.size() != count || total - bytes.size() < count) {
            uploads.erase(upload);
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "account data beyond its size");
        }
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        if (bytes.size() < total)
            return;
        // The bytes are moved out before the erase, because the names total and bytes refer into
        // the entry that it destroys.
        data[who->second] = std::move(bytes);
        uploads.erase(upload);
        SaveData();
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // The account logged in on a connection, or null.
    Account* LoggedIn(const CGcChannelConn& conn, std::u16string* email = nullptr) {
        // Goes from the connection to its address and from there to the account; a miss at either
        // step gives null and leaves *email alone.
        const auto who = loggedIn.find(&conn);
        const auto it = who == loggedIn.end() ? accounts.end() : accounts.find(who->second);
        if (it == accounts.end())
            return nullptr;
        if (email)
            *email = it->first;
        return &it->second;
    }

    // The accounts are keyed by address, so an id is found by walking them all. The id stays with
    // an account when its address changes.
    Account* FindById(const uint8_t accountId[16]) {
        for (auto& [address, account] : accounts)
            if (!memcmp(account.login.accountId, accountId, sizeof account.login.accountId))
                return &account;
        return nullptr;
    }

    // Ends the transaction with an error, so that the client is not left waiting for an answer. It
    // takes no lock, and handlers call it both with and without the lock held.
    static void Refuse(CGcChannelConn& conn, uint32_t transId, uint32_t error, const char* reason) {
        LogMsg(2, "RealmAccountBook: %s", reason);
        CGcAuthServer::Complete(conn, transId, error);
    }

    // The account whose portal identity the login carries.
    Account* FindByIdentity(const std::vector<uint8_t>& userId, const std::vector<uint8_t>& token,
                            std::u16string* email) {
        for (auto& [address, account] : accounts) {
            // The user id is the start of the digest of the address with an empty password, so it
            // names the account without the password. It is worked out anew for each account
            // compared.
            const std::vector<uint8_t> own = Digest(address, u"");
            if (memcmp(own.data(), userId.data(), ID_BYTES) != 0)
                continue;
            // The token is the start of the real password digest. A wrong one ends the search: the
            // user id has already picked the account.
            if (memcmp(account.digest.data(), token.data(), ID_BYTES) != 0)
                return nullptr;
            *email = address;
            return &account;
        }
        return nullptr;
    }

    // {id, transaction, user id[16], token[16], character name, second name}
    void OnLogin(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        const std::vector<uint8_t> userId = GcRecordBytes(msg, LOGIN_USER_ID, ID_BYTES);
        const std::vector<uint8_t> token = GcRecordBytes(msg, LOGIN_TOKEN, ID_BYTES);
        GcLoginScript login;
        FGcClientHandler onLogin;
        {
            // The lock covers only the lookup and the copies. The account's own handler and the
            // answer run after it is released, so that handler may call the book's methods without
            // locking the mutex twice.
            std::lock_guard<std::mutex> hold(lock);
            std::u16string email;
            const Account* account =
                userId.empty() || token.empty() ? nullptr : FindByIdentity(userId, token, &email);
            // Missing fields, an unknown user id and a wrong token get the same answer, which does
            // not tell the client which of them failed.
            if (!account)
                return Refuse(conn, transId, REALM_LOGIN_REFUSED, "a login of no account");
            // Set before onLogin runs, so the handler can already ask AccountOf for this
            // connection. A second login on a connection takes the place of the first.
            loggedIn[&conn] = email;
            login = account->login;
            onLogin = account->onLogin;
            // The preference record is kept apart from the login script and joined only to this
            // copy.
            if (const auto stored = data.find(email); stored != data.end())
                login.authData = stored->second;
        }
        // Runs ahead of the answer. The login was copied before, so a change the handler makes to
        // the account is not in this answer.
        if (onLogin)
            onLogin(conn, msg);
        CGcAuthServer::AnswerLogin(conn, transId, login);
    }

    // {id, transaction, e-mail[64], digest[20], password characters}
    void OnCreate(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        if (msg.record.size() < CREATE_BYTES)
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "a short account creation");
        const std::u16string email = CheckedAddress(SlotText(msg, CREATE_EMAIL, EMAIL_CHARS));
        if (email.empty())
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "an account of a bad address");
        // The length is the client's own count: only a digest arrives, from which the password's
        // length cannot be read.
        if (GcRecordWord(msg, CREATE_CHARS) < REALM_PASSWORD_MIN_CHARS)
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "an account of a short password");
        // The check for a taken address and the insertion share one lock, so two connections
        // cannot both create the same address.
        std::lock_guard<std::mutex> hold(lock);
        if (accounts.count(email))
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "an account of a taken address");
        Account account;
        account.digest = GcRecordBytes(msg, CREATE_DIGEST, GM_DIGEST_BYTES);
        // The new account has no login handler and no billing link. Creating it does not log the
        // connection in; a login has to follow.
        account.login = NewAccountLogin();
        accounts.emplace(email, std::move(account));
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // Starts from the script of the last account given to Add, empties its characters and gives it
    // an id of its own.
    GcLoginScript NewAccountLogin() {
        GcLoginScript login = newAccount;
        login.characters.clear();
        // The characters an account makes outlive the book (the roster keeps them on disk, by
        // this id): an id drawn at random, never a count that restarts, so that an account
        // made after a restart cannot come into another's characters.
        memcpy(login.accountId, "QvRealmNew", 10);
        std::random_device random;
        do {
            // Three draws of two bytes fill bytes 10 to 15 behind the ten fixed letters. The outer
            // loop draws again while an account in the book has the same id.
            for (size_t at = 10; at < sizeof login.accountId; at += 2) {
                const uint32_t drawn = random();
                memcpy(login.accountId + at, &drawn, 2);
            }
        } while (FindById(login.accountId));
        return login;
    }

    // The logged-in account of the connection when the proof {nonce, response} of the command
    // was made with its password; null otherwise.
    Account* Proven(const CGcChannelConn& conn, const GcClientMessage& msg, std::u16string* email) {
        // Makes the response again from the client's nonce, the book's challenge and the stored
        // digest, and compares all its bytes. The password itself is never sent. The returned
        // pointer is good only while the caller holds the lock.
        Account* account = LoggedIn(conn, email);
        if (!account)
            return nullptr;
        uint8_t expected[GM_DIGEST_BYTES];
        GmLoginProof(GcRecordWord(msg, PROOF_NONCE), challenge, account->digest.data(), expected);
        const std::vector<uint8_t> response = GcRecordBytes(msg, PROOF_RESPONSE, GM_DIGEST_BYTES);
        // An empty response is what a record too short for the field gives, and is ruled out
        // before memcmp reads from it.
        if (response.empty() || memcmp(response.data(), expected, GM_DIGEST_BYTES) != 0)
            return nullptr;
        return account;
    }

    // {id, transaction, nonce, response[20], new digest[20], new e-mail[64] (empty: the same)}
    void OnChangeEmail(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        if (msg.record.size() < EMAIL_BYTES)
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "a short e-mail change");
        const std::u16string given = SlotText(msg, EMAIL_NEW, EMAIL_CHARS);
        std::lock_guard<std::mutex> hold(lock);
        std::u16string email;
        Account* account = Proven(conn, msg, &email);
        if (!account)
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "an e-mail change without proof");
        // An empty slot keeps the address and only replaces the digest.
        const std::u16string target = given.empty() ? email : CheckedAddress(given);
        if (target.empty())
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID,
                          "an e-mail change to a bad address");
        // The account's own address counts as free for itself, or keeping it would be refused as
        // taken.
        if (target != email && accounts.count(target))
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "an e-mail change to a taken one");
        // Copied first, as the erase destroys what account points to; a map key cannot be changed
        // in place. The copy carries the id, the characters, the login handler and the billing
        // link over to the new address.
        Account moved = *account;
        moved.digest = GcRecordBytes(msg, PROOF_NEW_DIGEST, GM_DIGEST_BYTES);
        accounts.erase(email);
        accounts.emplace(target, std::move(moved));
        // Every connection logged in to the account follows it, not only the one that asked;
        // otherwise LoggedIn would look up an address that is gone and return null.
        for (auto& [seen, address] : loggedIn)
            if (address == email)
                address = target;
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // {id, transaction, nonce, response[20], new digest[20]}
    void OnChangePassword(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        if (msg.record.size() < PASSWORD_BYTES)
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "a short password change");
        std::lock_guard<std::mutex> hold(lock);
        std::u16string email;
        Account* account = Proven(conn, msg, &email);
        if (!account)
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "a password change without proof");
        // Replaced in place, so connections already logged in stay so; the next proof has to be
        // made with the new password.
        account->digest = GcRecordBytes(msg, PROOF_NEW_DIGEST, GM_DIGEST_BYTES);
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // {id, transaction, e-mail[64]}: the realm sends no mail; a known address is answered as
    // sent.
    void OnReset(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        if (msg.record.size() < RESET_BYTES)
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "a short password reset");
        const std::u16string email = CheckedAddress(SlotText(msg, RESET_EMAIL, EMAIL_CHARS));
        std::lock_guard<std::mutex> hold(lock);
        // Nothing in the book changes: the old password remains valid after a reset that was
        // answered as sent.
        if (email.empty() || !accounts.count(email))
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "a reset of no account");
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // {id, transaction, name[20]}: the play of one of the logged-in account's characters. The
    // account record ahead of the completion names the character, which the client's next game
    // connection then names to the game server.
    void OnPlay(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        if (msg.record.size() < PLAY_BYTES)
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "a short play");
        const std::u16string name = SlotText(msg, PLAY_NAME, PLAY_NAME_CHARS);
        GcLoginScript login;
        {
            // The login is copied under the lock, so the search and the sending below work on a
            // list that no other thread can change.
            std::lock_guard<std::mutex> hold(lock);
            const Account* account = LoggedIn(conn);
            if (!account)
                return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "a play without a login");
            login = account->login;
        }
        // An empty name, which is also what a slot without an end gives, matches no character, not
        // even one without a name.
        const auto played = std::find_if(
            login.characters.begin(), login.characters.end(),
            [&](const GcServerCharacter& c) { return !name.empty() && c.name == name; });
        if (played == login.characters.end())
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "a play of no character of its");
        CGcAuthServer::SendAccount(conn, transId, login, played->id);
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // The pattern for created accounts, replaced by every call of Add; the last one counts.
    GcLoginScript newAccount;
};

// Takes over the account commands of the server. The challenge has to be the one the client was
// given in the hello, or no proof will match.
CRealmAccountBook::CRealmAccountBook(CGcAuthServer& auth, uint32_t challenge)
    : m_impl(std::make_shared<Impl>()) {
    m_impl->challenge = challenge;
    // Each handler holds its own share of the state, so the server may still call one after the
    // book is gone.
    const std::shared_ptr<Impl> impl = m_impl;
    using FMember = void (Impl::*)(CGcChannelConn&, const GcClientMessage&);
    const std::pair<uint32_t, FMember> handlers[] = {
        {GC_AUTH_CMD_LOGIN, &Impl::OnLogin},
        {GC_AUTH_CMD_CREATE_ACCOUNT, &Impl::OnCreate},
        {GC_AUTH_CMD_CHANGE_EMAIL, &Impl::OnChangeEmail},
        {GC_AUTH_CMD_CHANGE_PASSWORD, &Impl::OnChangePassword},
        {GC_AUTH_CMD_PASSWORD_RESET, &Impl::OnReset},
        {GC_AUTH_CMD_CREATE_CHARACTER, &Impl::OnPlay},
        {GC_AUTH_CMD_AUTH_DATA_SIZE, &Impl::OnDataSize},
        {GC_AUTH_CMD_AUTH_DATA_PIECE, &Impl::OnDataPiece},
    };
    // The server's own answers would accept every one of them: the book answers them itself.
    for (const auto& [id, member] : handlers) {
        // Silences the server's own answer first, so that each command is completed once, by the
        // book.
        auth.SetSilent(id);
        auth.OnMessage(id,
                       [impl, member = member](CGcChannelConn& conn, const GcClientMessage& msg) {
                           (impl.get()->*member)(conn, msg);
                       });
    }
}

// Gives up only the book's share of the state; the handlers keep theirs.
CRealmAccountBook::~CRealmAccountBook() = default;

// Call it before clients store records: it drops the ones in memory and takes those of the folder.
// True also when there is no file yet, which leaves no records; false when a file was there but
// could not be used.
bool CRealmAccountBook::SetFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    m_impl->dataFile = (std::filesystem::path(folder) / REALM_ACCOUNT_DATA_FILE).string();
    m_impl->data.clear();
    std::error_code error;
    // The error-code form does not throw; a path that cannot be examined counts as having no file.
    if (!std::filesystem::exists(m_impl->dataFile, error) ||
        ReadAccountData(m_impl->dataFile, &m_impl->data))
        return true;
    m_impl->data.clear();
    // Moved away because the next SaveData would write over it and its content would be lost. An
    // older file of that name is replaced.
    const std::string aside = m_impl->dataFile + ".bad";
    std::filesystem::rename(m_impl->dataFile, aside, error);
    LogMsg(2, "RealmAccountBook: %s does not read back; set aside as %s", m_impl->dataFile.c_str(),
           aside.c_str());
    return false;
}

// An address without a record and one whose record was emptied both give an empty result.
std::vector<uint8_t> CRealmAccountBook::DataOf(const std::u16string& email) const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    const auto stored = m_impl->data.find(CheckedAddress(email));
    return stored == m_impl->data.end() ? std::vector<uint8_t>() : stored->second;
}

// Puts in an account of the realm's own. One already there under the address is replaced whole,
// its password, characters and billing link included.
void CRealmAccountBook::Add(const std::u16string& email, const std::u16string& password,
                            const GcLoginScript& login, FGcClientHandler onLogin) {
    const std::u16string address = CheckedAddress(email);
    ASSERT(!address.empty());   // the realm's own accounts are well formed
    std::lock_guard<std::mutex> hold(m_impl->lock);
    m_impl->accounts[address] = Impl::Account{Digest(address, password), login, std::move(onLogin)};
    m_impl->newAccount = login;   // new accounts take the realm's territory and licence
}

void CRealmAccountBook::SetCharacters(const std::u16string& email,
                                      const std::vector<GcServerCharacter>& characters) {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    auto it = m_impl->accounts.find(CheckedAddress(email));
    // An unknown address is passed over without a word. Connections already logged in see the new
    // list at their next play, as OnPlay reads the account afresh.
    if (it != m_impl->accounts.end())
        it->second.login.characters = characters;
}

// The same by account id, which goes on finding the account after its address has changed.
void CRealmAccountBook::SetCharactersOf(const uint8_t accountId[16],
                                        const std::vector<GcServerCharacter>& characters) {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    if (Impl::Account* account = m_impl->FindById(accountId))
        account->login.characters = characters;
}

bool CRealmAccountBook::CharactersOf(const uint8_t accountId[16],
                                     std::vector<GcServerCharacter>* out) const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    const Impl::Account* account = m_impl->FindById(accountId);
    if (!account)
        return false;
    *out = account->login.characters;
    return true;
}

// The id is written only on success; the caller's 16 bytes are left alone otherwise.
bool CRealmAccountBook::AccountOf(const CGcChannelConn& conn, uint8_t accountId[16]) const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    const Impl::Account* account = m_impl->LoggedIn(conn);
    if (!account)
        return false;
    memcpy(accountId, account->login.accountId, sizeof account->login.accountId);
    return true;
}

bool CRealmAccountBook::Has(const std::u16string& email) const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    return m_impl->accounts.count(CheckedAddress(email)) != 0;
}

// The checked address, not the given one, goes into the digest, as it did in Add; another spelling
// of its letters would otherwise fail with the right password.
bool CRealmAccountBook::PasswordIs(const std::u16string& email,
                                   const std::u16string& password) const {
    const std::u16string address = CheckedAddress(email);
    std::lock_guard<std::mutex> hold(m_impl->lock);
    auto it = m_impl->accounts.find(address);
    return it != m_impl->accounts.end() && it->second.digest == Digest(address, password);
}

// Only out->email is filled by the lookup itself; like the other fields, it is left as it was when
// nobody is logged in.
bool CRealmAccountBook::StoreAccountOf(const CGcChannelConn& conn, RealmStoreAccount* out) const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    const Impl::Account* account = m_impl->LoggedIn(conn, &out->email);
    if (!account)
        return false;
    out->territory = account->login.territory;
    out->billing = account->billing;
    return true;
}

// Marks the account, not the connection, so the link is there for its later logins too.
bool CRealmAccountBook::LinkBilling(const CGcChannelConn& conn) {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    Impl::Account* account = m_impl->LoggedIn(conn);
    if (account)
        account->billing = true;
    return account != nullptr;
}

// Adds to what the account owns and gives back the login as it stands afterwards. Mask bits are
// only ever set, so granting them twice changes nothing, whereas product counts add up.
bool CRealmAccountBook::Grant(const CGcChannelConn& conn, uint64_t maskA, uint64_t maskB,
                              const std::vector<std::pair<uint32_t, uint32_t>>& products,
                              GcLoginScript* after) {
    // A product entry packs its count in the high 16 bits and its key in the low 16: two of
    // product 7 are 0x00020007, and a grant of three more makes 0x00050007.
    constexpr uint32_t KEY_MASK = 0xFFFF, COUNT_SHIFT = 16;
    std::lock_guard<std::mutex> hold(m_impl->lock);
    Impl::Account* account = m_impl->LoggedIn(conn);
    if (!account)
        return false;
    GcLoginScript& login = account->login;
    login.maskA |= maskA;
    login.maskB |= maskB;
    for (const auto& [key, count] : products) {
        auto owned =
            std::find_if(login.products.begin(), login.products.end(),
                         [key = key](uint32_t entry) { return (entry & KEY_MASK) == key; });
        if (owned == login.products.end()) {
            login.products.push_back(key);
            // Taken anew after push_back, which may move the entries and void the old iterator.
            // The new entry is the bare key, so its count starts at 0.
            owned = login.products.end() - 1;
        }
        // The count stops at 65535: 65534 owned and 3 granted give 65535, where the plain sum
        // 65537 would lose its top bit in the shift and leave 1.
        const uint32_t total = std::min<uint32_t>((*owned >> COUNT_SHIFT) + count, KEY_MASK);
        *owned = total << COUNT_SHIFT | key;
    }
    *after = login;
    return true;
}

// Gives the account's script as kept, without the stored preference record that OnLogin joins to
// its own copy.
bool CRealmAccountBook::LoginOf(const std::u16string& email, GcLoginScript* out) const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    const auto it = m_impl->accounts.find(CheckedAddress(email));
    if (it == m_impl->accounts.end())
        return false;
    *out = it->second.login;
    return true;
}

bool CRealmAccountBook::BillingOf(const std::u16string& email) const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    const auto it = m_impl->accounts.find(CheckedAddress(email));
    // False also for an address that has no account.
    return it != m_impl->accounts.end() && it->second.billing;
}

// The lowered login is both the key and the text that goes into the digest, so BillingLoginIs has
// to lower it in the same way.
bool CRealmAccountBook::AddBillingLogin(const std::u16string& login,
                                        const std::u16string& password) {
    const std::u16string key = RealmLowerAscii(login);
    std::lock_guard<std::mutex> hold(m_impl->lock);
    // An empty login is refused, and one already there keeps its password.
    if (key.empty() || m_impl->billingLogins.count(key))
        return false;
    m_impl->billingLogins[key] = Digest(key, password);
    return true;
}

bool CRealmAccountBook::BillingLoginIs(const std::u16string& login,
                                       const std::u16string& password) const {
    const std::u16string key = RealmLowerAscii(login);
    std::lock_guard<std::mutex> hold(m_impl->lock);
    const auto it = m_impl->billingLogins.find(key);
    return it != m_impl->billingLogins.end() && it->second == Digest(key, password);
}

// Counts the realm's own accounts and those made by clients alike, but not the billing logins.
uint32_t CRealmAccountBook::Count() const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    return uint32_t(m_impl->accounts.size());
}
