// tools/realm/RealmAccountBook.h: the accounts of the realm's authentication server. Each is an
// address (letters lowered) and the digest of its password; nothing else of the password is
// kept. The book judges every login by the identity the realm's portal hands out (its user id and
// token, FakePortal.h), creates accounts (an unused, well-formed address and a password of 7 or
// more characters) and changes an account's address and password after a proof made with the
// current password, and answers password resets. It lets a logged-in account play its own
// characters only, and names the played character's id to the client, which the client's next
// game connection names to the game server. It keeps the preference record each logged-in
// account stores (the client's account data), hands it back with the account's logins and, given
// a folder, keeps the records there across runs. For the store (tools/realm/RealmStore.h) it keeps
// the billing accounts' logins, whether an account has one linked, and adds what a purchase bought
// to the account's access masks and owned products, which its logins then list; both last as long
// as the realm runs. Handlers run on the connections' threads; the book locks itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qv/net/srv/GcAuthServer.h"

// The book's refusals: a request the server will not carry out (the address is taken or unknown,
// or the proof does not match) and one that breaks the account rules.
constexpr uint32_t REALM_ACCOUNT_REFUSED = 102;
constexpr uint32_t REALM_ACCOUNT_INVALID = 95;
// A refused login: the code of the portal's own refusal.
constexpr uint32_t REALM_LOGIN_REFUSED = 18;
constexpr uint32_t REALM_PASSWORD_MIN_CHARS = 7;

// What the store asks of the account logged in on a connection.
struct RealmStoreAccount {
    std::u16string email;
    uint32_t territory = 0;
    bool billing = false;   // a billing account is linked
};

class CRealmAccountBook {
public:
    // Takes over the server's login and account commands. challenge: the hello's, which the
    // client's proofs are made with.
    CRealmAccountBook(CGcAuthServer& auth, uint32_t challenge);
    ~CRealmAccountBook();
    CRealmAccountBook(const CRealmAccountBook&) = delete;
    CRealmAccountBook& operator=(const CRealmAccountBook&) = delete;

    // An account with this password whose logins answer with this script (its characters),
    // after onLogin (when given) has sent what goes ahead of the answer. Accounts created later
    // take the script's territory and licence version, with no characters.
    void Add(const std::u16string& email, const std::u16string& password,
             const GcLoginScript& login, FGcClientHandler onLogin = nullptr);
    // The characters an account's logins list from now on; an unknown account is left alone.
    void SetCharacters(const std::u16string& email,
                       const std::vector<GcServerCharacter>& characters);
    // The same by the account's id (its logins', as game connections name it).
    void SetCharactersOf(const uint8_t accountId[16],
                         const std::vector<GcServerCharacter>& characters);
    // The characters the account of this id lists; false for no account of it.
    bool CharactersOf(const uint8_t accountId[16], std::vector<GcServerCharacter>* out) const;
    // The id of the account logged in on an authentication connection; false for none.
    bool AccountOf(const CGcChannelConn& conn, uint8_t accountId[16]) const;
    bool Has(const std::u16string& email) const;
    // Whether the password is the account's now.
    bool PasswordIs(const std::u16string& email, const std::u16string& password) const;
    uint32_t Count() const;
    // Reads the accounts' preference records from the folder and writes them there from now on;
    // false when a file is there that does not read back (it is set aside, the book starts
    // empty).
    bool SetFolder(const std::string& folder);
    // The preference record the account stored last; empty for none.
    std::vector<uint8_t> DataOf(const std::u16string& email) const;

    // The store's view of the account logged in on a connection; false for none.
    bool StoreAccountOf(const CGcChannelConn& conn, RealmStoreAccount* out) const;
    // Links a billing account to the connection's account; false without a login.
    bool LinkBilling(const CGcChannelConn& conn);
    // ORs the masks into the connection's account's access masks and adds the counts of the
    // owned products {key, count}; *after gets the account's login as it now stands (for the
    // account update the client is sent). False without a login.
    bool Grant(const CGcChannelConn& conn, uint64_t maskA, uint64_t maskB,
               const std::vector<std::pair<uint32_t, uint32_t>>& products, GcLoginScript* after);
    // The account's login as its next login lists it (its masks and owned products {count << 16 |
    // key}); false for no account of the address.
    bool LoginOf(const std::u16string& email, GcLoginScript* out) const;
    bool BillingOf(const std::u16string& email) const;
    // The billing accounts' logins (letters lowered) and the digests of their passwords: false
    // when the login is taken or empty. A store login links one by them.
    bool AddBillingLogin(const std::u16string& login, const std::u16string& password);
    bool BillingLoginIs(const std::u16string& login, const std::u16string& password) const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;   // shared with the server's handlers
};
