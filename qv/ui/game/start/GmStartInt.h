// qv/ui/game/start/GmStartInt.h: the start menu with its bar, entries and shortcut icons, the quest
// complete frame and the unlock blurbs.
// Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// ---- Start menu ----
enum : uint32_t {
    START_MENU_ITEMS = 17,
    START_MENU_NO_ITEM = 17,
    START_MENU_NO_KEY = 117,   // one past the key slots: no key bound
};
uint32_t StartMenuGetWindowPref(uint32_t item);
// The item's label; a scratch string.
const char16_t* StartMenuGetText(uint32_t item);
bool StartMenuIsItemShown(uint32_t item);
bool StartMenuIsItemEnabled(uint32_t item);
// Either output may be null; *osKey is START_MENU_NO_KEY when no key is bound.
void StartMenuGetKey(uint32_t item, uint32_t* keyCommand, uint32_t* osKey);
// Makes the item's shortcut icon as the view's child and puts it where its preference says.
void StartMenuCreateShortcut(uint32_t item, FrameId view, uint32_t controlCode);

// The menu's procedure, its entries', and the messages the bar and menu take.
uint32_t StartMenuProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StartMenuItemProc(const FrameMsgHdr* hdr, void* payload, void* out);
enum : uint32_t {
    START_MENU_MSG_CHOOSE_AT = 70,   // to the menu: Vector2* point; to an entry: highlight word
    START_MENU_MSG_HOVER_AT = 71,    // to the menu: Vector2* point
    START_MENU_BAR_MSG_TOGGLE = 81,
    START_MENU_ICON_MSG_BUILD_MODEL = 81,   // StartMenuIconModelRequest*, out HGrModel*
    START_MENU_ICON_MSG_HIGHLIGHT = 82,     // highlight word
};
struct StartMenuIconModelRequest {
    Vector2 size;
    Vector2 offset;
};

// ---- Quest complete frame ----
// The notes and rewards texts (children 0 and 1) and the model's animation.
enum : uint32_t {
    QUEST_COMPLETE_CHILD_NOTES = 0,
    QUEST_COMPLETE_CHILD_REWARDS = 1,
};
// The model file and sequence the last message chose; 0 and 0 when it shows none.
void QuestCompleteGetModel(FrameId frame, uint32_t* fileId, uint32_t* sequence);
// What a completion shows as its model: false when the message, the medal, the mission's kind or
// the flags name none (the notes and rewards show without a model).
struct QuestCompleteChoice {
    uint32_t msgId;
    uint32_t medal;         // 0x10000152 only
    uint32_t flagsHeld;     // 0x10000153 only
    uint32_t flagsGained;   // 0x10000153 only
};
bool QuestCompleteChooseModel(const QuestCompleteChoice& choice, uint32_t* fileId,
                              uint32_t* sequence);

// ---- Unlock blurb ----
struct UnlockBlurbRecord {
    uint32_t type;   // 0 hero, 1 PvP item unlock, 2 mission, 3 skill
    const void* data;
};
