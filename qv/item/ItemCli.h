// qv/item/ItemCli.h: the item client as the other modules call it: its start-up, its reset and the
// file requests it makes once a map is loaded. Main event context thread, except
// ItemCliRegisterProps. A stand-in for now (ItemCliStub.cpp).
#pragma once
#include <cstdint>

// Registers the create and destroy procedures of the item client's property slot
// (PROP_SLOT_ITEM). Entry thread, before the entry point: the property-slot procedures must be in
// place before the first property context exists.
void ItemCliRegisterProps();
// The mission client's leave sequence resets the item context.
void ItemCliResetContext();
// The map has loaded: the item client may request its files.
void ItemCliEnableFileRequests();
// The whole stack quantity of an item, 0 for an item the client does not know.
uint32_t ItemCliGetQuantity(uint32_t itemId);
