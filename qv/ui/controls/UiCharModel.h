// qv/ui/controls/UiCharModel.h: helpers of the screens that preview a character: dressing its
// composite slot by slot with the weapon rules, the idle stance that fits the held weapon, and
// one pair of lights that every preview shares. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrModel.h"
#include "qv/composite/Cps.h"
#include "qv/item/ItemCli.h"

constexpr uint32_t UI_CHAR_MODEL_SLOTS = 9;   // the equipment slots; 0 and 1 hold the weapons

// Flags of UiCharModelSetItem.
enum : uint32_t {
    UI_CHAR_MODEL_EMPTY_SLOT_4 = 0x1,   // the headgear slot stays empty
    UI_CHAR_MODEL_STANCE_FLAG = 0x2,    // passed on to the stance's play
    UI_CHAR_MODEL_EMPTY_SLOT_7 = 0x4,
    UI_CHAR_MODEL_EMPTY_SLOT_8 = 0x8,
};
// Item flags: the item's model is a composite piece; a two-handed weapon.
constexpr uint32_t UI_CHAR_MODEL_COMPOSITE_ITEM = 0x4;
constexpr uint32_t UI_CHAR_MODEL_TWO_HANDED = 0x200000;

// Dresses the composite from the items by slot (dyes by slot, or null for the items' own) after
// a change of `slot`, and plays the idle stance of the weapon held.
void UiCharModelSetItem(HComposite composite, HModel model, const uint32_t* items,
                        const uint32_t* dyes, uint32_t slot, uint32_t flags);

// What UiCharModelSetItem makes of the slots: the item and dye each slot is dressed with (0:
// empty) and the weapons whose stances play, in order (0: none). getData is the item lookup.
struct UiCharModelDress {
    uint32_t items[UI_CHAR_MODEL_SLOTS];
    uint32_t dyes[UI_CHAR_MODEL_SLOTS];
    uint32_t stances[2];
};
UiCharModelDress UiCharModelResolve(const uint32_t* items, const uint32_t* dyes, uint32_t slot,
                                    uint32_t flags, const ItemData* (*getData)(uint32_t itemId));

// Plays the first idle stance of the item's weapon type that the model has (sequence 0 without
// one); flag plays it with the stance flag.
void UiCharModelPlayIdle(HModel model, uint32_t item, uint32_t flag);
// The sequence id of a stance letter; anything but 'a' to 'z' is the position without a letter.
uint32_t UiCharModelStanceSequence(char letter);
// The stance letters tried for a weapon type, in order.
const char* UiCharModelStanceLetters(uint32_t weaponType);

// The preview lights: counted references; Apply puts the models into their light zone.
void UiCharModelAcquireLights();
void UiCharModelReleaseLights();
void UiCharModelApplyLights(uint32_t count, const HGrModel* models);
bool UiCharModelLightsExist();
