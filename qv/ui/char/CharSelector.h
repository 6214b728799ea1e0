// qv/ui/char/CharSelector.h: the character selector ("Selector"), which shows one card per
// character slot of the character select in the card carousel it holds as child 0, and reports the
// player's choice. On a device that can draw into textures each visible character card shows a
// live portrait: the character's model in front of a picture of the region where it was last.
// Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "qv/net/cli/GcAuthMsg.h"

class CharSelectModel;

// Messages.
enum : uint32_t {
    CHAR_SELECTOR_MSG_ADD_CARD = 70,   // const CharSelectorCard*
    CHAR_SELECTOR_MSG_CLEAR = 71,
    CHAR_SELECTOR_MSG_SELECT = 72,         // name or null
    CHAR_SELECTOR_MSG_GET_SELECTED = 73,   // out i32: the card index, -1 none
    CHAR_SELECTOR_MSG_REMOVE = 74,         // name
    CHAR_SELECTOR_MSG_RENAME = 75,         // const CharSelectorRename*
};

// A card to add: a character's list entry with its model, or {null, null} for an empty slot.
struct CharSelectorCard {
    const GcCharacterEntry* entry;
    CharSelectModel* model;
};

struct CharSelectorRename {
    char16_t oldName[GC_NAME_CHARS];
    char16_t newName[GC_NAME_CHARS];
};

// Notification 7 (p1 points to it): a card was chosen; name null for an empty slot.
struct CharSelectorChoice {
    const char16_t* name;
    uint32_t activate;
    int32_t index;
};
constexpr uint32_t CHAR_SELECTOR_NOTIFY_CHOICE = 7;

constexpr uint32_t CHAR_SELECTOR_PORTRAITS = 8;
constexpr uint32_t CHAR_SELECTOR_EMPTY_PICTURE = 164398;

uint32_t CharSelectorProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The archive file of the card picture for a character: by the region of the map its summary
// names (a summary that does not decode, a map of 877 or more, or a region of 27 or more counts
// as region 7).
uint32_t CharSelectorRegionPicture(const GcCharacterEntry& entry);
