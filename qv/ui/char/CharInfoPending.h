// qv/ui/char/CharInfoPending.h: functions of the UI shell that the character screens call and
// that do not exist yet; stand-ins in CharInfoPendingStub.cpp record their calls. Main event
// context thread.
#pragma once
#include <cstdint>

#include "engine/model/Model.h"
#include "qv/composite/Cps.h"

// Puts the item of equipment slot `slot` (with its dyes) from the slot values into the composite
// and updates the character model; a two-handed weapon clears the other weapon slot.
void UiCharModelSetItem(HComposite composite, HModel model, uint32_t* itemSlots, uint32_t slot);
