// qv/ui/game/view/GmViewHeroes.h: what the game view tells of the player's heroes when it comes up:
// each hero's activation line and the reminders of an empty skill bar or weapon slot. Game view
// thread; private to qv/ui/game and its tests.
#pragma once
#include <cstdint>

struct CharCliHeroActive;

// The chat channel of the view's notices.
constexpr uint32_t GM_COMM_NOTICE = 10;

// The calls into the modules around the view, replaceable by tests; the map comes from the
// view's own (GmViewGetWorld).
struct GmViewHeroWorld {
    // The player's active heroes: start with *cursor = 0, null after the last.
    const CharCliHeroActive* (*CharCliHeroEnum)(uint32_t* cursor);
    // The skill in a slot (0 to 7) of an agent's skill bar; 0 when the slot is empty.
    uint32_t (*CharCliSkillBarGetSkill)(uint32_t agent, uint32_t slot);
    // The item in an equip slot of an inventory; false when the inventory is not known.
    bool (*ItemCliGetEquippedItem)(uint32_t inventoryId, uint32_t slot, uint32_t* item);
    // The activation line of a hero that joined (UI message 0x10000038's handling).
    void (*GmViewHeroActivated)(uint32_t hero, uint32_t agent);
    void (*CommCliDisplayText)(uint32_t commType, const char16_t* codedText);
};
const GmViewHeroWorld& GmViewHeroGetWorld();
void GmViewHeroSetWorld(const GmViewHeroWorld* world);   // null: the program's modules again

// At the view's creation, for every active hero: its activation line; in game maps the
// reminders of an empty skill bar (with the key of command 143) and an empty first equipment
// slot (with the key of command 139); on maps whose flags have 0x40000 the note of hero 16.
void GmViewHeroesAnnounce();

// The activation line of a hero that joined (UI message 0x10000038's handling, GmViewMsg.cpp).
void GmViewHeroActivated(uint32_t hero, uint32_t agent);
// Hero 16 has a note of its own on maps whose flags have 0x40000; its text.
bool GmViewHeroHasNote(uint32_t hero, uint32_t mapFlags);
const char16_t* GmViewHeroNoteText();
