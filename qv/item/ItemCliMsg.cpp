// The item client's messages on the game channel: the definitions of what it sends and receives,
// the stubs that unpack a received record and call the operations of ItemCli.cpp, and the
// senders. Every stub consumes its message. The server's word is checked before it reaches an
// operation, whose preconditions are our invariants: an unknown inventory, bag or item, a slot
// past its bag or already taken, a second equipped-items bag, an item id past the cap, codes that
// end in the terminator, a file id of 0, an equip set past the fourth and a carried bag slot past
// the fifth are logged (severity 2, with the operation's name) and the message dropped.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/const/Const.h"
#include "qv/item/ItemCliInt.h"
#include "qv/item/ItemCliViews.h"
#include "qv/net/cli/GcConn.h"

using ItemClient::CBag;
using ItemClient::CInventory;
using ItemClient::CItem;

namespace {

// Item ids index the item table directly: an id past this would have the server size our memory.
constexpr uint32_t ITEM_ID_MAX = 0x100000;

// Returns null after logging, and the stubs chain their further lookups on that null. A message
// with a bad inventory id therefore stops at the first failed lookup and logs one line, not one
// for each word that depended on it.
CInventory* CheckInventory(uint32_t inventoryId, const char* operation) {
    CInventory* inventory = ItemCliFindInventory(inventoryId);
    if (!inventory)
        LogMsg(2, "%s: unknown inventory %u", operation, inventoryId);
    return inventory;
}

// An item the server names, or none for 0.
bool CheckItemOrNone(uint32_t itemId, const char* operation, CItem** item) {
    *item = itemId ? ItemCliCheckItem(itemId, operation) : nullptr;
    // False means a nonzero id that is unknown. Id 0 gives true with a null item, a known id gives
    // true with the item, so a caller tests the result first and the pointer after it.
    return !itemId || *item;
}

// The search covers the given inventory alone. A bag id that belongs to another inventory counts
// as unknown here, which keeps a message from reaching across inventories.
CBag* CheckBag(const CInventory& inventory, uint32_t bagId, const char* operation) {
    CBag* bag = ItemCliFindBag(inventory, bagId);
    if (!bag)
        LogMsg(2, "%s: unknown bag %u", operation, bagId);
    return bag;
}

// A free slot of a bag to put an item into.
bool CheckFreeSlot(const CBag& bag, uint32_t slot, const char* operation) {
    // The size test can't be dropped in favour of GetItem, which also returns null past the end.
    // In a bag of 5 slots, slot 5 would look free without it.
    if (slot < bag.items.size() && !bag.GetItem(slot))
        return true;
    LogMsg(2, "%s: slot %u of bag %u refused", operation, slot, bag.bagId);
    return false;
}

// The item an inventory message names must lie in one of that inventory's bags.
bool CheckInInventory(const CItem& item, const CInventory& inventory, const char* operation) {
    // The flag and the container are tested before the container's inventory is read, since an
    // item outside any bag has a null container. Inventories are compared by address, the context
    // holding one object per id.
    if (item.IsInInventory() && item.container && item.container->inventory == &inventory)
        return true;
    LogMsg(2, "%s: item %u is not in inventory %u", operation, item.itemId, inventory.inventoryId);
    return false;
}

// The item and details parts of the item messages, as the channel unpacks them.
struct MsgItemFields {
    // The stubs cast the record to these structs, so the order and width of the fields are the
    // message's layout. Each integer fills a u32 even when it carries less; ItemSet cuts type,
    // material and formulaValue to 8 bits, colour and formulaPlusOne to 16.
    uint32_t itemId, file, type, material, colour, formulaPlusOne, formulaValue, flags, value;
};
struct MsgDetailFields {
    // Shared by the messages that bring details alone and those that bring them with the item.
    // Only the first codeCount words of codes carry codes, and baseName is a fixed slot that
    // SlotText trims.
    uint32_t defId, quantity;
    char16_t baseName[64];
    uint32_t codeCount;
    uint32_t codes[ITEM_CODES_MAX];
};
struct MsgItem {
    // Word 0 of a record is the message id. That is why stubs that read by index through
    // CItemRecord start at word 1.
    uint32_t id;
    MsgItemFields item;
};
struct MsgItemDetails {
    uint32_t id;
    MsgItemFields item;
    MsgDetailFields details;
};
struct MsgDetails {
    uint32_t id;
    uint32_t itemId;
    MsgDetailFields details;
};
// s2c 354 and 361: two words, then a list of up to three.
struct MsgWordsAndList {
    // The list always has room for three words, with count telling how many were sent. The two
    // readers copy at most three and leave the rest 0.
    uint32_t id;
    uint32_t first, second;
    uint32_t count;
    uint32_t elements[3];
};
struct MsgEquipSpec {
    // Each entry is seven words in the same order as CEquipSpec::Entry, and there are seven
    // entries in both. A change to one layout must be followed in the other and in
    // ItemOnEquipSpec, which copies field by field.
    uint32_t id;
    uint32_t inventoryId;
    uint32_t count;
    struct {
        uint32_t equipSlot, pvpItem, upgradeCount, upgrades[3], colour;
    } entries[7];
};

struct MsgCustomized {
    uint32_t id;
    uint32_t itemId;
    char16_t name[32];
};

// The search for the terminator ends at the slot's end, so a slot filled to its last unit needs no
// terminator: a 32-unit slot without one gives 32 units. An empty slot gives an empty string.
template <size_t N>
std::u16string SlotText(const char16_t (&slot)[N]) {
    return std::u16string(slot, std::find(slot, slot + N, u'\0'));
}

// ---- Items ----
// The server's item fields: a file id of 0 (top bit aside) or an id past the cap is refused.
bool CheckItemFields(const MsgItemFields& msg, bool detailed, const char* operation) {
    // The top bit isn't part of the id but a request to fetch the file, which ItemSet acts on. A
    // word of 0x80000000 thus names no file and is refused like 0.
    if (!(msg.file & 0x7FFFFFFF)) {
        if (detailed)
            LogMsg(2, "FileId=0, item name=%d. type=%d", int(msg.itemId), int(msg.type & 0xFF));
        else
            LogMsg(2, "FileId=0, type=%d", int(msg.type & 0xFF));
        return false;
    }
    // The highest id that passes is 0xFFFFF. The test has to come before ItemCliItemSet, which
    // would create the item under that id.
    if (msg.itemId >= ITEM_ID_MAX) {
        LogMsg(2, "%s: item id %u past the table", operation, msg.itemId);
        return false;
    }
    return true;
}

// ItemCliItemSetDetails takes the codes without their terminator, so a list that already ends in
// one is refused. The count is tested first because with no codes the index codeCount - 1 would
// wrap to 0xFFFFFFFF.
bool CheckDetailFields(const MsgDetailFields& msg, const char* operation) {
    if (msg.codeCount && msg.codes[msg.codeCount - 1] == ITEM_CODE_TERMINATOR) {
        LogMsg(2, "%s: codes end in the terminator", operation);
        return false;
    }
    return true;
}

// A book names the archive files of its pages: each entry's fourth word, then the book's own.
void RequestBookFiles(const CItem& item) {
    // ITEM_BOOKS serves as the default for an item without the book modifier, so the one
    // comparison below covers both that case and an index past the book table.
    const uint32_t book = ItemCliCodeGetArg(item, ITEM_MODIFIER_BOOK, ITEM_BOOKS);
    if (book >= ITEM_BOOKS)
        return;
    const ConstItemBook* row = ConstItemGetBook(book);
    std::vector<uint32_t> files;
    // The entries are four words each, so entry 0 has its file in words[3] and entry 2 in
    // words[11]. An entry with file 0 adds nothing to the request.
    if (row->list1)
        for (uint32_t entry = 0; entry < row->list1->count; ++entry)
            if (const uint32_t file = row->list1->words[4 * entry + 3])
                files.push_back(file);
    if (row->textId2)
        files.push_back(row->textId2);
    if (!files.empty())
        ItemCliRequestFiles(item.itemId, uint32_t(files.size()), files.data());
}

// Turns the message's words into an ItemData and has ItemCliItemSet create, update or replace the
// item. The caller must have passed the fields through CheckItemFields first. The returned
// reference lets the detailed messages go on with the same item.
CItem& ItemSet(const MsgItemFields& msg, bool replace) {
    ItemData data = {};
    // The top bit is taken off here and tested again further down: file 0x80000123 is stored as
    // 0x123 and also leads to a file request.
    data.fileId = msg.file & 0x7FFFFFFF;
    data.type = uint8_t(msg.type);
    data.material = uint8_t(msg.material);
    data.colour = uint16_t(msg.colour);
    data.flags = msg.flags;
    data.value = msg.value;
    // The formula word is passed on with its offset of one still in it, as the parameter's name
    // says; don't subtract here.
    ItemCliItemSet(msg.itemId, data, msg.formulaPlusOne & 0xFFFF, msg.formulaValue & 0xFF, replace);
    // Fetched after the set, not before, because with replace the id gets a new record and a
    // pointer taken earlier would point at the old one.
    CItem& item = *ItemCliFindItem(msg.itemId);
    // Composite items are left out even with the top bit set. Their files are requested through
    // ItemCliRequestCompositeFiles, when ItemOnPutItem places them in a bag.
    if ((msg.file & 0x80000000) && !(data.flags & ITEM_DATA_FLAG_COMPOSITE))
        ItemCliRequestFiles(item.itemId, 1, &data.fileId);
    return item;
}

// The details must be stored before the book test, since RequestBookFiles finds the book index
// among the item's codes. Run the other way round, it would search the codes the item had before
// this message.
void ItemSetDetails(CItem& item, const MsgDetailFields& msg) {
    ItemCliItemSetDetails(item, msg.defId, msg.quantity, SlotText(msg.baseName), msg.codes,
                          msg.codeCount);
    if (item.data.type == ITEM_TYPE_BOOK)
        RequestBookFiles(item);
}

// Common body of the two messages without details. A refused record changes nothing and still
// returns 1, so it counts as consumed.
int ItemOnItem(const void* record, bool replace, const char* operation) {
    const auto& msg = *static_cast<const MsgItem*>(record);
    if (CheckItemFields(msg.item, false, operation))
        ItemSet(msg.item, replace);
    return 1;
}

int ItemOnItemCreate(const void* record, void*) {
    return ItemOnItem(record, false, "ItemOnItemCreate");
}

int ItemOnItemReplace(const void* record, void*) {
    return ItemOnItem(record, true, "ItemOnItemReplace");
}

// The details come after the item's own fields: the item-changed step of an existing item runs
// once they are in place.
int ItemOnItemDetailed(const void* record, bool replace, const char* operation) {
    const auto& msg = *static_cast<const MsgItemDetails*>(record);
    // Both parts are checked before the item is touched. If the details were checked after
    // ItemSet, a refused code list would leave the item created or replaced but without its
    // details.
    if (!CheckItemFields(msg.item, true, operation) || !CheckDetailFields(msg.details, operation))
        return 1;
    ItemSetDetails(ItemSet(msg.item, replace), msg.details);
    return 1;
}

int ItemOnItemDetails(const void* record, void*) {
    return ItemOnItemDetailed(record, false, "ItemOnItemDetails");
}

int ItemOnItemNewDetails(const void* record, void*) {
    return ItemOnItemDetailed(record, true, "ItemOnItemNewDetails");
}

// Gives details to an item that must already exist; unlike the messages that carry the item's
// fields too, this one never creates it.
int ItemOnDetails(const void* record, void*) {
    const auto& msg = *static_cast<const MsgDetails*>(record);
    CItem* item = ItemCliCheckItem(msg.itemId, "ItemOnDetails");
    if (item && CheckDetailFields(msg.details, "ItemOnDetails"))
        ItemSetDetails(*item, msg.details);
    return 1;
}

int ItemOnQuantity(const void* record, void*) {
    const CItemRecord msg(record);
    CItem* item = ItemCliCheckItem(msg.U32(1), "ItemOnQuantity");
    if (!item)
        return 1;
    // The names are composed from the base name and codes, which arrive with the details. Before
    // them there is nothing to compose the new quantity into, so the message is dropped.
    if (!item->IsDetailHigh()) {
        LogMsg(2, "ItemOnQuantity: item %u has no details", item->itemId);
        return 1;
    }
    // The quantity keeps 16 bits: 250 stays 250, while 65537 would become 1. The names are
    // composed before ItemCliItemChanged so that windows told of the change find the text for the
    // new quantity.
    item->quantity = uint16_t(msg.U32(2));
    ItemCliComposeNames(*item);
    ItemCliItemChanged(*item);
    return 1;
}

int ItemOnCustomized(const void* record, void*) {
    const auto& msg = *static_cast<const MsgCustomized*>(record);
    CItem* item = ItemCliCheckItem(msg.itemId, "ItemOnCustomized");
    if (!item)
        return 1;
    // An empty name in the message makes the item customized for nobody. The composed names are
    // left as they are, since the name isn't among the inputs of a composition.
    item->customizedFor = SlotText(msg.name);
    ItemCliItemChanged(*item);
    return 1;
}

int ItemOnPrice(const void* record, void*) {
    const CItemRecord msg(record);
    CItem* item = ItemCliCheckItem(msg.U32(1), "ItemOnPrice");
    if (!item)
        return 1;
    // The price is accepted before the details too, unlike the quantity. It is just stored then,
    // and the names are composed from it only if the item already has its details.
    item->price = msg.U32(2);
    if (item->IsDetailHigh())
        ItemCliComposeNames(*item);
    ItemCliItemChanged(*item);
    return 1;
}

int ItemOnPriceClear(const void* record, void*) {
    CItem* item = ItemCliCheckItem(CItemRecord(record).U32(1), "ItemOnPriceClear");
    if (!item)
        return 1;
    item->price = 0;
    ItemCliItemChanged(*item);
    return 1;
}

int ItemOnProfession(const void* record, void*) {
    const CItemRecord msg(record);
    if (CItem* item = ItemCliCheckItem(msg.U32(1), "ItemOnProfession"))
        item->profession = uint8_t(msg.U8(2));
    return 1;
}

int ItemOnPair(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t item1 = msg.U32(1);
    // Forwarded only when both words name the same known item: 7 and 7 sends 7. The pairs 7 and 8
    // or 0 and 0 are consumed without a log line, while an unknown id in both words is logged.
    if (item1 && item1 == msg.U32(2) && ItemCliCheckItem(item1, "ItemOnPair"))
        ItemCliUi::Send<ITEM_UI_MSG_PAIR>(item1);
    return 1;
}

// The creation screen reads the new item on hearing of it, so both ids are checked before
// anything changes.
int ItemOnReplaceItem(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t newItem = msg.U32(1);
    const uint32_t oldItem = msg.U32(2);
    // Equal ids have to be handled apart, or the steps below would delete the item and then
    // announce it as new. With new 9 and old 5, item 5 is deleted and reported gone, then 9 is
    // announced. A 0 on either side leaves that half out, and two zeros do nothing.
    if (newItem && newItem == oldItem) {
        if (ItemCliCheckItem(newItem, "ItemOnReplaceItem"))
            ItemCliUi::Send<ITEM_UI_MSG_ITEM_SAME>(newItem);
        return 1;
    }
    if ((oldItem && !ItemCliCheckItem(oldItem, "ItemOnReplaceItem")) ||
        (newItem && !ItemCliCheckItem(newItem, "ItemOnReplaceItem")))
        return 1;
    // The deletion comes before its message, so listeners must work from the id they receive and
    // not expect to look the old item up. It also comes before the new item is announced.
    if (oldItem) {
        ItemCliItemDelete(oldItem);
        ItemCliUi::Send<ITEM_UI_MSG_ITEM_GONE>(oldItem);
    }
    if (newItem)
        ItemCliUi::Send<ITEM_UI_MSG_ITEM_NEW>(newItem);
    return 1;
}

// ---- Inventories and bags ----
int ItemOnCreateInventory(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t inventoryId = msg.U16(1);
    // An existing inventory is kept and the message dropped. Creating it over again would pull the
    // record away from bags, items and the context's current pointer that may refer to it.
    if (ItemCliFindInventory(inventoryId)) {
        LogMsg(2, "ItemOnCreateInventory: inventory %u exists", inventoryId);
        return 1;
    }
    ItemCliInventoryCreate(inventoryId, msg.U8(2));
    return 1;
}

int ItemOnDestroyInventory(const void* record, void*) {
    // Serves two messages, ITEM_MSG_DESTROY_INVENTORY and ITEM_MSG_REMOVE_INVENTORY, so a change
    // here affects both.
    const uint32_t inventoryId = CItemRecord(record).U16(1);
    if (CheckInventory(inventoryId, "ItemOnDestroyInventory"))
        ItemCliInventoryDestroy(inventoryId);
    return 1;
}

// A bag item provides one bag: a second one of another id would leave the first pointing at it.
bool CheckBagItem(const CItem& bagItem, uint32_t bagId, const char* operation) {
    // An item that provides bag 12 may be named again for bag 12, which lets the bag be created
    // anew, but not for bag 13.
    if (!bagItem.bag || bagItem.bag->bagId == bagId)
        return true;
    LogMsg(2, "%s: item %u provides bag %u", operation, bagItem.itemId, bagItem.bag->bagId);
    return false;
}

// A carried slot or a storage pane's holds one bag; a bag of the same id is replaced.
bool CheckBagSlotFree(const CInventory& inventory, uint32_t bagSlot, uint32_t bagId,
                      const char* operation) {
    // ITEM_BAG_SLOTS is what ItemCliBagSlotOfType gives for a bag type that takes no slot, so it
    // passes as free. Testing it first also keeps the index inside m_bag. Callers that need a real
    // slot must check the range themselves.
    if (bagSlot >= ITEM_BAG_SLOTS || !inventory.m_bag[bagSlot] ||
        inventory.m_bag[bagSlot]->bagId == bagId)
        return true;
    LogMsg(2, "%s: bag slot %u is taken", operation, bagSlot);
    return false;
}

int ItemOnCreateBag(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnCreateBag");
    if (!inventory)
        return 1;
    const auto bagType = int32_t(msg.U8(2));
    const uint32_t bagSlot = msg.U8(3);
    const uint32_t bagId = msg.U16(4);
    CItem* bagItem = nullptr;
    // Word 6 is the item that provides the bag, and 0 is valid: the bag is then created with a
    // null bagItem. An unknown nonzero id drops the message instead of being taken for none.
    if (!CheckItemOrNone(msg.U32(6), "ItemOnCreateBag", &bagItem) ||
        (bagItem && !CheckBagItem(*bagItem, bagId, "ItemOnCreateBag")))
        return 1;
    // The bag replaces one of its own id; any other bag in its place is the server's mistake.
    if (bagType == ITEM_BAG_EQUIPPED) {
        // The equipped-items bag is held in m_bagEquip, so it needs a test of its own beside the
        // slot test of the other types.
        if (inventory->m_bagEquip && inventory->m_bagEquip->bagId != bagId) {
            LogMsg(2, "ItemOnCreateBag: inventory %u has an equipped-items bag", msg.U16(1));
            return 1;
        }
    } else if (!CheckBagSlotFree(*inventory, ItemCliBagSlotOfType(bagType, bagSlot), bagId,
                                 "ItemOnCreateBag")) {
        return 1;
    }
    // The operation gets the message's own slot; the one from ItemCliBagSlotOfType served the
    // check alone. Nothing in the inventory has been changed up to this point.
    ItemCliBagCreate(*inventory, bagType, bagSlot, bagId, msg.U8(5), bagItem);
    return 1;
}

int ItemOnUseAsBag(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnUseAsBag");
    // Item is null for an unknown inventory as well as for an unknown item, so the single test
    // below covers both.
    CItem* item = inventory ? ItemCliCheckItem(msg.U32(5), "ItemOnUseAsBag") : nullptr;
    if (!item)
        return 1;
    const uint32_t bagSlot = msg.U8(2);
    const uint32_t bagId = msg.U16(3);
    // This range test can't be left to CheckBagSlotFree, which lets slots from ITEM_BAG_SLOTS up
    // pass as needing no place and also accepts the storage panes' slots.
    if (bagSlot > ITEM_BAG_SLOT_BASIC_LAST) {
        LogMsg(2, "ItemOnUseAsBag: bag slot %u is not a carried one", bagSlot);
        return 1;
    }
    if (!CheckBagItem(*item, bagId, "ItemOnUseAsBag") ||
        !CheckBagSlotFree(*inventory, bagSlot, bagId, "ItemOnUseAsBag"))
        return 1;
    ItemCliUseAsBag(*inventory, *item, bagSlot, bagId, msg.U8(4));
    return 1;
}

int ItemOnRemoveBag(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnRemoveBag");
    // The bag lookup runs only with a known inventory; otherwise the null falls through and the
    // message ends here. The compact and resize stubs follow the same pattern.
    if (CBag* bag = inventory ? CheckBag(*inventory, msg.U16(2), "ItemOnRemoveBag") : nullptr)
        ItemCliRemoveBag(*bag);
    return 1;
}

int ItemOnCompactBag(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnCompactBag");
    if (CBag* bag = inventory ? CheckBag(*inventory, msg.U16(2), "ItemOnCompactBag") : nullptr)
        ItemCliCompactBag(*bag);
    return 1;
}

int ItemOnResizeBag(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnResizeBag");
    // The new size comes from 8 bits, so a bag can be asked to have 0 to 255 slots.
    if (CBag* bag = inventory ? CheckBag(*inventory, msg.U16(2), "ItemOnResizeBag") : nullptr)
        ItemCliResizeBag(*bag, msg.U8(3));
    return 1;
}

int ItemOnSwapBags(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnSwapBags");
    if (!inventory)
        return 1;
    const uint32_t slot1 = msg.U8(2);
    const uint32_t slot2 = msg.U8(3);
    // Both slots must be carried ones, and a single bad one drops the swap. Storage panes lie past
    // ITEM_BAG_SLOT_BASIC_LAST and can't be swapped through this message.
    if (slot1 > ITEM_BAG_SLOT_BASIC_LAST || slot2 > ITEM_BAG_SLOT_BASIC_LAST) {
        LogMsg(2, "ItemOnSwapBags: bag slots %u and %u refused", slot1, slot2);
        return 1;
    }
    ItemCliSwapBags(*inventory, slot1, slot2);
    return 1;
}

// The inventory, item, bag and free slot of s2c 317, 330 and 338.
struct CItemPlace {
    // Filled by CheckPlace and complete only when that returned true. After a false, the pointers
    // from the failed lookup on are null.
    CInventory* inventory;
    CItem* item;
    CBag* bag;
    uint32_t slot;
};

// Resolves inventory, item, bag and slot in that order, each lookup depending on the one before,
// so the log shows the first thing that failed. On true all three pointers are set and the slot
// exists and is empty.
bool CheckPlace(const void* record, const char* operation, CItemPlace* place) {
    const CItemRecord msg(record);
    place->inventory = CheckInventory(msg.U16(1), operation);
    place->item = place->inventory ? ItemCliCheckItem(msg.U32(2), operation) : nullptr;
    place->bag = place->item ? CheckBag(*place->inventory, msg.U16(3), operation) : nullptr;
    place->slot = msg.U8(4);
    return place->bag && CheckFreeSlot(*place->bag, place->slot, operation);
}

int ItemOnPutItem(const void* record, void*) {
    CItemPlace place;
    if (!CheckPlace(record, "ItemOnPutItem", &place))
        return 1;
    // An item already in a bag can't be put a second time, as two slots would then point at it
    // while its container names one bag. Shifting it is the work of ItemOnMoveItem.
    if (place.item->container) {
        LogMsg(2, "ItemOnPutItem: item %u lies in a bag", place.item->itemId);
        return 1;
    }
    ItemCliPutItem(*place.item, *place.bag, place.slot);
    // ItemSet doesn't request files for composites, so this is where their model files are asked
    // for, once the item has its place.
    if (place.item->data.flags & ITEM_DATA_FLAG_COMPOSITE)
        ItemCliRequestCompositeFiles(*place.item);
    return 1;
}

// The target slot has to be empty, as CheckPlace demands. Two items trade places through
// ItemOnExchange instead.
int ItemOnMoveItem(const void* record, void*) {
    CItemPlace place;
    if (CheckPlace(record, "ItemOnMoveItem", &place))
        ItemCliMoveItem(*place.item, *place.bag, place.slot);
    return 1;
}

int ItemOnBagIntoBag(const void* record, void*) {
    CItemPlace place;
    if (!CheckPlace(record, "ItemOnBagIntoBag", &place))
        return 1;
    // The item must provide a bag of this same inventory that sits in a carried slot, and the
    // target must be a different bag: a bag put into itself would hold the very item that provides
    // it. The null test comes first because the others read through the pointer.
    const CBag* provided = place.item->bag;
    if (!provided || provided->inventory != place.inventory ||
        provided->bagSlot > ITEM_BAG_SLOT_BASIC_LAST || provided == place.bag) {
        LogMsg(2, "ItemOnBagIntoBag: item %u provides no carried bag", place.item->itemId);
        return 1;
    }
    ItemCliBagIntoBag(*place.item, *place.bag, place.slot);
    return 1;
}

int ItemOnTakeItem(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnTakeItem");
    // Uses the plain lookup, so an unknown item is passed over without a log line. An item that
    // exists but lies elsewhere is logged by CheckInInventory.
    CItem* item = inventory ? ItemCliFindItem(msg.U32(2)) : nullptr;
    if (item && CheckInInventory(*item, *inventory, "ItemOnTakeItem"))
        ItemCliTakeItemOut(*item);
    return 1;
}

int ItemOnExchange(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnExchange");
    CItem* item1 = inventory ? ItemCliCheckItem(msg.U32(2), "ItemOnExchange") : nullptr;
    CItem* item2 = item1 ? ItemCliCheckItem(msg.U32(3), "ItemOnExchange") : nullptr;
    // A null item2 also stands for a failed inventory or item1, so the items are safe to
    // dereference after it. Exchanging an item with itself is dropped silently, and both items
    // must lie in the inventory named.
    if (!item2 || item1 == item2 || !CheckInInventory(*item1, *inventory, "ItemOnExchange") ||
        !CheckInInventory(*item2, *inventory, "ItemOnExchange"))
        return 1;
    ItemCliExchangeItems(*item1, *item2);
    return 1;
}

int ItemOnHeldBundle(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnHeldBundle");
    CItem* item = nullptr;
    // Item 0 passes with a null item, which clears the held bundle. Unlike the hands of an equip
    // set, the bundle isn't required to lie in one of the inventory's bags.
    if (inventory && CheckItemOrNone(msg.U32(2), "ItemOnHeldBundle", &item))
        ItemCliSetHeldBundle(*inventory, item);
    return 1;
}

// ---- Gold ----
template <void (*Add)(CInventory&, int32_t), int32_t Sign>
int ItemOnGold(const void* record, void*) {
    const CItemRecord msg(record);
    // One body serves adding and subtracting, for carried and stored gold, by its template
    // arguments. The sign is applied in unsigned arithmetic, which wraps instead of overflowing:
    // with Sign -1 and 50 in the record, 0xFFFFFFFF * 50 gives 0xFFFFFFCE, which converts to -50.
    if (CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnGold"))
        Add(*inventory, int32_t(uint32_t(Sign) * msg.U32(2)));
    return 1;
}

// ---- Equip sets ----
bool CheckEquipSet(uint32_t set, const char* operation) {
    // The set indexes equipSets, so this has to hold before either equip set operation is called.
    if (set < ITEM_PLAYER_EQUIP_SETS)
        return true;
    LogMsg(2, "%s: equip set %u refused", operation, set);
    return false;
}

int ItemOnEquipSet(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnEquipSet");
    if (!inventory || !CheckEquipSet(msg.U8(2), "ItemOnEquipSet"))
        return 1;
    // Main hand in word 3, off hand in word 4; a 0 leaves that hand null. Both are checked before
    // the set is changed, so a bad off hand doesn't leave a set with only its main hand replaced.
    CItem* hands[2];
    for (uint32_t hand = 0; hand < 2; ++hand)
        if (!CheckItemOrNone(msg.U32(3 + hand), "ItemOnEquipSet", &hands[hand]) ||
            (hands[hand] && !CheckInInventory(*hands[hand], *inventory, "ItemOnEquipSet")))
            return 1;
    ItemCliSetEquipSet(*inventory, msg.U8(2), hands[0], hands[1]);
    return 1;
}

int ItemOnCurrentEquipSet(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnCurrentEquipSet");
    if (inventory && CheckEquipSet(msg.U8(2), "ItemOnCurrentEquipSet"))
        ItemCliSetCurrentEquipSet(*inventory, msg.U8(2));
    return 1;
}

int ItemOnEquipSpec(const void* record, void*) {
    const auto& msg = *static_cast<const MsgEquipSpec*>(record);
    CInventory* inventory = ItemCliFindInventory(msg.inventoryId);
    // The spec's storage is made on the first request, so a spec that arrives for an inventory
    // without one is dropped, as is one for an unknown inventory. Neither case is logged.
    if (!inventory || !inventory->m_equipSpec)
        return 1;
    ItemClient::CEquipSpec& spec = *inventory->m_equipSpec;
    spec.count = msg.count;
    for (uint32_t index = 0; index < msg.count; ++index) {
        const auto& from = msg.entries[index];
        auto& to = spec.entries[index];
        // Clears what an earlier spec left in the entry. With one upgrade now where there were
        // three, upgrades[1] and upgrades[2] read 0 and not the old values.
        to = {};
        to.equipSlot = from.equipSlot;
        to.pvpItem = from.pvpItem;
        // An entry has room for three upgrades, so a count of 5 is stored as 3. The copy below
        // uses the limited count, and getters can rely on it as an index bound.
        to.upgradeCount = std::min<uint32_t>(from.upgradeCount, 3);
        std::copy(from.upgrades, from.upgrades + to.upgradeCount, to.upgrades);
        to.colour = from.colour;
    }
    // Set after the entries are filled and before the windows are told, so a window that reads the
    // spec on hearing of it finds it complete and marked valid.
    spec.valid = 1;
    ItemCliUi::Send<ITEM_UI_MSG_EQUIP_SPEC>(msg.inventoryId);
    return 1;
}

// ---- Forwarded to the windows ----
int ItemOnWeaponBar(const void* record, void*) {
    const CItemRecord msg(record);
    // Other values of the first byte are consumed without effect. The payload's first field is a
    // fixed 0, not taken from the message.
    if (msg.U8(1) == 3)
        ItemCliUi::Send<ITEM_UI_MSG_WEAPON_BAR>({0, msg.U32(2)});
    return 1;
}

int ItemOnBookSound(const void* record, void*) {
    ItemCliUi::Send<ITEM_UI_MSG_BOOK_SOUND>(CItemRecord(record).U32(1));
    return 1;
}

int ItemOnBookOpen(const void* record, void*) {
    const CItemRecord msg(record);
    ItemCliUi::Send<ITEM_UI_MSG_BOOK>({msg.U32(1), msg.U32(2)});
    return 1;
}

int ItemOnSkillTome(const void* record, void*) {
    const CItemRecord msg(record);
    ItemCliUi::Send<ITEM_UI_MSG_SKILL_TOME>({msg.U32(1), msg.U8(2), msg.U8(3)});
    return 1;
}

// The list's words past its count stay 0: the windows read all three.
int ItemOnSalvageStart(const void* record, void*) {
    const auto& msg = *static_cast<const MsgWordsAndList*>(record);
    // The empty braces zero all three elements before the copy. With a count of 2 the third stays
    // 0, and a count above 3 is cut to 3, the size of both arrays.
    ItemCliMsgSalvageStart payload = {msg.first & 0xFFFF, msg.second, {}};
    std::copy(msg.elements, msg.elements + std::min<uint32_t>(msg.count, 3), payload.elements);
    ItemCliUi::Send<ITEM_UI_MSG_SALVAGE_START>(payload);
    return 1;
}

int ItemOnUpgradeSelected(const void* record, void*) {
    const auto& msg = *static_cast<const MsgWordsAndList*>(record);
    // Same treatment as in ItemOnSalvageStart, but this payload takes the three elements as
    // separate fields, so they go through a local array that starts out as zeros.
    uint32_t elements[3] = {};
    std::copy(msg.elements, msg.elements + std::min<uint32_t>(msg.count, 3), elements);
    ItemCliUi::Send<ITEM_UI_MSG_UPGRADE_SELECTED>(
        {msg.first & 0xFFFF, msg.second, elements[0], elements[1], elements[2]});
    return 1;
}

// For messages whose arrival is all they say: the record isn't read, and the table below picks the
// UI message through Id.
template <uint32_t Id>
int ItemOnSignal(const void*, void*) {
    ItemCliUi::Send<Id>();
    return 1;
}

// Like ItemOnSignal, but passes on the low byte of the record's first word as the payload.
template <uint32_t Id>
int ItemOnByte(const void* record, void*) {
    ItemCliUi::Send<Id>(CItemRecord(record).U8(1));
    return 1;
}

int ItemOnUpgradeReady(const void* record, void*) {
    const CItemRecord msg(record);
    ItemCliUi::Send<ITEM_UI_MSG_UPGRADE_READY>({msg.U8(1), msg.U32(2)});
    return 1;
}

// ---- Items in the world ----
int ItemOnPickedUp(const void* record, void*) {
    // Goes to the item views instead of the windows' broadcast. Both ids are read as 16 bits, and
    // no item record is looked up or changed.
    const CItemRecord msg(record);
    ItemCliGetViews().AvItemPickedUp(msg.U16(1), msg.U16(2));
    return 1;
}

// Returns 1 as the other stubs do, so ITEM_MSG_UNUSED_316 counts as handled and has no effect.
int ItemOnIgnored(const void*, void*) {
    return 1;
}

// Ties each message to its stub; a new message needs its entry here to be received. The ItemOnGold
// entries stand in an extra pair of parentheses because the comma between their template arguments
// would otherwise split them into two macro arguments. The timer, book text, file and market
// handlers come from ItemCliTimer.cpp.
const MsgRecvEntry s_msgs[] = {
    MSG_RECV_ENTRY(ITEM_MSG_TIMER_START, ItemOnAssignStart),
    MSG_RECV_ENTRY(ITEM_MSG_BOOK_SOUND, ItemOnBookSound),
    MSG_RECV_ENTRY(ITEM_MSG_BOOK_OPEN, ItemOnBookOpen),
    MSG_RECV_ENTRY(ITEM_MSG_BOOK_TEXT, ItemOnBookTexts),
    MSG_RECV_ENTRY(ITEM_MSG_QUANTITY, ItemOnQuantity),
    MSG_RECV_ENTRY(ITEM_MSG_CUSTOMIZED, ItemOnCustomized),
    MSG_RECV_ENTRY(ITEM_MSG_FILE, ItemOnFile),
    MSG_RECV_ENTRY(ITEM_MSG_WEAPON_BAR, ItemOnWeaponBar),
    MSG_RECV_ENTRY(ITEM_MSG_UNUSED_316, ItemOnIgnored),
    MSG_RECV_ENTRY(ITEM_MSG_PUT_ITEM, ItemOnPutItem),
    MSG_RECV_ENTRY(ITEM_MSG_CREATE_BAG, ItemOnCreateBag),
    MSG_RECV_ENTRY(ITEM_MSG_GOLD_ADD, (ItemOnGold<ItemCliAddGold, 1>)),
    MSG_RECV_ENTRY(ITEM_MSG_STORAGE_GOLD_ADD, (ItemOnGold<ItemCliAddStorageGold, 1>)),
    MSG_RECV_ENTRY(ITEM_MSG_DESTROY_INVENTORY, ItemOnDestroyInventory),
    MSG_RECV_ENTRY(ITEM_MSG_COMPACT_BAG, ItemOnCompactBag),
    MSG_RECV_ENTRY(ITEM_MSG_CREATE_INVENTORY, ItemOnCreateInventory),
    MSG_RECV_ENTRY(ITEM_MSG_REMOVE_INVENTORY, ItemOnDestroyInventory),
    MSG_RECV_ENTRY(ITEM_MSG_USE_AS_BAG, ItemOnUseAsBag),
    MSG_RECV_ENTRY(ITEM_MSG_EQUIP_SET, ItemOnEquipSet),
    MSG_RECV_ENTRY(ITEM_MSG_CURRENT_EQUIP_SET, ItemOnCurrentEquipSet),
    MSG_RECV_ENTRY(ITEM_MSG_RESIZE_BAG, ItemOnResizeBag),
    MSG_RECV_ENTRY(ITEM_MSG_MOVE_ITEM, ItemOnMoveItem),
    MSG_RECV_ENTRY(ITEM_MSG_SWAP_BAGS, ItemOnSwapBags),
    MSG_RECV_ENTRY(ITEM_MSG_TAKE_ITEM, ItemOnTakeItem),
    MSG_RECV_ENTRY(ITEM_MSG_REMOVE_BAG, ItemOnRemoveBag),
    MSG_RECV_ENTRY(ITEM_MSG_GOLD_SUB, (ItemOnGold<ItemCliAddGold, -1>)),
    MSG_RECV_ENTRY(ITEM_MSG_STORAGE_GOLD_SUB, (ItemOnGold<ItemCliAddStorageGold, -1>)),
    MSG_RECV_ENTRY(ITEM_MSG_HELD_BUNDLE, ItemOnHeldBundle),
    MSG_RECV_ENTRY(ITEM_MSG_EXCHANGE, ItemOnExchange),
    MSG_RECV_ENTRY(ITEM_MSG_BAG_INTO_BAG, ItemOnBagIntoBag),
    MSG_RECV_ENTRY(ITEM_MSG_SKILL_TOME, ItemOnSkillTome),
    MSG_RECV_ENTRY(ITEM_MSG_PRICE, ItemOnPrice),
    MSG_RECV_ENTRY(ITEM_MSG_PRICE_CLEAR, ItemOnPriceClear),
    MSG_RECV_ENTRY(ITEM_MSG_MARKET_ENTRY, ItemOnMarketEntry),
    MSG_RECV_ENTRY(ITEM_MSG_MARKET_COMMIT, ItemOnMarketCommit),
    MSG_RECV_ENTRY(ITEM_MSG_TIMER_END, ItemOnAssignEnd),
    MSG_RECV_ENTRY(ITEM_MSG_PROFESSION, ItemOnProfession),
    MSG_RECV_ENTRY(ITEM_MSG_ITEM_PAIR, ItemOnPair),
    MSG_RECV_ENTRY(ITEM_MSG_EQUIP_SPEC, ItemOnEquipSpec),
    MSG_RECV_ENTRY(ITEM_MSG_REPLACE_ITEM, ItemOnReplaceItem),
    MSG_RECV_ENTRY(ITEM_MSG_ITEM, ItemOnItemCreate),
    MSG_RECV_ENTRY(ITEM_MSG_ITEM_NEW, ItemOnItemReplace),
    MSG_RECV_ENTRY(ITEM_MSG_DETAILS, ItemOnDetails),
    MSG_RECV_ENTRY(ITEM_MSG_ITEM_DETAILS, ItemOnItemDetails),
    MSG_RECV_ENTRY(ITEM_MSG_ITEM_NEW_DETAILS, ItemOnItemNewDetails),
    MSG_RECV_ENTRY(ITEM_MSG_SALVAGE_START, ItemOnSalvageStart),
    MSG_RECV_ENTRY(ITEM_MSG_SALVAGE_DONE, ItemOnSignal<ITEM_UI_MSG_SALVAGE_DONE>),
    MSG_RECV_ENTRY(ITEM_MSG_SALVAGE_356, ItemOnSignal<ITEM_UI_MSG_SALVAGE_356>),
    MSG_RECV_ENTRY(ITEM_MSG_SALVAGE_CANCELLED, ItemOnSignal<ITEM_UI_MSG_SALVAGE_CANCELLED>),
    MSG_RECV_ENTRY(ITEM_MSG_SALVAGE_ENDED, ItemOnByte<ITEM_UI_MSG_SALVAGE_ENDED>),
    MSG_RECV_ENTRY(ITEM_MSG_PICKED_UP, ItemOnPickedUp),
    MSG_RECV_ENTRY(ITEM_MSG_UPGRADE_READY, ItemOnUpgradeReady),
    MSG_RECV_ENTRY(ITEM_MSG_UPGRADE_SELECTED, ItemOnUpgradeSelected),
    MSG_RECV_ENTRY(ITEM_MSG_UPGRADE_DONE, ItemOnSignal<ITEM_UI_MSG_UPGRADE_DONE>),
    MSG_RECV_ENTRY(ITEM_MSG_UPGRADE_363, ItemOnSignal<ITEM_UI_MSG_UPGRADE_363>),
    MSG_RECV_ENTRY(ITEM_MSG_UPGRADE_364, ItemOnByte<ITEM_UI_MSG_UPGRADE_364>),
};
// The API's commands; those no operation sends are filed all the same.
const MsgSendEntry s_cmds[] = {
    MSG_SEND_ENTRY(ITEM_CMD_BOOK_ACT),
    MSG_SEND_ENTRY(ITEM_CMD_BOOK_PUT),
    MSG_SEND_ENTRY(ITEM_CMD_BOOK_TAKE),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_102),
    MSG_SEND_ENTRY(ITEM_CMD_DESTROY),
    MSG_SEND_ENTRY(ITEM_CMD_DYE),
    MSG_SEND_ENTRY(ITEM_CMD_USE_AS_BAG),
    MSG_SEND_ENTRY(ITEM_CMD_APPLY),
    MSG_SEND_ENTRY(ITEM_CMD_TOME),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_108),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_109),
    MSG_SEND_ENTRY(ITEM_CMD_USE),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_111),
    MSG_SEND_ENTRY(ITEM_CMD_MOVE),
    MSG_SEND_ENTRY(ITEM_CMD_BAG_OPEN),
    MSG_SEND_ENTRY(ITEM_CMD_BAG_SETTING),
    MSG_SEND_ENTRY(ITEM_CMD_SPLIT),
    MSG_SEND_ENTRY(ITEM_CMD_APPLY_OTHER),
    MSG_SEND_ENTRY(ITEM_CMD_SALVAGE_CANCEL),
    MSG_SEND_ENTRY(ITEM_CMD_SALVAGE_ACCEPT),
    MSG_SEND_ENTRY(ITEM_CMD_SALVAGE_MATERIALS),
    MSG_SEND_ENTRY(ITEM_CMD_SALVAGE_UPGRADE),
    MSG_SEND_ENTRY(ITEM_CMD_STORAGE_GOLD),
    MSG_SEND_ENTRY(ITEM_CMD_BAG_PLACE),
    MSG_SEND_ENTRY(ITEM_CMD_BAG_ACT),
    MSG_SEND_ENTRY(ITEM_CMD_UPGRADE_APPLY),
    MSG_SEND_ENTRY(ITEM_CMD_UPGRADE_TARGET),
    MSG_SEND_ENTRY(ITEM_CMD_UPGRADE_CONFIRM),
    MSG_SEND_ENTRY(ITEM_CMD_UPGRADE_CANCEL),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_129),
    MSG_SEND_ENTRY(ITEM_CMD_CREATION_COLOR),
    MSG_SEND_ENTRY(ITEM_CMD_EQUIP_SPEC),
    MSG_SEND_ENTRY(ITEM_CMD_PVP_ITEM),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_133),
};

}   // namespace

// Hands both tables to the channel with their lengths taken from the arrays, so adding an entry
// needs no change here. The tables have static storage and stay in place for the whole run.
void ItemCliRegisterMessages() {
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, s_cmds, uint32_t(std::size(s_cmds)), s_msgs,
                       uint32_t(std::size(s_msgs)));
}

// Lies outside the unnamed namespace because ItemCliInt.h offers it to the item client's other
// units. A caller for whom 0 is a valid "no item" has to sort that out first, as CheckItemOrNone
// does, or the 0 goes through the lookup like any id.
CItem* ItemCliCheckItem(uint32_t itemId, const char* operation) {
    CItem* item = ItemCliFindItem(itemId);
    if (!item)
        LogMsg(2, "%s: unknown item %u", operation, itemId);
    return item;
}
