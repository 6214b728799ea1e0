// qv/ui/store/StorePrice.h: prices as the store shows them: the price text control, which turns a
// price record into a markup text in the account's currency, the price summary panel of five
// such prices with their labels (the checkout's and the confirmation's), and the confirmation
// page of a purchase. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "qv/ui/store/StoreShopCart.h"

struct GcPurchaseResult;

enum : uint32_t {
    // To the price text: payload const StorePrice*.
    STORE_PRICE_MSG_SET = 78,
    // To the summary panel: payload the summary record, the head the subtotal and the purchase
    // replies share (GcPurchaseResult: result, a word, the currency, the order, five amounts).
    STORE_PANEL_MSG_SET = 70,
};

// The amount in the currency's text: "%.2f", with a decimal comma for currency 2.
const char16_t* StoreFormatAmount(uint32_t currency, float amount);
// The price in its record's currency, beside its former price when it has one; currency 0 shows
// the amounts of currencies 2 and 3 side by side.
const char16_t* StorePriceText(const StorePrice& price);

// The price text (a markup text): create parameter a const StorePrice* or null.
uint32_t StorePriceTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The price summary panel: subtotal, up to three further amounts (shown when above 0), total.
uint32_t StorePricePanelProc(const FrameMsgHdr* hdr, void* payload, void* out);
