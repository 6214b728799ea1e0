// The realm's store service. The products are the shop's (the client's store names them by these
// ids); what each grants follows the client's purchase rules: a chapter sets its access bits, a
// pack its owned product key, a few set bits of the second access mask.
#include "tools/realm/RealmStore.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "base/rtl/Log.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcServerPair.h"
#include "tools/realm/RealmAccountBook.h"

namespace {

constexpr uint32_t CURRENCIES = 4;
constexpr uint32_t FIRST_FIELD = 8;   // after {id, transaction}
constexpr uint32_t STORE_VALUES = 5;
constexpr uint32_t STORE_LOGIN_CHARS = 64, STORE_PASSWORD_CHARS = 16;
constexpr uint32_t CART_MAX = 128;         // the cart and purchase arrays' room
constexpr uint32_t PURCHASE_LINES = 100;   // lines of a purchase the client sends at most
constexpr uint32_t QUANTITY_MAX = 127;     // a cart holds no more in all
constexpr uint32_t OPTIONS_MAX = 16;
constexpr uint32_t NO_STORED_CARD = 0xFFFFFFFFu;
constexpr uint32_t ADULT_YEARS = 13;
constexpr uint32_t FIRST_ORDER = 40001;

// The card types the cart may be paid with (the client names type t by its text 34853 + t).
constexpr uint32_t s_cardTypes[] = {1, 2, 4};

enum RealmPriceTier : uint32_t { TIER_CHAPTER, TIER_EXTRA, TIERS };
constexpr float s_prices[TIERS][CURRENCIES] = {
    {39.99f, 39.99f, 34.99f, 29.99f},
    {9.99f, 9.99f, 8.99f, 5.99f},
};

// A shop product and what buying it grants; sold: false for those the store lists and never
// sells (no purchase rule of the client's takes them).
struct RealmProduct {
    uint32_t id;
    RealmPriceTier tier;
    bool sold;
    uint32_t maskA, maskBLow, maskBHigh;
    uint32_t key;   // owned product key, 0: none
};

constexpr RealmProduct Chapter(uint32_t id, uint32_t maskA, uint32_t maskBLow = 0) {
    return {id, TIER_CHAPTER, true, maskA, maskBLow, 0, 0};
}
constexpr RealmProduct Pack(uint32_t id, uint32_t key, uint32_t maskBLow = 0,
                            uint32_t maskBHigh = 0) {
    return {id, TIER_EXTRA, true, 0, maskBLow, maskBHigh, key};
}
constexpr RealmProduct Listed(uint32_t id) {
    return {id, TIER_EXTRA, false, 0, 0, 0, 0};
}

constexpr uint32_t BONUS = 0x80;         // the lowest of the bonus bits 0x3f80
constexpr uint32_t SHOWCASE = 0x20000;   // the showcase bit of the second mask

const RealmProduct s_products[] = {
    Chapter(1, 1),
    Chapter(2, 2),
    Pack(3, 1),
    Listed(4),
    Listed(5),
    Listed(6),
    Listed(7),
    Listed(8),
    Listed(9),
    Listed(10),
    Pack(11, 15),
    Pack(12, 17),
    Chapter(13, 4),
    Pack(14, 18),
    Chapter(15, 1),
    Chapter(16, 2),
    Chapter(17, 4),
    Chapter(18, 1, BONUS),
    Pack(19, 0, BONUS),
    Chapter(20, 1, BONUS),
    Pack(21, 0, SHOWCASE),
    Listed(22),
    Pack(23, 0, 0x10000),
    Pack(24, 28),
    Pack(25, 29),
    Pack(26, 30),
    Pack(27, 31),
    Pack(28, 32),
    Pack(29, 88),
    Pack(30, 33),
    Chapter(32, 1, SHOWCASE),
    Pack(33, 0, 0, 2),
    Pack(35, 87),
    Pack(36, 89),
    Pack(37, 90),
    Pack(38, 91),
    Pack(39, 92),
    Chapter(40, 7),
    Pack(41, 93),
    Chapter(42, 1, SHOWCASE),
    Chapter(43, 2, SHOWCASE),
    Chapter(44, 4, SHOWCASE),
    Chapter(45, 7, SHOWCASE),
    Pack(46, 98),
    Pack(47, 99),
    Pack(48, 101),
    Pack(49, 103),
    Pack(50, 102),
    Pack(51, 104),
    Pack(52, 105),
    Pack(53, 106),
    Pack(54, 107),
    Pack(55, 108),
    Pack(56, 109),
    Pack(57, 110),
    Listed(58),
    Pack(59, 112),
    Listed(60),
    Pack(61, 114),
    Pack(62, 115),
    Listed(63),
    Pack(64, 117),
    Pack(65, 118),
    Pack(66, 119),
    Pack(67, 120),
    Pack(68, 121),
    Pack(69, 122),
    Pack(70, 123),
    Pack(71, 124),
    Pack(72, 125),
    Pack(73, 126),
    Pack(74, 130),
    Pack(75, 129),
    Pack(76, 131),
    Pack(77, 132),
};

const RealmProduct* FindProduct(uint32_t id) {
    for (const RealmProduct& product : s_products)
        if (product.id == id)
            return &product;
    return nullptr;
}

// The fields of a client's record in their order, each checked as it is read: a text must end
// inside its slot, a counted array fit its room, and the record must hold all that was read.
class CStoreFields {
public:
    explicit CStoreFields(const GcClientMessage& msg) : m_msg(msg) {}
    uint32_t Word() {
        const uint32_t value = GcRecordWord(m_msg, m_at);
        m_at += 4;
        return value;
    }
    std::u16string Text(uint32_t chars) {
        std::u16string text = GcRecordText(m_msg, m_at, chars);
        m_at += chars * 2;
        if (text.size() >= chars)
            m_bad = true;
        return text;
    }
    std::vector<uint8_t> Bytes(uint32_t bytes) {
        std::vector<uint8_t> out = GcRecordBytes(m_msg, m_at, bytes);
        m_at += bytes;
        return out;
    }
    std::vector<uint32_t> Words(uint32_t room) {
        const uint32_t count = Word();
        std::vector<uint32_t> out;
        if (count > room)
            m_bad = true;
        for (uint32_t i = 0; i < count && i < room; ++i)
            out.push_back(GcRecordWord(m_msg, m_at + 4 * i));
        m_at += 4 * room;
        return out;
    }
    bool Whole() const { return !m_bad && m_at <= m_msg.record.size(); }

private:
    const GcClientMessage& m_msg;
    uint32_t m_at = FIRST_FIELD;
    bool m_bad = false;
};

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Whether a birth date is a real day at least ADULT_YEARS years back.
bool OldEnough(uint32_t year, uint32_t month, uint32_t day) {
    if (month < 1 || month > 12 || day < 1 || year < 1900 || year > 9999)
        return false;
    std::tm date = {};
    date.tm_year = int(year) - 1900;
    date.tm_mon = int(month) - 1;
    date.tm_mday = int(day);
    date.tm_hour = 12;
    std::tm normal = date;
    if (timegm(&normal) == -1 || normal.tm_mday != date.tm_mday || normal.tm_mon != date.tm_mon)
        return false;
    const std::time_t now = std::time(nullptr);
    std::tm today = {};
    gmtime_r(&now, &today);
    const uint32_t born = year * 10000 + month * 100 + day;
    const uint32_t adult = uint32_t(today.tm_year + 1900 - int(ADULT_YEARS)) * 10000 +
                           uint32_t(today.tm_mon + 1) * 100 + uint32_t(today.tm_mday);
    return born <= adult;
}

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The kinds of request a refusal or a silence can be asked for, by command.
struct RealmStoreKind {
    const char* name;
    uint32_t command;
};
constexpr RealmStoreKind s_kinds[] = {
    {"open", GC_AUTH_CMD_STORE_OPEN},           {"catalog", GC_AUTH_CMD_STORE_CATALOG},
    {"catalog", GC_AUTH_CMD_STORE_CATALOG_ALT}, {"billing", GC_AUTH_CMD_STORE_BILLING},
    {"login", GC_AUTH_CMD_STORE_LOGIN},         {"cart", GC_AUTH_CMD_STORE_CART},
    {"purchase", GC_AUTH_CMD_STORE_PURCHASE},
};

std::string KindOf(uint32_t command) {
    for (const RealmStoreKind& kind : s_kinds)
        if (kind.command == command)
            return kind.name;
    return {};
}

bool IsKind(const std::string& name) {
    return std::any_of(std::begin(s_kinds), std::end(s_kinds),
                       [&](const RealmStoreKind& kind) { return name == kind.name; });
}

}   // namespace

uint32_t RealmStoreCurrency(uint32_t territory) {
    // The European territory pays in both of its currencies, shown side by side; every other
    // one in the first single currency.
    constexpr uint32_t EUROPE = 2, BOTH = 0, SINGLE = 1;
    return territory == EUROPE ? BOTH : SINGLE;
}

struct CRealmStore::Impl {
    CRealmAccountBook& book;
    std::mutex lock;
    std::set<std::string> refuseNext, silentNext;   // kinds
    uint32_t nextOrder = FIRST_ORDER;

    explicit Impl(CRealmAccountBook& accounts) : book(accounts) {}

    static void Refuse(CGcChannelConn& conn, uint32_t transId, uint32_t error, const char* reason) {
        LogMsg(2, "RealmStore: %s", reason);
        CGcAuthServer::Complete(conn, transId, error);
    }

    // Whether the request is served: false when a refusal or a silence was asked for it (used up).
    bool Serve(CGcChannelConn& conn, const GcClientMessage& msg) {
        const std::string kind = KindOf(msg.id);
        std::lock_guard<std::mutex> hold(lock);
        if (refuseNext.erase(kind)) {
            Refuse(conn, CGcAuthServer::TransId(msg), REALM_STORE_UNAVAILABLE, "a request refused");
            return false;
        }
        return silentNext.erase(kind) == 0;
    }

    // The account of the request, or a refusal.
    bool Account(CGcChannelConn& conn, const GcClientMessage& msg, RealmStoreAccount* out) {
        if (book.StoreAccountOf(conn, out))
            return true;
        Refuse(conn, CGcAuthServer::TransId(msg), REALM_ACCOUNT_REFUSED,
               "a request without a login");
        return false;
    }

    // {id, transaction, value}
    void OnOpen(CGcChannelConn& conn, const GcClientMessage& msg) {
        RealmStoreAccount account;
        if (!Account(conn, msg, &account))
            return;
        CGcAuthServer::Complete(conn, CGcAuthServer::TransId(msg),
                                account.billing ? 0 : REALM_STORE_NO_BILLING);
    }

    // {id, transaction}: an entry per product {product id, prices per currency, two phone price
    // blocks (none), name}, then the catalogue's {discount, currency}.
    void OnCatalog(CGcChannelConn& conn, const GcClientMessage& msg) {
        RealmStoreAccount account;
        if (!Account(conn, msg, &account))
            return;
        const uint32_t transId = CGcAuthServer::TransId(msg);
        const float none[CURRENCIES] = {};
        for (const RealmProduct& product : s_products) {
            const std::u16string name = u"product " + std::u16string(1, u'0' + product.id / 10) +
                                        char16_t(u'0' + product.id % 10);
            CGcRecord(GC_AUTH_MSG_CATALOG_ENTRY_DEF)
                .U32(transId)
                .U32(product.id)
                .Bytes(s_prices[product.tier], sizeof s_prices[product.tier])
                .Bytes(none, sizeof none)
                .Bytes(none, sizeof none)
                .Text(name, 16)
                .SendOn(conn);
        }
        constexpr uint32_t NO_DISCOUNT = 0;
        CGcRecord(GC_AUTH_MSG_CATALOG_DEF)
            .U32(transId)
            .U32(NO_DISCOUNT)
            .U32(RealmStoreCurrency(account.territory))
            .SendOn(conn);
    }

    // {id, transaction, five values (birth year, month, day, two options), sixteen texts}.
    void OnBilling(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        RealmStoreAccount account;
        if (!Account(conn, msg, &account))
            return;
        CStoreFields fields(msg);
        uint32_t values[STORE_VALUES];
        for (uint32_t& value : values)
            value = fields.Word();
        constexpr uint32_t slots[] = {STORE_LOGIN_CHARS,
                                      STORE_PASSWORD_CHARS,
                                      256,
                                      32,
                                      28,
                                      28,
                                      32,
                                      32,
                                      28,
                                      4,
                                      32,
                                      4,
                                      28,
                                      12,
                                      20,
                                      64};
        std::vector<std::u16string> texts;
        for (uint32_t chars : slots)
            texts.push_back(fields.Text(chars));
        // The ones a billing account cannot go without: its login and password, the holder's
        // names, the first address line, the city, the country and the postal code.
        constexpr uint32_t needed[] = {0, 1, 4, 5, 6, 8, 11, 13};
        const bool filled = std::all_of(std::begin(needed), std::end(needed),
                                        [&](uint32_t i) { return !texts[i].empty(); });
        if (!fields.Whole() || !filled)
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID,
                          "a billing account short of fields");
        if (!OldEnough(values[0], values[1], values[2]))
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "a billing account too young");
        if (!book.AddBillingLogin(texts[0], texts[1]))
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "a billing login taken");
        book.LinkBilling(conn);
        LinkDone(conn, transId);
    }

    // {id, transaction, login[64], password[16]}: a billing account's login links it.
    void OnLogin(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        RealmStoreAccount account;
        if (!Account(conn, msg, &account))
            return;
        CStoreFields fields(msg);
        const std::u16string login = fields.Text(STORE_LOGIN_CHARS);
        std::u16string password = fields.Text(STORE_PASSWORD_CHARS);
        const bool known = fields.Whole() && book.BillingLoginIs(login, password);
        std::fill(password.begin(), password.end(), u'\0');
        if (!known)
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED,
                          "a store login of no billing account");
        book.LinkBilling(conn);
        LinkDone(conn, transId);
    }

    static void LinkDone(CGcChannelConn& conn, uint32_t transId) {
        CGcRecord(GC_AUTH_MSG_STORE_VALUE_DEF).U32(transId).U32(0).SendOn(conn);
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // The subtotal of lines {product id, quantity} in the account's currency; false when a line
    // names no product on sale or the quantities break the cart's limits.
    static bool Subtotal(const std::vector<uint32_t>& ids, const std::vector<uint32_t>& quantities,
                         uint32_t currency, float* total) {
        if (ids.size() != quantities.size() || ids.empty())
            return false;
        uint32_t count = 0;
        *total = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            const RealmProduct* product = FindProduct(ids[i]);
            if (!product || !product->sold || quantities[i] == 0 || quantities[i] > QUANTITY_MAX)
                return false;
            count += quantities[i];
            *total += s_prices[product->tier][currency] * float(quantities[i]);
        }
        return count <= QUANTITY_MAX;
    }

    // The figures {a, order, currency, subtotal, second, third, fourth, total}.
    static void SendFigures(CGcChannelConn& conn, uint32_t transId, uint32_t order,
                            uint32_t currency, float subtotal) {
        CGcRecord(GC_AUTH_MSG_STORE_FIGURES_DEF)
            .U32(transId)
            .U32(0)
            .U32(order)
            .U32(currency)
            .U32(FloatBits(subtotal))
            .U32(FloatBits(0))
            .U32(FloatBits(0))
            .U32(FloatBits(0))
            .U32(FloatBits(subtotal))
            .SendOn(conn);
    }

    // {id, transaction, product ids, quantities}: the card options {stored values, card types},
    // then the figures.
    void OnCart(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        RealmStoreAccount account;
        if (!Account(conn, msg, &account))
            return;
        CStoreFields fields(msg);
        const std::vector<uint32_t> ids = fields.Words(CART_MAX);
        const std::vector<uint32_t> quantities = fields.Words(CART_MAX);
        const uint32_t currency = RealmStoreCurrency(account.territory);
        float subtotal = 0;
        if (!fields.Whole() || !Subtotal(ids, quantities, currency, &subtotal))
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID, "a cart of no products on sale");
        uint32_t stored[OPTIONS_MAX], types[OPTIONS_MAX];
        const auto options = uint32_t(std::size(s_cardTypes));
        for (uint32_t i = 0; i < options; ++i) {
            stored[i] = NO_STORED_CARD;
            types[i] = s_cardTypes[i];
        }
        CGcRecord(GC_AUTH_MSG_CART_DEF)
            .U32(transId)
            .Counted(options, stored, options * 4, OPTIONS_MAX * 4)
            .Counted(options, types, options * 4, OPTIONS_MAX * 4)
            .SendOn(conn);
        SendFigures(conn, transId, 0, currency, subtotal);
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // Whether the pair names the realm's card with a security code; the pair is wiped.
    static bool PretendCard(std::vector<uint8_t>& block) {
        std::string plain;
        const bool read =
            block.size() == VRQ_BLOCK_BYTES && GcServerDecryptPair(block.data(), &plain);
        std::fill(block.begin(), block.end(), 0);
        const size_t colon = plain.find(':');
        bool ok = false;
        if (read && colon != std::string::npos) {
            const std::string code = plain.substr(colon + 1);
            const std::u16string_view card = REALM_STORE_CARD;
            ok = colon == card.size() && std::equal(card.begin(), card.end(), plain.begin()) &&
                 AllDigits(code) && code.size() >= 3 && code.size() <= 4;
        }
        std::fill(plain.begin(), plain.end(), '\0');
        return ok;
    }

    // {id, transaction, five values, the pair[256], its tail[32], name[64], address[64],
    // city[28], state[4], country[4], postal code[12], expiry[8], state name[32], country
    // name[28], three extra fields[64, 64, 10], product ids, quantities}.
    void OnPurchase(CGcChannelConn& conn, const GcClientMessage& msg) {
        const uint32_t transId = CGcAuthServer::TransId(msg);
        RealmStoreAccount account;
        if (!Account(conn, msg, &account))
            return;
        if (!account.billing)
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "a purchase without billing");
        CStoreFields fields(msg);
        for (uint32_t i = 0; i < STORE_VALUES; ++i)
            (void)fields.Word();
        std::vector<uint8_t> pair = fields.Bytes(VRQ_BLOCK_BYTES);
        constexpr uint32_t slots[] = {32, 64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64, 10};
        constexpr uint32_t HOLDER = 1;   // after the tail
        std::u16string holder;
        for (uint32_t i = 0; i < std::size(slots); ++i) {
            const std::u16string text = fields.Text(slots[i]);
            if (i == HOLDER)
                holder = text;
        }
        const std::vector<uint32_t> ids = fields.Words(CART_MAX);
        const std::vector<uint32_t> quantities = fields.Words(CART_MAX);
        const uint32_t currency = RealmStoreCurrency(account.territory);
        float subtotal = 0;
        const bool card = PretendCard(pair);
        if (!fields.Whole() || ids.size() > PURCHASE_LINES ||
            !Subtotal(ids, quantities, currency, &subtotal))
            return Refuse(conn, transId, REALM_ACCOUNT_INVALID,
                          "a purchase of no products on sale");
        if (!card || holder.empty()) {
            LogMsg(2, "RealmStore: a card refused");
            CGcRecord(GC_AUTH_MSG_STORE_VALUE_DEF)
                .U32(transId)
                .U32(REALM_STORE_CARD_REFUSED)
                .SendOn(conn);
            CGcAuthServer::Complete(conn, transId, REALM_STORE_SUB_CODE);
            return;
        }
        uint64_t maskA = 0, maskB = 0;
        std::vector<std::pair<uint32_t, uint32_t>> owned;
        for (size_t i = 0; i < ids.size(); ++i) {
            const RealmProduct* product = FindProduct(ids[i]);
            maskA |= product->maskA;
            maskB |= uint64_t(product->maskBHigh) << 32 | product->maskBLow;
            if (product->key)
                owned.emplace_back(product->key, quantities[i]);
        }
        GcLoginScript after;
        if (!book.Grant(conn, maskA, maskB, owned, &after))
            return Refuse(conn, transId, REALM_ACCOUNT_REFUSED, "a purchase without a login");
        uint32_t order;
        {
            std::lock_guard<std::mutex> hold(lock);
            order = nextOrder++;
        }
        constexpr uint32_t PRODUCTS_ROOM = 200;
        const auto productBytes =
            uint32_t(std::min<size_t>(after.products.size() * 4, PRODUCTS_ROOM));
        CGcRecord(GC_AUTH_MSG_ACCOUNT_UPDATE_DEF)
            .U32(0)
            .Bytes(&after.maskA, 8)
            .Bytes(&after.maskB, 8)
            .Counted(productBytes, after.products.data(), productBytes, PRODUCTS_ROOM)
            .SendOn(conn);
        SendFigures(conn, transId, order, currency, subtotal);
        CGcAuthServer::Complete(conn, transId, 0);
    }

    // Phone payments: the store never offers them.
    void OnPhone(CGcChannelConn& conn, const GcClientMessage& msg) {
        Refuse(conn, CGcAuthServer::TransId(msg), REALM_STORE_UNAVAILABLE,
               "a phone payment, which the store does not take");
    }

    void OnClose(CGcChannelConn& conn, const GcClientMessage& msg) {
        CGcAuthServer::Complete(conn, CGcAuthServer::TransId(msg), 0);
    }
};

CRealmStore::CRealmStore(CGcAuthServer& auth, CRealmAccountBook& book)
    : m_impl(std::make_shared<Impl>(book)) {
    const std::shared_ptr<Impl> impl = m_impl;
    using FMember = void (Impl::*)(CGcChannelConn&, const GcClientMessage&);
    const std::pair<uint32_t, FMember> handlers[] = {
        {GC_AUTH_CMD_STORE_OPEN, &Impl::OnOpen},
        {GC_AUTH_CMD_STORE_CATALOG, &Impl::OnCatalog},
        {GC_AUTH_CMD_STORE_CATALOG_ALT, &Impl::OnCatalog},
        {GC_AUTH_CMD_STORE_BILLING, &Impl::OnBilling},
        {GC_AUTH_CMD_STORE_LOGIN, &Impl::OnLogin},
        {GC_AUTH_CMD_STORE_CART, &Impl::OnCart},
        {GC_AUTH_CMD_STORE_PURCHASE, &Impl::OnPurchase},
        {GC_AUTH_CMD_STORE_PHONE_PURCHASE, &Impl::OnPhone},
        {GC_AUTH_CMD_STORE_QUOTE, &Impl::OnPhone},
        {GC_AUTH_CMD_STORE_CLOSE, &Impl::OnClose},
    };
    for (const auto& [id, member] : handlers) {
        auth.SetSilent(id);
        auth.OnMessage(id,
                       [impl, member = member](CGcChannelConn& conn, const GcClientMessage& msg) {
                           if (impl->Serve(conn, msg))
                               (impl.get()->*member)(conn, msg);
                       });
    }
}

CRealmStore::~CRealmStore() = default;

bool CRealmStore::RefuseNext(const std::string& kind) {
    if (!IsKind(kind))
        return false;
    std::lock_guard<std::mutex> hold(m_impl->lock);
    m_impl->refuseNext.insert(kind);
    return true;
}

bool CRealmStore::SilenceNext(const std::string& kind) {
    if (!IsKind(kind))
        return false;
    std::lock_guard<std::mutex> hold(m_impl->lock);
    m_impl->silentNext.insert(kind);
    return true;
}
