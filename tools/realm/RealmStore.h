// tools/realm/RealmStore.h: the store service of the realm's authentication server, kept in its
// account book (tools/realm/RealmAccountBook.h). Store open answers 0 for an account with a
// billing account linked and REALM_STORE_NO_BILLING without; the catalogue prices every shop
// product in the currency of the account's territory; a billing account's creation checks its
// fields and links one, a store login with a billing account's login and password links it;
// the cart is answered with its subtotal and the card types it may be paid with. A purchase
// decrypts its payment pair with the server's private key and accepts only the realm's pretend
// card number, which moves no money: what it bought is added to the account's access masks and
// owned products and the client is sent its account as it now stands. The pair is dropped as soon
// as it is judged; no card data is logged or kept. Phone payments are refused. Every request is
// checked as a server checks what a client sends. Handlers run on the connections' threads.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CGcAuthServer;
class CRealmAccountBook;

// The billing account the realm's own account may link by a store login: its login is the
// account's address, its password this one (the store's password field holds 15 characters).
inline constexpr const char16_t* REALM_STORE_PASSWORD = u"lantern-store";
// The card number the realm accepts (printed by `realm --account`); any security code of three
// or four digits goes with it.
inline constexpr const char16_t* REALM_STORE_CARD = u"9900112233445566";

// The results the store answers, as the client's error boxes name them.
constexpr uint32_t REALM_STORE_NO_BILLING = 176;    // the open of an account without billing
constexpr uint32_t REALM_STORE_UNAVAILABLE = 173;   // a refused request (also `--store-refuse`)
constexpr uint32_t REALM_STORE_SUB_CODE = 175;      // the reason is the value ahead of the result
constexpr uint32_t REALM_STORE_CARD_REFUSED = 1001;

class CRealmStore {
public:
    // Answers the store commands of auth from now on, for the accounts of book; before the server
    // starts.
    CRealmStore(CGcAuthServer& auth, CRealmAccountBook& book);
    ~CRealmStore();
    CRealmStore(const CRealmStore&) = delete;
    CRealmStore& operator=(const CRealmStore&) = delete;

    // The next request of a kind ("open", "catalog", "billing", "login", "cart", "purchase") is
    // refused (REALM_STORE_UNAVAILABLE), or left unanswered; the ones after it are served again.
    // False for an unknown kind.
    bool RefuseNext(const std::string& kind);
    bool SilenceNext(const std::string& kind);

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;   // shared with the server's handlers
};

// The currency the store prices in for an account's territory (below 4).
uint32_t RealmStoreCurrency(uint32_t territory);
