// The cart keeps its entries in insertion order until a removal moves the last entry into the
// gap. Every change goes out as a store broadcast after the entries have changed:
// 1. Add: STORE_MSG_CART_COUNT for an index already present, else STORE_MSG_CART_ADDED.
// 2. SetQuantity: STORE_MSG_CART_COUNT, the quantity clamped to what the account may buy.
// 3. Remove: STORE_MSG_CART_REMOVED, then each re-check item that may no longer be bought goes the
//    same way (removals cascade).
// 4. Clear: STORE_MSG_CART_REMOVED per entry, then with STORE_INDEX_ALL.
// 5. Relocalize: STORE_MSG_CART_REPLACED per moved entry, then STORE_MSG_CART_RELOCALIZED.
// The catalogue's figures come from the server: a reply outside the tables' limits is refused.
#include "qv/ui/store/StoreShopCart.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"

namespace {

// Phone payment is not offered for any store item: the phone page and the phone lists stay empty.
constexpr bool STORE_PHONE_PAYMENT = false;

// One purchase rule, found by its index and read by GetMaxQuantity. The group flags are tested
// first, then the owned bits, and the key last in KeyedQuantity; an item may be answered before
// the later fields are reached.
struct CStoreRule {
    uint32_t groupFlags;   // values 1, 2, 4: refused while the cart holds group 2, 4, 8
    uint32_t reserved;
    // Bits tested against the account's maskBLow: an overlap refuses the item. The values 0x20000
    // and 0x3f80 also select extra conditions in GetMaxQuantity.
    uint32_t ownedLow;
    // The same refusal for maskBHigh; bit 2 also makes the item need a base.
    uint32_t ownedHigh;
    // 0 means no key, and KeyedQuantity then falls through to the plain count of what is left.
    uint32_t key;   // owned product key
    uint32_t index;
};

// Puts the index first for reading the table. Rule(31, 1, 0x3f80) becomes flags 1, ownedLow
// 0x3f80, no key and index 31.
constexpr CStoreRule Rule(uint32_t index, uint32_t flags, uint32_t ownedLow = 0,
                          uint32_t ownedHigh = 0, uint32_t key = 0) {
    return {flags, 0, ownedLow, ownedHigh, key, index};
}

// An index without a row, such as 20 to 26, 30 or 84 to 86, gets a maximum of 0 from
// GetMaxQuantity.
const CStoreRule s_storeProductRules[] = {
    Rule(0, 1),
    Rule(1, 1),
    Rule(2, 1),
    Rule(3, 1),
    Rule(4, 1),
    Rule(5, 1),
    Rule(6, 1),
    Rule(7, 2),
    Rule(8, 2),
    Rule(9, 2),
    Rule(10, 2),
    Rule(11, 2),
    Rule(12, 2),
    Rule(13, 2),
    Rule(14, 4),
    Rule(15, 4),
    Rule(16, 0, 0x10000),
    Rule(17, 0, 0x20000),
    Rule(18, 1, 0x20000),
    Rule(19, 0, 0, 0, 1),
    Rule(27, 0, 0, 0, 15),
    Rule(28, 0, 0, 0, 17),
    Rule(29, 0, 0, 0, 18),
    Rule(31, 1, 0x3f80),
    Rule(32, 1, 0x3f80),
    Rule(33, 1, 0x3f80),
    Rule(34, 1, 0x3f80),
    Rule(35, 1, 0x3f80),
    Rule(36, 1, 0x3f80),
    Rule(37, 0, 0x3f80),
    Rule(38, 0, 0x3f80),
    Rule(39, 0, 0x3f80),
    Rule(40, 0, 0x3f80),
    Rule(41, 0, 0x3f80),
    Rule(42, 0, 0x3f80),
    Rule(43, 1, 0x3f80),
    Rule(44, 1, 0x3f80),
    Rule(45, 1, 0x3f80),
    Rule(46, 1, 0x3f80),
    Rule(47, 1, 0x3f80),
    Rule(48, 1, 0x3f80),
    Rule(49, 0, 0, 0, 28),
    Rule(50, 0, 0, 0, 29),
    Rule(51, 0, 0, 0, 30),
    Rule(52, 0, 0, 0, 31),
    Rule(53, 0, 0, 0, 32),
    Rule(54, 0, 0, 0, 88),
    Rule(55, 0, 0, 0, 33),
    Rule(56, 0, 0, 2),
    Rule(57, 0, 0, 0, 87),
    Rule(58, 0, 0, 0, 91),
    Rule(59, 0, 0, 0, 92),
    Rule(60, 0, 0, 0, 89),
    Rule(61, 0, 0, 0, 90),
    Rule(62, 0, 0, 0, 93),
    Rule(63, 7),
    Rule(64, 1, 0x20000),
    Rule(65, 2, 0x20000),
    Rule(66, 4, 0x20000),
    Rule(67, 7, 0x20000),
    Rule(68, 0, 0, 0, 98),
    Rule(69, 0, 0, 0, 99),
    Rule(70, 0, 0, 0, 101),
    Rule(71, 0, 0, 0, 102),
    Rule(72, 0, 0, 0, 103),
    Rule(73, 0, 0, 0, 104),
    Rule(74, 0, 0, 0, 105),
    Rule(75, 0, 0, 0, 106),
    Rule(76, 0, 0, 0, 107),
    Rule(77, 0, 0, 0, 108),
    Rule(78, 0, 0, 0, 109),
    Rule(79, 0, 0, 0, 110),
    Rule(80, 0, 0, 0, 112),
    Rule(81, 0, 0, 0, 114),
    Rule(82, 0, 0, 0, 115),
    Rule(83, 0, 0, 0, 117),
    Rule(87, 0, 0, 0, 118),
    Rule(88, 0, 0, 0, 119),
    Rule(89, 0, 0, 0, 120),
    Rule(90, 0, 0, 0, 121),
    Rule(91, 0, 0, 0, 122),
    Rule(92, 0, 0, 0, 123),
    Rule(93, 0, 0, 0, 124),
    Rule(94, 0, 0, 0, 125),
    Rule(95, 0, 0, 0, 126),
    Rule(96, 0, 0, 0, 129),
    Rule(97, 0, 0, 0, 130),
    Rule(98, 0, 0, 0, 131),
    Rule(99, 0, 0, 0, 132),
};
static_assert(std::size(s_storeProductRules) == 89);

// The order is a ranking: FirstFeaturedInCart returns the earliest match here, so 14 wins over 7
// and 7 over 31, whatever order they were added in.
const uint32_t s_storeFeaturedOrder[] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};
const uint32_t s_storeRecheckOrder[] = {87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76,
                                        77, 78, 79, 73, 71, 72, 70, 68, 69, 61, 58, 59, 60,
                                        62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};
static_assert(std::size(s_storeFeaturedOrder) == 13 && std::size(s_storeRecheckOrder) == 37);

// Names the cart items that count as holding a group. The bit is the rule flag shifted left by
// one, so flag 2 of item 7 is checked against group 4.
struct CStoreGroup {
    uint32_t bit;
    uint32_t members[10];   // unused slots 0 (index 0 belongs to no group)
};
// An item may stand in several groups: 63 counts for 2, 4 and 8, and 67 for all four.
const CStoreGroup s_storeGroups[] = {
    {2, {31, 32, 33, 34, 35, 36, 63, 18, 64, 67}},
    {4, {7, 8, 9, 10, 11, 12, 63, 65, 67}},
    {8, {14, 63, 66, 67}},
    {16, {17, 18, 64, 65, 66, 67}},
};
constexpr uint32_t STORE_GROUP_ALL = 2 | 4 | 8 | 16;

// A single item and its twin, sold together as a bundle: {single key, index} x 2 -> bundle.
struct CStorePair {
    uint32_t singleKey[2];
    uint32_t singleIndex[2];
    uint32_t bundleKey;
    uint32_t bundleIndex;
};
const CStorePair s_storePairs[] = {
    {{98, 99}, {68, 69}, 101, 70},   {{102, 103}, {71, 72}, 104, 73},
    {{105, 106}, {74, 75}, 107, 76}, {{108, 109}, {77, 78}, 110, 79},
    {{121, 122}, {90, 91}, 123, 92}, {{124, 125}, {93, 94}, 126, 95},
    {{129, 130}, {96, 97}, 131, 98},
};
constexpr uint32_t STORE_KEY_COMPLETE = 132;   // owning it refuses the bundles 101, 110, 131
constexpr uint32_t STORE_INDEX_COMPLETE = 99;
constexpr uint32_t STORE_INDEX_UPGRADE = 54;   // stands in for a base item of any group

// Null is a normal answer for an index that has no rule, and callers must test for it.
const CStoreRule* StoreFindRule(uint32_t index) {
    for (const CStoreRule& rule : s_storeProductRules)
        if (rule.index == index)
            return &rule;
    return nullptr;
}

// The half-price group: the items of the featured order.
bool StoreIsHalfPriceGroup(uint32_t index) {
    return std::ranges::find(s_storeFeaturedOrder, index) != std::end(s_storeFeaturedOrder);
}

// The kind field packs two values: its low byte is the category and the next byte the largest
// quantity. A kind of 0x0503 means category 3 and at most 5.
uint32_t StoreMaxByte(const ConstStoreData* row) {
    return (row->kind >> 8) & 0xFF;
}

// What is left of max after used; never below 0.
uint32_t StoreLeft(uint32_t max, uint32_t used) {
    return max > used ? max - used : 0;
}

}   // namespace

// Several indexes can share one product id: 31 to 36 all give 18. TakeProductList uses this to
// spread one price over its rows, and Relocalize to find an item's counterpart in another region.
// The ranges do not overlap, so their order is free; an index above 99 gives 31.
uint32_t StoreProductIdFromIndex(uint32_t index) {
    if (index <= 5)
        return 1;
    if (index >= 19 && index <= 28)
        return index - 16;
    if (index >= 31 && index <= 36)
        return 18;
    if (index >= 37 && index <= 42)
        return 19;
    if (index >= 43 && index <= 48)
        return 20;
    if (index >= 49 && index <= 55)
        return index - 25;
    if (index >= 64 && index <= 70)
        return index - 22;
    if (index >= 73 && index <= 79)
        return index - 22;
    if (index >= 87 && index <= 95)
        return index - 22;
    if (index >= 7 && index <= 12)
        return 2;
    switch (index) {
        case 6:
            return 15;
        case 13:
            return 16;
        case 14:
            return 13;
        case 15:
            return 17;
        case 16:
            return 23;
        case 17:
            return 21;
        case 18:
            return 32;
        case 29:
            return 14;
        case 30:
            return 22;
        case 56:
            return 33;
        case 57:
            return 35;
        case 58:
            return 38;
        case 59:
            return 39;
        case 60:
            return 36;
        case 61:
            return 37;
        case 62:
            return 41;
        case 63:
            return 40;
        case 71:
            return 50;
        case 72:
            return 49;
        case 80:
            return 59;
        case 81:
            return 61;
        case 82:
            return 62;
        case 83:
            return 64;
        case 84:
            return 58;
        case 85:
            return 60;
        case 86:
            return 63;
        case 96:
            return 75;
        case 97:
            return 74;
        case 98:
            return 76;
        case 99:
            return 77;
        default:
            return 31;
    }
}

CStoreShopCart::CStoreShopCart() {
    m_entries.reserve(32);
}

// The limits are checked before anything is written, so a refused reply leaves the earlier prices
// and discount in place.
bool CStoreShopCart::TakeProductList(const GcCatalogResult& reply) {
    if (reply.currency >= NET_SHOP_CURS || reply.discount >= NET_SHOP_DISCOUNTS ||
        reply.itemCount > NET_SHOP_ITEMS)
        return false;
    m_currency = reply.currency;
    // The tables are cleared first, so a product absent from the new reply has a price of 0 and
    // not an old one.
    memset(m_prices, 0, sizeof m_prices);
    memset(m_phonePricesB, 0, sizeof m_phonePricesB);
    memset(m_phonePricesA, 0, sizeof m_phonePricesA);
    for (uint32_t i = 0; i < reply.itemCount; ++i) {
        // Every row is searched because one product may fill several: a reply value of 1 sets the
        // prices of indexes 0 to 5.
        for (uint32_t j = 0; j < CONST_STORE_ROWS; ++j) {
            if (StoreProductIdFromIndex(j) != reply.values[i])
                continue;
            for (uint32_t k = 0; k < NET_SHOP_CURS; ++k) {
                // The reply's blocks come in three runs of NET_SHOP_CURS: the shop prices, then
                // the B phone prices, then the A phone prices.
                m_prices[j][k] = reply.blocks[k][i];
                m_phonePricesB[j][k] = reply.blocks[NET_SHOP_CURS + k][i];
                m_phonePricesA[j][k] = reply.blocks[2 * NET_SHOP_CURS + k][i];
            }
        }
    }
    m_discountKind = reply.discount;
    return true;
}

// Remembers that a purchase had a third amount, which Clear reads to decide whether the discount
// kind stays. A stored figure of -4.99 becomes 4.99 and sets the mark; 0 does not.
void CStoreShopCart::NotePurchase(const GcPurchaseResult& reply) {
    // The received record keeps the third amount negated; the server sent it positive.
    if (-reply.figures[2] > 0.0f)
        m_purchased = 1;
}

// Searches in the table's order, not the cart's. With 31 and 7 in the cart it returns 7, and with
// 7 skipped it returns 31; STORE_INDEX_NONE as skip leaves nothing out.
uint32_t CStoreShopCart::FirstFeaturedInCart(uint32_t skip) const {
    for (uint32_t index : s_storeFeaturedOrder)
        if (index != skip && InCart(index))
            return index;
    return STORE_INDEX_NONE;
}

// Adds one unit without asking CanAdd, so the caller has to check permission beforehand.
void CStoreShopCart::Add(uint32_t index) {
    const uint32_t position = FindIndex(index);
    if (position != STORE_NOT_IN_CART) {
        Entry& entry = m_entries[position];
        ++entry.quantity;
        const StoreMsgCartCount count = {index, entry.quantity};
        StoreUi::Send<STORE_MSG_CART_COUNT>(count);
        return;
    }
    m_entries.push_back({ConstStoreGetData(index), 1});
    // The first half-price item becomes the featured one at once; a later one causes a new
    // ranking. Adding 14 to a cart with 31 moves the mark to 14, which works because the entry has
    // already been appended.
    if (StoreIsHalfPriceGroup(index))
        m_featured = m_featured == STORE_INDEX_NONE ? index : FirstFeaturedInCart(STORE_INDEX_NONE);
    StoreUi::Send<STORE_MSG_CART_ADDED>(index);
}

// The item must already be in the cart. A quantity of 0 does not remove the entry; it stays and
// makes CanCheckOut fail.
void CStoreShopCart::SetQuantity(uint32_t index, uint32_t quantity) {
    const uint32_t position = FindIndex(index);
    ASSERT_TEXT(position != STORE_NOT_IN_CART, "index != (unsigned)-1");
    Entry& entry = m_entries[position];
    // Asks for the maximum with countCart 0, since the new quantity replaces the entry's own and
    // must not be reduced by it.
    entry.quantity = std::min(quantity, GetMaxQuantity(index, 0));
    const StoreMsgCartCount count = {index, entry.quantity};
    StoreUi::Send<STORE_MSG_CART_COUNT>(count);
}

void CStoreShopCart::Remove(uint32_t index) {
    const uint32_t position = FindIndex(index);
    ASSERT_TEXT(position != STORE_NOT_IN_CART, "index != (unsigned)-1");
    // Also works when the entry is the last one: it is copied onto itself and then dropped.
    m_entries[position] = m_entries.back();
    m_entries.pop_back();
    // Must follow the pop, or the search could pick the item that is being removed.
    if (index == m_featured)
        m_featured = FirstFeaturedInCart(STORE_INDEX_NONE);
    StoreUi::Send<STORE_MSG_CART_REMOVED>(index);
    // Each nested Remove shortens the cart by one, so the cascade ends. Membership is tested anew
    // for each item because a nested call may already have taken it out.
    for (uint32_t recheck : s_storeRecheckOrder) {
        if (!InCart(recheck))
            continue;
        const uint32_t answer = CanAdd(recheck);
        // UNAVAILABLE does not remove an item, as an entry can get it merely by using up its own
        // allowance. Take an account with no mask bits and a cart of 7 and 49: 49 answers
        // UNAVAILABLE while 7 is there, but NEEDS_BASE_OR_UPGRADE once 7 is gone, and is then
        // removed.
        if (answer != STORE_ADD_OK && answer != STORE_ADD_UNAVAILABLE)
            Remove(recheck);
    }
}

void CStoreShopCart::Clear() {
    // The entries are still present during these broadcasts, and a receiver must not change the
    // cart while the loop runs over it. The closing broadcast with STORE_INDEX_ALL finds it empty.
    for (const Entry& entry : m_entries)
        StoreUi::Send<STORE_MSG_CART_REMOVED>(entry.row->index);
    m_entries.clear();
    StoreUi::Send<STORE_MSG_CART_REMOVED>(STORE_INDEX_ALL);
    if (m_featured != STORE_INDEX_NONE) {
        m_featured = STORE_INDEX_NONE;
        if (!m_purchased)
            m_discountKind = 2;   // only the first half-price item shows reduced from now on
    }
}

// Moves each entry to the row of the same product in the new region and keeps its quantity. An
// entry without a matching row stays as it is.
void CStoreShopCart::Relocalize(uint32_t region) {
    // The first entry's region stands for the whole cart; if it already matches, only the closing
    // broadcast goes out.
    if (!m_entries.empty() && m_entries.front().row->region == region) {
        StoreUi::Send<STORE_MSG_CART_RELOCALIZED>();
        return;
    }
    for (Entry& entry : m_entries) {
        const uint32_t oldIndex = entry.row->index;
        const uint32_t product = StoreProductIdFromIndex(oldIndex);
        const ConstStoreCategory* category = ConstStoreGetCategory(entry.row->kind & 0xFF);
        if (!category || !category->first)
            continue;
        // The last pointer is inclusive, so a category with one row has first equal to last.
        for (const ConstStoreData* const* row = category->first; row <= category->last; ++row) {
            // Region 0 fits every region. Since 31 to 36 share product 18, an entry at 31 may move
            // to whichever of them comes first in the category with a fitting region.
            if (StoreProductIdFromIndex((*row)->index) != product ||
                ((*row)->region != region && (*row)->region != 0))
                continue;
            entry.row = *row;
            // The featured mark holds an index and not an entry, so it has to follow the move.
            if (m_featured == oldIndex)
                m_featured = (*row)->index;
            const StoreMsgCartReplaced replaced = {oldIndex, (*row)->index};
            StoreUi::Send<STORE_MSG_CART_REPLACED>(replaced);
            break;
        }
    }
    StoreUi::Send<STORE_MSG_CART_RELOCALIZED>();
}

// The item is stored before the broadcast, so a receiver that asks for the phone prices gets those
// of the new item.
void CStoreShopCart::SetPhoneItem(uint32_t index) {
    m_phoneItem = index;
    StoreUi::Send<STORE_MSG_PHONE_CHECKOUT>(index);
}

uint32_t CStoreShopCart::CanPayByPhone(uint32_t index) const {
    (void)index;
    return STORE_PHONE_PAYMENT ? 1 : 0;
}

// A position is valid only until the next removal, which may put another entry there.
uint32_t CStoreShopCart::GetIndexAt(uint32_t position) const {
    ASSERT(position < m_entries.size());
    return m_entries[position].row->index;
}

// Returns a position in the entries, not a store index; STORE_NOT_IN_CART must be ruled out before
// it is used to reach an entry.
uint32_t CStoreShopCart::FindIndex(uint32_t index) const {
    for (uint32_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].row->index == index)
            return i;
    return STORE_NOT_IN_CART;
}

// 0 can mean either that the item is absent or that its entry has been set to 0; FindIndex tells
// the two apart.
uint32_t CStoreShopCart::GetQuantity(uint32_t index) const {
    const uint32_t position = FindIndex(index);
    return position == STORE_NOT_IN_CART ? 0 : m_entries[position].quantity;
}

uint32_t CStoreShopCart::GetTotalQuantity() const {
    uint32_t total = 0;
    for (const Entry& entry : m_entries)
        total += entry.quantity;
    return total;
}

// An empty cart fails, and so does a single entry with quantity 0, which SetQuantity can leave
// behind.
bool CStoreShopCart::CanCheckOut() const {
    return !m_entries.empty() &&
           std::ranges::none_of(m_entries, [](const Entry& entry) { return entry.quantity == 0; });
}

// Returns the requested bits that the cart holds, so the result serves as a yes or no as well.
// With 63 in the cart, asking for 2 | 4 gives 6; asking for 0 gives 0, so rules without group
// flags are not refused. Entries with quantity 0 do not count.
uint32_t CStoreShopCart::HasGroup(uint32_t bits) const {
    uint32_t found = 0;
    for (const CStoreGroup& group : s_storeGroups) {
        if (!(bits & group.bit))
            continue;
        for (uint32_t member : group.members)
            if (member && GetQuantity(member) > 0)
                found |= group.bit;
    }
    return found;
}

// An index beyond the table gives zero amounts in the account's currency. The former price is left
// at 0, so StorePriceText shows the amount alone.
StorePrice CStoreShopCart::PriceOf(const PriceTable& table, uint32_t index) const {
    StorePrice price = {{}, m_currency, 0.0f};
    if (index < CONST_STORE_ROWS)
        std::copy(std::begin(table[index]), std::end(table[index]), price.amounts);
    return price;
}

StorePrice CStoreShopCart::GetPrice(uint32_t index) const {
    return PriceOf(m_prices, index);
}

// Halves every currency, because the pair form reads two of them. The former price is not filled
// in here.
StorePrice CStoreShopCart::GetHalfPrice(uint32_t index) const {
    StorePrice price = PriceOf(m_prices, index);
    for (float& amount : price.amounts)
        amount *= 0.5f;
    return price;
}

StorePrice CStoreShopCart::GetPhonePriceA() const {
    return PriceOf(m_phonePricesA, m_phoneItem);
}

StorePrice CStoreShopCart::GetPhonePriceB() const {
    return PriceOf(m_phonePricesB, m_phoneItem);
}

float CStoreShopCart::GetOriginalPrice(float price) const {
    switch (m_currency) {
        case 0:
        case 1:
            if (price == 4.95f)
                return 9.95f;
            if (price == 4.99f || price == 7.49f)
                return 9.99f;
            return 0.0f;
        case 2:
            return price == 4.49f || price == 6.74f ? 8.99f : 0.0f;
        case 3:
            return price == 2.99f || price == 4.49f ? 5.99f : 0.0f;
        default:
            return 0.0f;
    }
}

// For the half-price group the answer depends on the other items in the cart; for the remaining
// items it depends on an offer flag alone. inCart tells whether the question concerns a cart entry
// or the offer in general.
uint32_t CStoreShopCart::IsOnSale(uint32_t index, uint32_t inCart) const {
    if (StoreIsHalfPriceGroup(index)) {
        if (m_offerFlags & 0x10)
            return 1;
        if (!(m_offerFlags & 4))
            return 0;
        if (!inCart)
            return 1;
        // With kind 2 the featured item is the reduced one, or any item of the group while none is
        // featured.
        if (m_discountKind == 2)
            return index == m_featured || m_featured == STORE_INDEX_NONE;
        if (index == m_featured)
            return 0;
        // With the other kinds the featured item keeps its full price and the next in rank is
        // reduced. With 7 and 31 in the cart, 7 is featured and 31 is on sale; with 7 alone,
        // another item of the group answers 1.
        const uint32_t first = FirstFeaturedInCart(m_featured);
        if (first != STORE_INDEX_NONE)
            return index == first;
        return m_featured != STORE_INDEX_NONE;
    }
    switch (index) {
        case 17:
        case 63:
            return (m_offerFlags & 0x10) != 0;
        case 19:
            return (m_offerFlags & 0x2000) != 0;
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
        case 87:
            return (m_offerFlags & 0x800) != 0;
        case 61:
            return (m_offerFlags & (8 | 0x2000)) != 0;
        case 70:
        case 79:
        case 98:
            return (m_offerFlags & 0x1000) != 0;
        default:
            return 0;
    }
}

// Checks in order: a full cart, then whether any quantity is left, and only then the reason for
// the refusal. Remove depends on these reasons, so a changed answer also changes what the cascade
// takes out.
uint32_t CStoreShopCart::CanAdd(uint32_t index) const {
    if (GetTotalQuantity() > STORE_CART_FULL)
        return STORE_ADD_CART_FULL;
    if (GetMaxQuantity(index, 1) > 0)
        return STORE_ADD_OK;
    const uint32_t a = m_account.maskA;
    const uint32_t bh = m_account.maskBHigh;
    // If the cart already holds a base of the group, a missing base cannot be the reason, so the
    // answer is UNAVAILABLE.
    auto baseOf = [&](uint32_t group) {
        return HasGroup(group) ? STORE_ADD_UNAVAILABLE : STORE_ADD_NEEDS_BASE;
    };
    uint32_t group = 0;
    switch (index) {
        case 17:
        case 56:
            return (a & 7) ? STORE_ADD_UNAVAILABLE : baseOf(2 | 4 | 8);
        case 57:
            return (a & 7) ? STORE_ADD_UNAVAILABLE : baseOf(STORE_GROUP_ALL);
        case 37:
        case 38:
        case 39:
        case 40:
        case 41:
        case 42:
            return (a & 1) ? STORE_ADD_UNAVAILABLE : STORE_ADD_NEEDS_FIRST_BASE;
        case 49:
        case 55:
            if (a & 0x3f)
                return STORE_ADD_UNAVAILABLE;
            // The cases that break out leave the group they need for the shared answer after the
            // switch, where the upgrade item may also stand in for a base.
            group = STORE_GROUP_ALL;
            break;
        case 50:
            if (a & 8)
                return STORE_ADD_UNAVAILABLE;
            group = 2;
            break;
        case 51:
            if (a & 16)
                return STORE_ADD_UNAVAILABLE;
            group = 4;
            break;
        case 52:
            if (a & 32)
                return STORE_ADD_UNAVAILABLE;
            group = 8;
            break;
        case 53:
            if (bh & 1)
                return STORE_ADD_UNAVAILABLE;
            group = 16;
            break;
        default:
            if (index == 19 || (index >= 58 && index <= 62) || (index >= 68 && index <= 83) ||
                index == 87 || (index >= 90 && index <= 99))
                return (a & 0x3f) ? STORE_ADD_UNAVAILABLE : baseOf(STORE_GROUP_ALL);
            return STORE_ADD_UNAVAILABLE;
    }
    return HasGroup(group) || InCart(STORE_INDEX_UPGRADE) ? STORE_ADD_UNAVAILABLE
                                                          : STORE_ADD_NEEDS_BASE_OR_UPGRADE;
}

// Works from the broad refusals to the narrow ones and returns how many may be bought, 0 for
// refused. countCart 1 takes the cart's own quantity into account, as CanAdd needs; 0 leaves it
// out for SetQuantity.
uint32_t CStoreShopCart::GetMaxQuantity(uint32_t index, uint32_t countCart) const {
    const CStoreRule* rule = StoreFindRule(index);
    if (!rule)
        return 0;
    const uint32_t a = m_account.maskA & 0x3f;
    const uint32_t bl = m_account.maskBLow & 0x33f80;
    const uint32_t bh = m_account.maskBHigh & 3;
    const uint32_t max = StoreMaxByte(ConstStoreGetData(index));
    const uint32_t c = countCart ? GetQuantity(index) : 0;
    const uint32_t flags = rule->groupFlags;

    // These two reach over all three groups, so they are tested apart from the flags: one of the
    // account's three lowest bits is accepted, two are not. A mask of 5 has two bits and is
    // refused.
    if (index == 63 || index == 67) {
        if (std::popcount(a & 7) > 1 || HasGroup(2 | 4 | 8))
            return 0;
        return StoreLeft(max, c);
    }
    // The same flag is tested twice: shifted against the cart's groups and unshifted against the
    // account. For item 8 with flag 2, either item 7 in the cart or bit 2 in maskA refuses it.
    if (HasGroup(flags << 1) || (flags & a))
        return 0;
    // Answered before the owned bits are looked at, so the 0x3f80 in the rules of 31 to 36 does
    // not refuse them.
    if (index >= 31 && index <= 36)
        return StoreLeft(max, c);
    // Needs an account that already has one of the maskA bits; a base that is only in the cart
    // refuses it instead.
    if (index == 57) {
        if (a == 0 || HasGroup(STORE_GROUP_ALL))
            return 0;
        return Owned(87) == 0 ? StoreLeft(max, c) : 0;
    }
    if (index >= 64 && index <= 66) {
        const uint32_t group = 2u << (index - 64);
        if (InCart(17) || HasGroup(group))
            return 0;
        return Owned(rule->key) == 0 ? StoreLeft(max, c) : 0;
    }
    if ((bl & rule->ownedLow) || (bh & rule->ownedHigh))
        return 0;
    // True when neither the account nor the cart has one of the three bases.
    const bool noBase = (a & 7) == 0 && !HasGroup(2 | 4 | 8);
    if (rule->ownedLow & 0x20000) {
        // Only 17 and 18 come here: 64 to 67 were answered above, and 18 (group flags 1) with
        // group 2 in the cart too.
        if (flags == 0) {
            // Item 17 needs a base and cannot stand beside 18 or 64 to 67, while 18 is refused
            // only by 17 in this step.
            if (InCart(18) || InCart(64) || InCart(65) || InCart(66) || InCart(67) || noBase)
                return 0;
        } else if (InCart(17)) {
            return 0;
        }
    } else if ((rule->ownedHigh & 2) && noBase) {
        return 0;
    }
    // Items 37 to 48 end here. Those with a group flag, 43 to 48, are refused while 18 is in the
    // cart; 37 to 42 need bit 1 of the account and do not accept a base from the cart.
    if (rule->ownedLow & 0x3f80) {
        if (flags || rule->reserved)
            return InCart(18) ? 0 : StoreLeft(max, c);
        return (a & 1) ? StoreLeft(max, c) : 0;
    }
    return KeyedQuantity(rule->key, max, c);
}

// The last step of GetMaxQuantity: the rules by owned product key.
uint32_t CStoreShopCart::KeyedQuantity(uint32_t key, uint32_t max, uint32_t c) const {
    const uint32_t a = m_account.maskA & 0x3f;
    const uint32_t bl = m_account.maskBLow & 0x33f80;
    const uint32_t bh = m_account.maskBHigh & 3;
    const uint32_t f = key ? Owned(key) : 0;
    const bool fresh = f == 0 && c == 0;
    // Any entry in the cart counts as access here, not just a base.
    const bool noAccess = a == 0 && m_entries.empty();
    const bool refused = f != 0 || c != 0 || noAccess;
    auto had = [&](uint32_t ownedKey, uint32_t cartIndex) {
        return Owned(ownedKey) != 0 || InCart(cartIndex);
    };
    // For accounts without the needed bit: a base of the group or the upgrade item in the cart
    // allows a single unit, provided none is owned or counted yet.
    auto byGroup = [&](uint32_t group) -> uint32_t {
        if (HasGroup(group) || InCart(STORE_INDEX_UPGRADE))
            return fresh ? 1 : 0;
        return 0;
    };

    switch (key) {
        case 1: {
            if (noAccess)
                return 0;
            // Each base beyond the first covers two owned units. With maskA 3 and bit 0x20000
            // there are 2 + 1 - 1 = 2 extra bases and 4 covered units, so 5 owned leave w = 1.
            // With max 8 and 2 in the cart, 3 is below 8 and the answer is 7.
            const int32_t bases = std::popcount(a & 7) + std::popcount(bl & 0x20000) - 1;
            // Without any base the count is -1, and the floor at 0 keeps it from becoming a huge
            // unsigned number.
            const uint32_t spare = 2 * uint32_t(std::max(0, bases));
            const uint32_t w = StoreLeft(f, spare);
            return c + w < max ? max - w : 0;
        }
        case 27:
        case 88:
            // Refused once the account has all three parts, each through either of two keys; the
            // third part also needs key 32.
            if ((Owned(15) || Owned(29)) && (Owned(17) || Owned(30)) &&
                (Owned(18) ? Owned(32) != 0 : (Owned(31) && Owned(32))))
                return 0;
            return fresh ? 1 : 0;
        case 15:
        case 17:
        case 18:
            return fresh ? 1 : 0;
        case 28:
            if (Owned(15) || Owned(17) || Owned(18))
                return 0;
            // An account with any of the mask bits is judged by ownership alone; otherwise the
            // cart has to supply the base.
            return a ? (fresh ? 1 : 0) : byGroup(STORE_GROUP_ALL);
        case 33:
            return a ? (fresh ? 1 : 0) : byGroup(STORE_GROUP_ALL);
        case 29:
            if (Owned(15))
                return 0;
            return (a & 8) ? (fresh ? 1 : 0) : byGroup(2);
        case 30:
            if (Owned(17))
                return 0;
            return (a & 16) ? (fresh ? 1 : 0) : byGroup(4);
        case 31:
            if (Owned(18))
                return 0;
            return (a & 32) ? (fresh ? 1 : 0) : byGroup(8);
        case 32:
            return (bh & 1) ? (fresh ? 1 : 0) : byGroup(16);
        case 89:
        case 90:
        case 91:
        case 92:
        case 93:
            if (noAccess)
                return 0;
            // The cart's quantity decides only whether anything is allowed; the result is the
            // maximum less the owned units. With max 5 and 2 owned, 1 in the cart gives 3, and 3
            // in the cart give 0.
            return c + f < max ? max - f : 0;
        case 112:
        case 114:
        case 115:
            if (refused)
                return 0;
            return had(117, 83) ? 0 : 1;
        case 117: {
            if (refused)
                return 0;
            // The set may still be bought with one of its three parts present, but not with two:
            // 112 alone gives 1, 112 and 114 give 0.
            const uint32_t had2 = uint32_t(had(112, 80)) + had(114, 81) + had(115, 82);
            return had2 < 2 ? 1 : 0;
        }
        case 118:
        case 119:
        case 120: {
            if (noAccess)
                return 0;
            // Counts in units of key 118, with each 119 worth three. One owned 118 and one 88 in
            // the cart make 1 + 3 = 4, which leaves room for one more 119, since that key allows
            // two up to 2 units, one from 3 to 5 and none from 6.
            const uint32_t n = Owned(118) + GetQuantity(87) + 3 * (Owned(119) + GetQuantity(88));
            const bool complete = Owned(120) || InCart(89);
            if (key == 118)
                return complete || n > 8 ? 0 : StoreLeft(max, n);
            if (key == 119)
                return complete || n >= 6 ? 0 : (n > 2 ? 1 : 2);
            // Key 120 is offered only while no part of the series is owned or in the cart.
            return !Owned(118) && !Owned(119) && !GetQuantity(87) && !GetQuantity(88) && !complete
                       ? 1
                       : 0;
        }
        case STORE_KEY_COMPLETE: {
            if (refused || InCart(69) || InCart(68) || InCart(77) || InCart(78))
                return 0;
            // Counts the six single parts, a bundle being worth two. Bundle 131 and single 98 make
            // 3 and still allow the purchase; all three bundles make 6 and refuse it.
            uint32_t t = 0;
            for (uint32_t single : {98u, 99u, 108u, 109u, 129u, 130u})
                t += Owned(single) ? 1 : 0;
            for (uint32_t bundle : {131u, 110u, 101u})
                t += Owned(bundle) ? 2 : 0;
            // Together with the test above, this refuses the complete set while one of its singles
            // or bundles is in the cart, so nothing is bought twice in one order.
            const bool free =
                !InCart(96) && !InCart(97) && !InCart(98) && !InCart(79) && !InCart(70);
            return free && t <= 5 ? 1 : 0;
        }
        default:
            break;
    }
    for (const CStorePair& pair : s_storePairs) {
        const bool single = key == pair.singleKey[0] || key == pair.singleKey[1];
        if (!single && key != pair.bundleKey)
            continue;
        // These three bundles are also parts of the complete set, so owning that set or having it
        // in the cart refuses them and their singles.
        const bool complete =
            pair.bundleKey == 101 || pair.bundleKey == 110 || pair.bundleKey == 131;
        if (refused || (complete && (Owned(STORE_KEY_COMPLETE) || InCart(STORE_INDEX_COMPLETE))))
            return 0;
        const bool first = had(pair.singleKey[0], pair.singleIndex[0]);
        const bool second = had(pair.singleKey[1], pair.singleIndex[1]);
        if (single)
            return had(pair.bundleKey, pair.bundleIndex) ? 0 : 1;
        // Such a bundle is refused only when both halves are present, while the other bundles are
        // refused by either half. With 98 owned, bundle 101 gives 1; with 102 owned, bundle 104
        // gives 0.
        if (complete)
            return first && second ? 0 : 1;
        return first || second ? 0 : 1;
    }
    // Reached with key 0 and with keys that have no condition of their own, such as 119's
    // neighbours outside the switch and the pair table.
    return StoreLeft(max, c);
}
