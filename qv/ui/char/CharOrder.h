// qv/ui/char/CharOrder.h: the slot list of the character select: which characters are listed, the
// empty slots after them and the order of the cards under the three sort orders, with the slot
// order remembered in the "SlotOrder" preference. Main event context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "qv/net/cli/GcAuthMsg.h"

enum : uint32_t {
    CHAR_SORT_BY_SLOT = 0,
    CHAR_SORT_BY_NAME = 1,
    CHAR_SORT_BY_TYPE = 2,
};

// One card of the character select: its slot position (-1 = none yet) and the account's list
// entry (all zero for an empty slot).
struct CharSelectSlot {
    int32_t index;
    GcCharacterEntry characterInfo;
};

// Appends the account's listed characters in name order, then empty slots up to the slot count.
// charCount and slotCount, when given, get the number of characters and of slots.
void CharSelectBuildList(TArray<CharSelectSlot>* list, uint32_t* charCount, uint32_t* slotCount);
// The character slots of the account.
uint32_t CharSelectGetSlotCount();
// Puts a built list into the display order of a sort order (any other value sorts by slot; the
// order by slot may repair and save "SlotOrder").
void CharSelectOrderList(uint32_t sortOrder, TArray<CharSelectSlot>* list);
// Gives the records of a list in name order their saved slot positions; false when the saved
// order had a fault (the list is repaired all the same).
[[nodiscard]] bool CharSelectApplySavedOrder(TArray<CharSelectSlot>* list);
// Stores the slot positions of a list in name order as "SlotOrder".
void CharSelectSaveOrder(const TArray<CharSelectSlot>& list);
// Takes a deleted character out of "SlotOrder", leaving the others in their slots.
void CharSelectRemoveFromSavedOrder(const char16_t* name);
