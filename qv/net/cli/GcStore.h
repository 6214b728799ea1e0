// qv/net/cli/GcStore.h: the in-game store's requests to the authentication server. Each creates
// one transaction and posts its result to the client context (codes 55, 56, 59, 60, 62, 190 and
// 201, records in GcTransResult.h). Client context thread only.
#pragma once
#include <cstdint>

constexpr uint32_t NET_SHOP_CURS = 4;
constexpr uint32_t NET_SHOP_DISCOUNTS = 4;
constexpr uint32_t NET_SHOP_ITEMS = 78;
// Card types of the subtotal's options: 1 to 13; 0 names none.
constexpr uint32_t NET_SHOP_CARD_INVALID = 0;
constexpr uint32_t NET_SHOP_CARDS = 14;
constexpr uint32_t GC_STORE_ARRAY_MAX = 128;   // purchase and cart arrays
constexpr uint32_t GC_STORE_BILLING_TEXTS = 16;
constexpr uint32_t GC_STORE_PURCHASE_TEXTS = 14;
constexpr uint32_t GC_STORE_VALUES = 5;

void GcStoreOpen(uint32_t value);
void GcStoreGetCatalog();
void GcStoreGetCatalogAlt();   // after an open that failed with error 176
// values: v1 to v5; texts: sixteen, cut to slots of 64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32,
// 4, 28, 12, 20 and 64 characters.
void GcStoreSetBillingInfo(const uint32_t values[GC_STORE_VALUES],
                           const char16_t* const texts[GC_STORE_BILLING_TEXTS]);
void GcStoreLogin(const char16_t* first, const char16_t* second);
// count <= GC_STORE_ARRAY_MAX entries in each array; texts: fourteen, cut to slots of 64, 64,
// 28, 4, 4, 32, 12, 8, 32, 28, 64, 64, 10 and 6 characters. The sixth and fourteenth travel
// encrypted under the server's public key.
void GcStorePurchase(uint32_t count, const uint32_t* arrayA, const uint32_t* arrayB,
                     const uint32_t values[GC_STORE_VALUES],
                     const char16_t* const texts[GC_STORE_PURCHASE_TEXTS]);
void GcStorePhonePurchase(uint32_t a, uint32_t b, uint32_t c, const char16_t* text);
void GcStoreGetQuote(uint32_t a, uint32_t b);
// count <= GC_STORE_ARRAY_MAX (asserted).
void GcStoreQueryCart(uint32_t count, const uint32_t* productIds, const uint32_t* values);
void GcStoreClose();

// The purchase's eighth text as it travels: "0" put in front when its second character is "/",
// cut to the 8-character slot. Exposed for the tests.
void GcStorePurchaseFixDate(const char16_t* text, char16_t out[8]);
// The tail text of the purchase command: the last four characters of text (all of a shorter
// one), cut to the 32-character slot.
void GcStorePurchaseTail(const char16_t* text, char16_t out[32]);
