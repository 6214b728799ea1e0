// qv/ui/store/StoreMsg.h: the store screen's own broadcasts, between the store frame, its cart
// and its pages. They are local to the store screen: only its frames register for them. Main
// event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

class CStoreShopCart;

enum : uint32_t {
    STORE_MSG_CART_ADDED = 0x20000000,         // s_store index
    STORE_MSG_CATEGORY_SHOWN = 0x20000001,     // category
    STORE_MSG_PURCHASE_DONE = 0x20000002,      // 1 success, 0 failure
    STORE_MSG_BROWSE_SHOWN = 0x20000003,       // none
    STORE_MSG_GET_CART = 0x20000004,           // out: the frame's cart
    STORE_MSG_GET_CATEGORY = 0x20000005,       // out: the browse state's category
    STORE_MSG_FILE_LOADED = 0x20000006,        // archive file id
    STORE_MSG_SHOW_ITEM = 0x20000007,          // s_store index
    STORE_MSG_PHONE_CHECKOUT = 0x20000008,     // s_store index of the phone item
    STORE_MSG_PHONE_WAIT = 0x20000009,         // none
    STORE_MSG_CART_REMOVED = 0x2000000a,       // s_store index, STORE_INDEX_ALL after a clear
    STORE_MSG_CART_COUNT = 0x2000000b,         // StoreMsgCartCount
    STORE_MSG_SELECT_CATEGORY = 0x2000000c,    // category
    STORE_MSG_SHOW_PROMO = 0x2000000d,         // none
    STORE_MSG_CART_REPLACED = 0x2000000e,      // StoreMsgCartReplaced
    STORE_MSG_CART_RELOCALIZED = 0x2000000f,   // none
    STORE_MSG_LINK_SHOWN = 0x20000010,         // none
};

constexpr uint32_t STORE_INDEX_ALL = 0xFFFFFFFFu;

// The store's broadcasts lie outside the UI broadcasts' range (they are the store screen's own,
// like the character creation screen's), but their payloads bind to their ids the same way, so
// that the typed sends and reads serve them too.
#define STORE_MSG_PAYLOAD(id, payload) FRAME_BROADCAST_PAYLOAD(id, payload)
#define STORE_MSG_QUERY(id, payload, out) FRAME_BROADCAST_QUERY(id, payload, out)

struct StoreMsgCartCount {
    uint32_t index;
    uint32_t count;
};
static_assert(sizeof(StoreMsgCartCount) == 8);

struct StoreMsgCartReplaced {
    uint32_t oldIndex;
    uint32_t newIndex;
};
static_assert(sizeof(StoreMsgCartReplaced) == 8);

STORE_MSG_PAYLOAD(STORE_MSG_CART_ADDED, uint32_t);
STORE_MSG_PAYLOAD(STORE_MSG_CATEGORY_SHOWN, uint32_t);
STORE_MSG_PAYLOAD(STORE_MSG_PURCHASE_DONE, uint32_t);
STORE_MSG_PAYLOAD(STORE_MSG_BROWSE_SHOWN, FrameNoPayload);
STORE_MSG_QUERY(STORE_MSG_GET_CART, FrameNoPayload, CStoreShopCart*);
STORE_MSG_QUERY(STORE_MSG_GET_CATEGORY, FrameNoPayload, uint32_t);
STORE_MSG_PAYLOAD(STORE_MSG_FILE_LOADED, uint32_t);
STORE_MSG_PAYLOAD(STORE_MSG_SHOW_ITEM, uint32_t);
STORE_MSG_PAYLOAD(STORE_MSG_PHONE_CHECKOUT, uint32_t);
STORE_MSG_PAYLOAD(STORE_MSG_PHONE_WAIT, FrameNoPayload);
STORE_MSG_PAYLOAD(STORE_MSG_CART_REMOVED, uint32_t);
STORE_MSG_PAYLOAD(STORE_MSG_CART_COUNT, StoreMsgCartCount);
STORE_MSG_PAYLOAD(STORE_MSG_SELECT_CATEGORY, uint32_t);
STORE_MSG_PAYLOAD(STORE_MSG_SHOW_PROMO, FrameNoPayload);
STORE_MSG_PAYLOAD(STORE_MSG_CART_REPLACED, StoreMsgCartReplaced);
STORE_MSG_PAYLOAD(STORE_MSG_CART_RELOCALIZED, FrameNoPayload);
STORE_MSG_PAYLOAD(STORE_MSG_LINK_SHOWN, FrameNoPayload);
