// qv/ui/store/StoreShopCart.h: the store's model: the catalogue's prices, the cart and the rules
// that decide how many of a store item the account may still buy. The store frame owns the one
// cart; its pages reach it through STORE_MSG_GET_CART and follow it through the store broadcasts
// it sends. Main event context thread.
#pragma once
#include <cstdint>
#include <vector>

#include "qv/const/Const.h"
#include "qv/net/cli/GcStore.h"

struct GcCatalogResult;
struct GcPurchaseResult;

enum : uint32_t {
    STORE_INDEX_NONE = 100,   // no s_store row: no featured item, no item shown
    STORE_OWNED_KEYS = 133,   // owned product keys 0 to 132
    STORE_NOT_IN_CART = 0xFFFFFFFFu,
    STORE_CART_FULL = 127,   // a cart holding more in all is full
};

// CStoreShopCart::CanAdd's answers.
enum : uint32_t {
    STORE_ADD_OK = 0,
    STORE_ADD_UNAVAILABLE = 1,
    STORE_ADD_NEEDS_BASE = 2,
    STORE_ADD_NEEDS_FIRST_BASE = 3,
    STORE_ADD_NEEDS_BASE_OR_UPGRADE = 4,
    STORE_ADD_CART_FULL = 5,
};

// What the account holds, as the login gave it: the access masks' low words (and mask B's high
// word) and the owned count of every product key.
struct StoreAccount {
    uint32_t maskA = 0;
    uint32_t maskBLow = 0;
    uint32_t maskBHigh = 0;
    uint32_t owned[STORE_OWNED_KEYS] = {};
};

// A price as the price controls take it.
struct StorePrice {
    float amounts[NET_SHOP_CURS];
    uint32_t currency;
    float former;   // the former price beside a reduced one; 0: none
};

// The shop server's product id of an s_store index; 31 for any other value.
uint32_t StoreProductIdFromIndex(uint32_t index);

class CStoreShopCart {
public:
    CStoreShopCart();
    CStoreShopCart(const CStoreShopCart&) = delete;
    CStoreShopCart& operator=(const CStoreShopCart&) = delete;

    void SetOfferFlags(uint32_t flags) { m_offerFlags = flags; }
    void SetAccount(const StoreAccount& account) { m_account = account; }
    const StoreAccount& GetAccount() const { return m_account; }
    // The catalogue's prices; false, the tables untouched, for a reply outside the limits.
    [[nodiscard]] bool TakeProductList(const GcCatalogResult& reply);
    void NotePurchase(const GcPurchaseResult& reply);

    void Add(uint32_t index);
    void SetQuantity(uint32_t index, uint32_t quantity);
    void Remove(uint32_t index);
    void Clear();
    // The entries move to the rows of region (the text language's) that sell the same product.
    void Relocalize(uint32_t region);
    void SetPhoneItem(uint32_t index);

    uint32_t CanPayByPhone(uint32_t index) const;
    uint32_t GetCount() const { return uint32_t(m_entries.size()); }
    uint32_t GetIndexAt(uint32_t position) const;
    uint32_t FindIndex(uint32_t index) const;
    uint32_t GetQuantity(uint32_t index) const;
    uint32_t GetTotalQuantity() const;
    // At least one line, none of quantity 0.
    bool CanCheckOut() const;
    uint32_t HasGroup(uint32_t bits) const;
    uint32_t TestOfferFlags(uint32_t mask) const { return m_offerFlags & mask; }
    uint32_t GetCurrency() const { return m_currency; }
    uint32_t GetDiscountKind() const { return m_discountKind; }
    uint32_t GetFeatured() const { return m_featured; }
    uint32_t GetPurchased() const { return m_purchased; }
    StorePrice GetPrice(uint32_t index) const;
    StorePrice GetHalfPrice(uint32_t index) const;
    StorePrice GetPhonePriceA() const;
    StorePrice GetPhonePriceB() const;
    uint32_t GetPhoneItem() const { return m_phoneItem; }
    uint32_t GetPhoneProductId() const { return StoreProductIdFromIndex(m_phoneItem); }
    float GetOriginalPrice(float price) const;
    uint32_t IsOnSale(uint32_t index, uint32_t inCart) const;
    uint32_t CanAdd(uint32_t index) const;
    uint32_t GetMaxQuantity(uint32_t index, uint32_t countCart) const;

private:
    struct Entry {
        const ConstStoreData* row;
        uint32_t quantity;
    };
    using PriceTable = float[CONST_STORE_ROWS][NET_SHOP_CURS];

    uint32_t InCart(uint32_t index) const { return FindIndex(index) != STORE_NOT_IN_CART; }
    uint32_t Owned(uint32_t key) const { return key < STORE_OWNED_KEYS ? m_account.owned[key] : 0; }
    uint32_t FirstFeaturedInCart(uint32_t skip) const;
    uint32_t KeyedQuantity(uint32_t key, uint32_t max, uint32_t c) const;
    StorePrice PriceOf(const PriceTable& table, uint32_t index) const;

    std::vector<Entry> m_entries;
    uint32_t m_phoneItem = STORE_INDEX_NONE;
    uint32_t m_currency = 0;
    uint32_t m_discountKind = 0;
    uint32_t m_offerFlags = 0;
    uint32_t m_featured = STORE_INDEX_NONE;
    uint32_t m_purchased = 0;
    StoreAccount m_account;
    PriceTable m_prices = {};
    PriceTable m_phonePricesB = {};   // the catalogue's second table
    PriceTable m_phonePricesA = {};   // its third
};
