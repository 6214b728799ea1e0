// qv/ui/char/CharSelect.h: the character select frame, child 1 of the pregame frame. Main event
// context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"

uint32_t UiCharSelectProc(const FrameMsgHdr* hdr, void* payload, void* out);

#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/char/CharSelector.h"

// Children.
enum : uint32_t {
    CHAR_SELECT_HINT = 3,   // hint frames a form or parent may add
    CHAR_SELECT_HINT_DETAIL = 4,
    CHAR_SELECT_LOGOUT = 6,
    CHAR_SELECT_PLAY = 7,
    CHAR_SELECT_PLAY_NO_CHAR = 8,
    CHAR_SELECT_PURCHASE = 9,
    CHAR_SELECT_CREATE = 10,
    CHAR_SELECT_CREATE_NO_CHAR = 11,
    CHAR_SELECT_DELETE = 12,
    CHAR_SELECT_EDIT_ACCOUNT = 13,
    CHAR_SELECT_INFO = 14,
    CHAR_SELECT_DELETE_DLG = 15,
    CHAR_SELECT_RENAME = 16,
    CHAR_SELECT_STATUS = 17,
    CHAR_SELECT_PAID_RENAME_DLG = 19,
    CHAR_SELECT_FORCED_RENAME_DLG = 20,
    CHAR_SELECT_SELECTOR = 21,
    CHAR_SELECT_SLOT_COUNT = 22,
    CHAR_SELECT_SORT = 23,
    CHAR_SELECT_DELETE_WAIT = 24,
    CHAR_SELECT_PLAY_WAIT = 25,
    CHAR_SELECT_ERROR = 26,
};

// Messages.
enum : uint32_t {
    CHAR_SELECT_MSG_GET_SLOT = 70,   // out u32: the selected slot
    CHAR_SELECT_MSG_PLAY = 71,       // name: select it without notifying, then play
    CHAR_SELECT_MSG_SELECT = 72,     // name or null: select it without notifying
};

// Notifications to the parent.
enum : uint32_t {
    CHAR_SELECT_NOTIFY_EDIT_ACCOUNT = 6,
    CHAR_SELECT_NOTIFY_CARD_ADDED = 7,   // p1 const CharSelectCardAdded*
    CHAR_SELECT_NOTIFY_CREATE = 8,       // p1 slot index
    CHAR_SELECT_NOTIFY_REBUILD = 9,
    CHAR_SELECT_NOTIFY_DELETED = 10,   // p1 name
    CHAR_SELECT_NOTIFY_LOGOUT = 11,
    CHAR_SELECT_NOTIFY_RENAMED = 13,     // p1 const CharDlgNames*
    CHAR_SELECT_NOTIFY_PLAY = 14,        // p1 const CharSelectPlayRecord*
    CHAR_SELECT_NOTIFY_SELECTION = 15,   // p1 name or null
};

// UI broadcasts it follows.
enum : uint32_t {
    UI_MSG_CHAR_SELECT_OFFER = 0x1000017F,
};
// The answer to the offer query.
struct UiMsgCharSelectOffer {
    uint32_t zero;
    uint32_t offerFlags;
    uint32_t zero2;
};
static_assert(sizeof(UiMsgCharSelectOffer) == 12);
FRAME_BROADCAST_QUERY(UI_MSG_CHAR_SELECT_OFFER, FrameNoPayload, UiMsgCharSelectOffer);

// A card added for a slot: a character's list entry with its model, or both null for an empty
// slot. The model lives on only through the references its receivers take.
using CharSelectCardAdded = CharSelectorCard;

// What entering the game with a character takes.
struct CharSelectPlayRecord {
    uint8_t characterId[GC_ID_BYTES];
    char16_t name[GC_NAME_CHARS];
    uint32_t summaryBytes;
    uint8_t summary[64];
    uint32_t statusOverride;   // friend status in the game, below 4
};
static_assert(sizeof(CharSelectPlayRecord) == 128);
