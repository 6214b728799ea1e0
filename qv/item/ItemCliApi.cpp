// The item client's API: the getters the windows read items, bags, inventories and equip sets
// through, and the commands that ask the server to act on them. Getters read the context of the
// calling thread; commands assert their arguments (our callers' invariants) and send one message.
// The soft conditions (a move without room, a bag slot without a bag) send nothing and say so
// only through a result.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/text/Text.h"
#include "qv/item/ItemCliInt.h"

using ItemClient::CBag;
using ItemClient::CInventory;
using ItemClient::CItem;

namespace {

// Modifiers the getters read.
enum : uint32_t {
    MOD_ATTRIBUTE = 1,
    MOD_DAMAGE_TYPE = 587,
    MOD_DYE = 590,
    MOD_ELEMENT = 592,
    MOD_AGENT_VALUE = 598,
    MOD_UPGRADE_TYPE = 603,
    MOD_TOOL = 606,
    MOD_UNLOCK = 614,
    MOD_PVP_ITEM = 630,
    MOD_PVP_ATTRIBUTE = 633,
    MOD_BOOK_PAGES = 648,
};

// This is reported when a PvP row carries neither attribute modifier, so callers compare against
// it to tell that nothing was found.
constexpr uint32_t NO_ATTRIBUTE = 51;
constexpr uint32_t TEXT_SEPARATOR = 2;
constexpr uint32_t TEXT_CUSTOMIZED_FOR = 2503;
constexpr uint32_t TEXT_NOTE = 77462;

// Commands also call this for its assertion alone and drop the reference, which proves that the id
// is known on this thread before anything is sent. The reference points at the client's own item,
// not at a copy.
CItem& ApiItem(uint32_t itemId) {
    CItem* item = ItemCliFindItem(itemId);
    ASSERT_TEXT(item, "item");
    return *item;
}

// Getters that read type, profession or modifier words go through this where they need the item's
// full detail. Asking for an item that is known but not yet detailed trips the assertion instead
// of answering with a default.
CItem& ApiDetailed(uint32_t itemId) {
    CItem& item = ApiItem(itemId);
    ASSERT_TEXT(item.IsDetailHigh(), "item->IsDetailHigh()");
    return item;
}

// Callers treat a missing current inventory as a broken precondition here. CurrentBag takes the
// softer path and answers null for the same state.
CInventory& ApiCurrent() {
    CInventory* inventory = ItemCliCtx().current;
    ASSERT_TEXT(inventory, "inventory");
    return *inventory;
}

CInventory& ApiInventory(uint32_t inventoryId) {
    CInventory* inventory = ItemCliFindInventory(inventoryId);
    ASSERT_TEXT(inventory, "inventory");
    return *inventory;
}

// The bag at a slot of the current inventory; null when there is none (or no inventory).
CBag* CurrentBag(uint32_t bagSlot) {
    const CInventory* inventory = ItemCliCtx().current;
    // The range test comes before the index, so getters may pass an oversized slot and get null
    // back. ItemCliGetBagSize and ItemCliGetBagItemId rely on this, as they check nothing
    // themselves.
    return inventory && bagSlot < ITEM_BAG_SLOTS ? inventory->m_bag[bagSlot] : nullptr;
}

// Id 0 stands for no item throughout this API, so an empty slot can be reported without a separate
// flag.
uint32_t IdOf(const CItem* item) {
    return item ? item->itemId : 0;
}

// The pointer aims into the string's own buffer, so it is good only while that string is neither
// changed nor destroyed. An empty text becomes null, which is how AddInfoNotes recognises that
// there is no info yet.
const char16_t* OrNull(const std::u16string& text) {
    return text.empty() ? nullptr : text.c_str();
}

// The array length is deduced from the argument, so a braced list sets the size of the message:
// two words give 8 bytes, five give 20. Adding or dropping a word at a call therefore changes the
// message length.
template <size_t N>
void Send(const uint32_t (&record)[N]) {
    ItemCliSend(record, uint32_t(sizeof record));
}

// The first carried bag with a free slot: its bag slot, ITEM_BAG_SLOTS when none.
uint32_t FirstFreeCarriedBag(const CInventory& inventory) {
    for (uint32_t bagSlot = ITEM_BAG_SLOT_BASIC_FIRST; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
         ++bagSlot) {
        const CBag* bag = inventory.m_bag[bagSlot];
        // A bag is full when its item count reaches its slot count: 20 items in 20 slots is
        // skipped, 19 in 20 is taken. Lower bag slots win because the scan runs upwards.
        if (bag && bag->itemCount < bag->items.size())
            return bagSlot;
    }
    return ITEM_BAG_SLOTS;
}

// Where a move or split goes: the target bag, or null when it must not be sent.
const CBag* MoveTarget(const CItem& item, int32_t bagSlot, uint32_t slot) {
    const CInventory& inventory = ApiCurrent();
    // Minus one asks for the first carried bag with room. Other negative values turn into huge
    // unsigned numbers, so the range test below rejects them together with ITEM_BAG_SLOTS, the
    // result when no carried bag has room.
    const uint32_t target = bagSlot == -1 ? FirstFreeCarriedBag(inventory) : uint32_t(bagSlot);
    if (target >= ITEM_BAG_SLOTS)
        return nullptr;
    const CBag* bag = inventory.m_bag[target];
    // Moving an item onto the place it already holds is refused, as is an empty bag slot. The test
    // runs on the resolved bag, so it also catches minus one choosing the bag the item is in.
    if (!bag || (item.container == bag && item.slot == slot))
        return nullptr;
    return bag;
}

// The result borrows the item's name and modifier words instead of copying them, so it must be
// used before the item changes. The quantity is the caller's choice because several getters
// compose for one piece of a larger stack.
ItemCliComposeInput ComposeInput(const CItem& item, uint32_t nameFlags, uint32_t quantity,
                                 uint32_t value) {
    return {OrNull(item.baseName),
            quantity,
            item.data.type,
            value,
            nameFlags,
            item.data.flags,
            item.data.value,
            item.price,
            item.codes.empty() ? nullptr : item.codes.data(),
            uint32_t(item.codes.size())};
}

// The info text's additions every name getter makes: the customized-for line (flag 4) and the
// note of items that carry one (flag 0x10).
const char16_t* AddInfoNotes(const CItem& item, uint32_t nameFlags, const char16_t* info) {
    // Each note starts the text when there is none and is otherwise joined after a separator, so a
    // lone note has no leading separator. The order matters: the customized-for line comes first,
    // and the second note then sees it as existing info.
    if ((nameFlags & 0x4) && !item.customizedFor.empty()) {
        info = info ? TextConcatParams(TextConcat(info, TEXT_SEPARATOR), TEXT_CUSTOMIZED_FOR, 7,
                                       item.customizedFor.c_str(), 0)
                    : TextEncodeParams(TEXT_CUSTOMIZED_FOR, 7, item.customizedFor.c_str(), 0);
    }
    if ((nameFlags & 0x10) && (item.data.flags & ITEM_DATA_FLAG_NOTE))
        info =
            info ? TextConcat(TextConcat(info, TEXT_SEPARATOR), TEXT_NOTE) : TextEncode(TEXT_NOTE);
    return info;
}

// The PvP item row of an index the caller vouches for.
const ConstItemPvp& PvpItem(uint32_t pvpIndex) {
    const ConstItemPvp* row = ConstItemPvpGetItem(pvpIndex);
    ASSERT(row);
    return *row;
}

}   // namespace

// The terminator is not counted, and a null list counts as 0. A list that is not null must end in
// ITEM_CODE_TERMINATOR, since nothing else stops the loop.
uint32_t ItemCliCodeCount(const uint32_t* codes) {
    uint32_t count = 0;
    while (codes && codes[count] != ITEM_CODE_TERMINATOR)
        ++count;
    return count;
}

// ---- Modifier lookups ----
uint32_t ItemCliCodeGetArg(const CItem& item, uint32_t modifier, uint32_t otherwise) {
    // Words at or above the terminator value are passed over before they are decoded, so the
    // terminator cannot match a modifier. The first match wins and later words with the same
    // modifier are ignored.
    for (uint32_t word : item.codes)
        if (word < ITEM_CODE_TERMINATOR && ItemCodeModifier(word) == modifier)
            return ItemCodeArg(word);
    return otherwise;
}

// This is the same search as ItemCliCodeGetArg, but it decodes the word with ItemCodeField. The
// caller picks the fallback, usually the count of the enumeration being read, so that absent stays
// distinct from a valid 0.
uint32_t ItemCliCodeGetField(const CItem& item, uint32_t modifier, uint32_t otherwise) {
    for (uint32_t word : item.codes)
        if (word < ITEM_CODE_TERMINATOR && ItemCodeModifier(word) == modifier)
            return ItemCodeField(word);
    return otherwise;
}

// ---- Getters ----
uint32_t ItemCliGetFormula(uint32_t itemId) {
    return ApiItem(itemId).formula;
}

uint32_t ItemCliGetFormulaValue(uint32_t itemId) {
    const CItem& item = ApiItem(itemId);
    // A formula equal to ITEM_FORMULAS hides the stored value and reports 0.
    return item.formula == ITEM_FORMULAS ? 0 : item.formulaValue;
}

uint32_t ItemCliGetProfession(uint32_t itemId) {
    return ApiDetailed(itemId).profession;
}

uint32_t ItemCliGetItemSlot(uint32_t itemId) {
    return ApiItem(itemId).slot;
}

uint32_t ItemCliGetEquipSetMask(uint32_t itemId) {
    return ApiItem(itemId).equipSetMask;
}

uint32_t ItemCliIsInInventory(uint32_t itemId) {
    return ApiItem(itemId).IsInInventory() ? 1 : 0;
}

uint32_t ItemCliIsCustomized(uint32_t itemId) {
    return ApiDetailed(itemId).customizedFor.empty() ? 0 : 1;
}

// A quantity of 0 passes as well as 1; a customized item or one with the not-plain flag fails
// whatever its quantity.
uint32_t ItemCliIsPlainSingle(uint32_t itemId) {
    const CItem& item = ApiItem(itemId);
    return item.quantity <= 1 && item.customizedFor.empty() &&
                   !(item.data.flags & ITEM_DATA_FLAG_NOT_PLAIN)
               ? 1
               : 0;
}

// Unlike the getters built on ApiItem, this tolerates an unknown or undetailed item and answers 0
// with a zeroed id. The loot flag splits items into two groups, so for a detailed item exactly one
// of the two public wrappers succeeds.
static uint32_t ItemCliGetDef(uint32_t itemId, bool loot, uint32_t* defId) {
    ASSERT(defId);
    const CItem* item = ItemCliFindItem(itemId);
    if (item && item->IsDetailHigh() && bool(item->data.flags & ITEM_DATA_FLAG_LOOT_DEF) == loot) {
        *defId = item->defId;
        return 1;
    }
    *defId = 0;
    return 0;
}

uint32_t ItemCliGetItemDef(uint32_t itemId, uint32_t* defId) {
    return ItemCliGetDef(itemId, false, defId);
}

uint32_t ItemCliGetLootDef(uint32_t itemId, uint32_t* defId) {
    return ItemCliGetDef(itemId, true, defId);
}

uint32_t ItemCliGetEquipSlotMask(uint32_t itemId) {
    return ItemTypeGetEquipSlotMask(ApiDetailed(itemId).data.type);
}

uint32_t ItemCliTypeGetEquipSlot(uint32_t type) {
    return ItemTypeGetEquipSlot(type);
}

uint32_t ItemCliIsEquippable(uint32_t itemId) {
    const CItem& item = ApiDetailed(itemId);
    if (!item.data.type || ItemTypeGetEquipSlot(item.data.type) == ITEM_EQUIP_SLOT_NONE)
        return 0;
    // Lying in the auxiliary bag rules an item out even when its type has an equip slot. An item
    // without a container still counts as equippable.
    return item.container && item.container->bagSlot == ITEM_BAG_SLOT_AUXILIARY ? 0 : 1;
}

uint32_t ItemCliGetBagSlot(uint32_t itemId) {
    const CItem& item = ApiItem(itemId);
    // ITEM_BAG_SLOTS, one past the last valid slot, means that the item lies in no bag.
    return item.container ? item.container->bagSlot : uint32_t(ITEM_BAG_SLOTS);
}

// This looks at the bag that the item itself has become, not at the bag it lies in, which is what
// ItemCliGetBagSlot reports. A bag item not in use as a bag leaves the defaults: ITEM_BAG_SLOTS
// and 0.
void ItemCliBagItemGetSlot(uint32_t itemId, uint32_t* bagSlot, uint32_t* count) {
    ASSERT(bagSlot && count);
    const CItem& item = ApiItem(itemId);
    *bagSlot = ITEM_BAG_SLOTS;
    *count = 0;
    if (item.data.type == ITEM_TYPE_BAG && item.bag) {
        *bagSlot = item.bag->bagSlot;
        *count = item.bag->itemCount;
    }
}

// Items that are not components answer ITEM_TYPES even if they carry the modifier.
uint32_t ItemCliGetUpgradeType(uint32_t itemId) {
    const CItem& item = ApiDetailed(itemId);
    return item.data.type == ITEM_TYPE_COMPONENT
               ? ItemCliCodeGetField(item, MOD_UPGRADE_TYPE, ITEM_TYPES)
               : uint32_t(ITEM_TYPES);
}

uint32_t ItemCliGetDamageType(uint32_t itemId) {
    return ItemCliCodeGetField(ApiDetailed(itemId), MOD_DAMAGE_TYPE, ITEM_DAMAGE_TYPES);
}

uint32_t ItemCliGetElement(uint32_t itemId) {
    return ItemCliCodeGetField(ApiDetailed(itemId), MOD_ELEMENT, ITEM_ELEMENTS);
}

uint32_t ItemCliGetToolType(uint32_t itemId) {
    return ItemCliCodeGetField(ApiDetailed(itemId), MOD_TOOL, ITEM_TOOLS);
}

// The component out and the result read one modifier with two defaults: no dye mixes nothing (0)
// and names no colour (ITEM_COLORS).
uint32_t ItemCliGetDyeComponents(uint32_t itemId, uint32_t* components) {
    ASSERT(components);
    const CItem& item = ApiDetailed(itemId);
    *components = ItemCliCodeGetArg(item, MOD_DYE, 0);
    return ItemCliCodeGetArg(item, MOD_DYE, ITEM_COLORS);
}

uint32_t ItemCliGetAgentValue(uint32_t itemId) {
    return ItemCliCodeGetArg(ApiDetailed(itemId), MOD_AGENT_VALUE, 0);
}

uint32_t ItemCliGetUnlockValue(uint32_t itemId) {
    return ItemCliCodeGetArg(ApiDetailed(itemId), MOD_UNLOCK, 0);
}

uint32_t ItemCliGetBookIndex(uint32_t itemId) {
    return ItemCliCodeGetArg(ApiDetailed(itemId), ITEM_MODIFIER_BOOK, ITEM_BOOKS);
}

uint32_t ItemCliGetBookPageMask(uint32_t itemId) {
    return ItemCliCodeGetArg(ApiDetailed(itemId), MOD_BOOK_PAGES, 0);
}

uint32_t ItemCliGetPvpItemIndex(uint32_t itemId) {
    const CItem& item = ApiDetailed(itemId);
    if (!(item.data.flags & ITEM_DATA_FLAG_PVP))
        return 0;
    uint32_t index = ItemCliCodeGetArg(item, MOD_PVP_ITEM, 0);
    // The index comes from the item's data, so it is brought into range before PvpItem, which
    // would assert on a missing row. A row without an item id also gives 0, so a result of 0 can
    // mean row 0 or no usable row.
    if (index >= ITEM_PVP_ITEM_COUNT)
        index = 0;
    return PvpItem(index).itemId ? index : 0;
}

const char16_t* ItemCliGetElementName(uint32_t element) {
    const ConstItemElement* row = ConstItemGetElement(element);
    ASSERT(row);
    return TextEncode(row->textId);
}

const char16_t* ItemCliFormatGold(uint32_t amount, uint32_t shortForm) {
    return ItemTextFormatGold(amount, shortForm);
}

// ---- Names ----
const char16_t* ItemCliGetName(uint32_t itemId, uint32_t nameFlags, uint32_t quantity) {
    const CItem& item = ApiItem(itemId);
    // Flags 1 and 2 together with no quantity override ask for what is already stored on the item,
    // so no composing is needed. With flags 3, quantity 0 returns the stored name while quantity 5
    // composes one for five.
    if ((nameFlags & 3) == 3 && !quantity)
        return OrNull(item.name);
    if (!quantity)
        quantity = item.quantity;
    const char16_t* name = nullptr;
    // Without flag 2 the name is composed for a single piece whatever the quantity: flags 1 on a
    // stack of 20 passes 1, flags 3 with an override of 5 passes 5.
    ItemCliCompose(ComposeInput(item, nameFlags, nameFlags & 2 ? quantity : 1, 0), &name, nullptr);
    return name;
}

void ItemCliGetNameAndInfo(uint32_t itemId, uint32_t nameFlags, uint32_t quantity, uint32_t value,
                           const char16_t** name, const char16_t** info) {
    ASSERT(name);
    const CItem& item = ApiItem(itemId);
    const char16_t* composedInfo = nullptr;
    // The mask leaves out flag 2, so both 0xFD and 0xFF take the stored texts: 0xFF gets the stack
    // name and 0xFD the singular one. A quantity override forces composing, because the stored
    // name knows only the item's own quantity.
    if ((nameFlags & 0xFD) == 0xFD && !quantity) {
        *name = OrNull(nameFlags & 2 ? item.name : item.singularName);
        composedInfo = OrNull(item.description);
    } else {
        if (!quantity)
            quantity = item.quantity;
        ItemCliCompose(ComposeInput(item, nameFlags, nameFlags & 2 ? quantity : 1, value), name,
                       info ? &composedInfo : nullptr);
    }
    // The notes are added after either path, so the stored description gets them too. The info
    // pointer is optional, while the name pointer is asserted.
    if (info)
        *info = AddInfoNotes(item, nameFlags, composedInfo);
}

void ItemCliGetNameInfo(uint32_t itemId, uint32_t nameFlags, uint32_t quantity,
                        const char16_t** name, const char16_t** info) {
    ItemCliGetNameAndInfo(itemId, nameFlags, quantity, 0, name, info);
}

const char16_t* ItemCliGetDescription(uint32_t itemId, uint32_t nameFlags, uint32_t value) {
    const CItem& item = ApiItem(itemId);
    const char16_t* info = nullptr;
    // The stored description serves only when there is no value and flags 0xE5 are all set. Flags
    // 2, 8 and 0x10 are left out of the test, so setting or clearing them does not force
    // composing; flag 0x10 is handled afterwards by AddInfoNotes.
    if (!value && (nameFlags & 0xE5) == 0xE5)
        info = OrNull(item.description);
    else
        ItemCliCompose(ComposeInput(item, nameFlags, item.quantity, value), nullptr, &info);
    return AddInfoNotes(item, nameFlags, info);
}

// A PvP item's row carries no ItemData flags of its own: it composes as a plain item of its type.
void ItemCliPvpItemGetName(uint32_t pvpIndex, uint32_t nameFlags, const char16_t** name,
                           const char16_t** info) {
    ASSERT(pvpIndex < ITEM_PVP_ITEM_COUNT);
    const ConstItemPvp& row = PvpItem(pvpIndex);
    const char16_t* baseName = TextEncode(row.nameTextId);
    // ItemCliCodeCount stops before the terminator, so one is added to pass it along: three
    // modifier words give a count of 4.
    const uint32_t codes = ItemCliCodeCount(row.modifiers) + 1;   // with the terminator
    const ItemCliComposeInput input = {baseName, 1, row.itemType,  0,    nameFlags, 0,
                                       0,        0, row.modifiers, codes};
    ItemCliCompose(input, name, info);
}

// The modifier words come from the caller while the text and flags come from the unlock's row. Bit
// 0 of the row's flags is cleared before composing. The caller's count is passed on as given, with
// no search for a terminator.
void ItemCliPvpUnlockGetName(uint32_t unlockIndex, uint32_t nameFlags, uint32_t codeCount,
                             const uint32_t* codes, const char16_t** name, const char16_t** info) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(unlockIndex);
    ASSERT(row);
    const ItemCliComposeInput input = {TextEncode(row->textId),
                                       1,
                                       ITEM_TYPE_COMPONENT,
                                       0,
                                       nameFlags,
                                       row->flags & ~1u,
                                       0,
                                       0,
                                       codes,
                                       codeCount};
    ItemCliCompose(input, name, info);
}

// The last modifier 1 before the first 633 stands when no 633 follows; the defaults otherwise.
uint32_t ItemCliPvpItemGetAttribute(uint32_t pvpIndex, uint32_t* attribute, uint32_t* value) {
    ASSERT(attribute && value);
    ASSERT(pvpIndex < ITEM_PVP_ITEM_COUNT);
    *attribute = NO_ATTRIBUTE;
    *value = 0;
    // A word with modifier 633 ends the scan at once, while modifier 1 is only remembered. If
    // modifier 1 gives field 20 and low byte 9, and a later 633 gives 17 and 12, the outputs are
    // 17 and 12 with result 1; without the 633 they are 20 and 9 with result 0. So 0 does not mean
    // that the outputs are defaults.
    for (const uint32_t* code = PvpItem(pvpIndex).modifiers; code && *code != ITEM_CODE_TERMINATOR;
         ++code) {
        const uint32_t modifier = ItemCodeModifier(*code);
        if (modifier != MOD_PVP_ATTRIBUTE && modifier != MOD_ATTRIBUTE)
            continue;
        *attribute = ItemCodeField(*code);
        *value = *code & 0xFF;
        if (modifier == MOD_PVP_ATTRIBUTE)
            return 1;
    }
    return 0;
}

// The tests must all pass: the right type, a profession that is ITEM_PROFESSION_ANY or equal to
// the base's, matching flags, and an upgrade type the base accepts. Both items must be detailed,
// since each test reads detail data.
uint32_t ItemCliCanUpgrade(uint32_t baseItem, uint32_t componentItem) {
    const CItem& base = ApiDetailed(baseItem);
    const CItem& component = ApiDetailed(componentItem);
    if (component.data.type != ITEM_TYPE_COMPONENT)
        return 0;
    if (component.profession != ITEM_PROFESSION_ANY && component.profession != base.profession)
        return 0;
    if (!ItemUpgradeFitsItem(component.data.flags, base.data.type, base.data.flags, true))
        return 0;
    // A component may name several upgrade types, so this walks all its words instead of using
    // ItemCliCodeGetField, which would stop at the first. One accepted type is enough; a component
    // naming none is refused.
    for (uint32_t word : component.codes)
        if (word < ITEM_CODE_TERMINATOR && ItemCodeModifier(word) == MOD_UPGRADE_TYPE &&
            ItemTypeAcceptsUpgrade(ItemCodeField(word), base.data.type))
            return 1;
    return 0;
}

// ---- The current inventory ----
uint32_t ItemCliGetGold() {
    return uint32_t(ApiCurrent().gold);
}

uint32_t ItemCliGetStorageGold() {
    return uint32_t(ApiCurrent().storageGold);
}

uint32_t ItemCliGetStorageBagCount() {
    return ApiCurrent().storageBagCount;
}

uint32_t ItemCliGetCurrentEquipSet() {
    return ApiCurrent().currentSet;
}

void ItemCliGetEquipSet(uint32_t set, uint32_t pair[2]) {
    ASSERT_TEXT(set < ITEM_PLAYER_EQUIP_SETS, "set < ITEM_PLAYER_EQUIP_SETS");
    const CInventory& inventory = ApiCurrent();
    const CItem* main = inventory.equipSets[set][0];
    pair[0] = IdOf(main);
    // A two-handed main item occupies both hands, so the second id is reported as 0 even when the
    // set still holds an item there.
    pair[1] = main && (main->data.flags & ITEM_DATA_FLAG_TWO_HANDED)
                  ? 0
                  : IdOf(inventory.equipSets[set][1]);
}

// False means that the inventory is unknown. An empty slot, or an inventory without an equip bag,
// returns true with an item id of 0, so callers must test the id as well. The outputs are cleared
// first and are therefore defined on each path.
bool ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, uint32_t* item, uint32_t* active) {
    ASSERT(item);
    ASSERT(slot < ITEM_EQUIP_SLOTS);
    *item = 0;
    if (active)
        *active = 0;
    const CInventory* inventory = ItemCliFindInventory(inventoryId);
    if (!inventory)
        return false;
    const CItem* equipped = inventory->m_bagEquip ? inventory->m_bagEquip->GetItem(slot) : nullptr;
    if (equipped) {
        *item = equipped->itemId;
        if (active)
            *active = ItemCliActiveState(*inventory, *equipped, slot);
    }
    return true;
}

uint32_t ItemCliIsCarriedBagSlot(uint32_t bagSlot) {
    return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST ? 1 : 0;
}

uint32_t ItemCliGetBagId(int32_t bagSlot) {
    // Negative slots are caught before the cast and give 0, the same answer as for a slot without
    // a bag.
    const CBag* bag = bagSlot < 0 ? nullptr : CurrentBag(uint32_t(bagSlot));
    return bag ? bag->bagId : 0;
}

uint32_t ItemCliGetBagItemCount(uint32_t bagSlot) {
    ASSERT_TEXT(bagSlot < ITEM_BAG_SLOTS, "bagSlot < ITEM_BAG_SLOTS");
    const CBag* bag = CurrentBag(bagSlot);
    return bag ? bag->itemCount : 0;
}

uint32_t ItemCliGetBagSize(uint32_t bagSlot) {
    const CBag* bag = CurrentBag(bagSlot);
    return bag ? uint32_t(bag->items.size()) : 0;
}

uint32_t ItemCliGetBagItemId(uint32_t bagSlot) {
    const CBag* bag = CurrentBag(bagSlot);
    return bag ? IdOf(bag->bagItem) : 0;
}

// The vector is sized to the bag's slots, so an index in it is a slot number and gaps show as 0: a
// three-slot bag holding items 12 and 15 at its ends gives 12, 0, 15. Without a bag the vector is
// left as it was.
void ItemCliEnumBagItems(uint32_t bagSlot, std::vector<uint32_t>* items) {
    ASSERT(items);
    const CBag* bag = CurrentBag(bagSlot);
    if (!bag)
        return;
    items->resize(bag->items.size());
    std::transform(bag->items.begin(), bag->items.end(), items->begin(), IdOf);
}

// Pass 0 to start and then the last returned id to continue, until 0 comes back. The position is
// taken from the previous item itself, so that item must still exist in the current inventory, and
// moving it between calls moves the point where the search resumes.
uint32_t ItemCliFindCarriedItemByDef(uint32_t defId, uint32_t previous) {
    const CInventory& inventory = ApiCurrent();
    uint32_t bagSlot = ITEM_BAG_SLOT_BASIC_FIRST;
    uint32_t slot = 0;
    if (previous) {
        const CItem& after = ApiItem(previous);
        ASSERT(after.container && after.container->inventory == &inventory);
        if (after.container->bagType != ITEM_BAG_CARRIED)
            return 0;
        bagSlot = after.container->bagSlot;
        // The search resumes one slot past the previous match, so slot 4 continues at slot 5 of
        // the same bag. The outer loop resets the slot to 0 for later bags, which are searched
        // from their start.
        slot = after.slot + 1u;
    }
    for (; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot, slot = 0) {
        const CBag* bag = inventory.m_bag[bagSlot];
        for (; bag && slot < bag->items.size(); ++slot)
            if (const CItem* item = bag->items[slot]; item && item->defId == defId)
                return item->itemId;
    }
    return 0;
}

// Carried bags are written first and equipped items last, so a small buffer loses equipped items
// first. The count is what was written, not how many exist: with room for 10 and 14 items it is
// 10. A maximum of 0 permits a null buffer.
void ItemCliEnumCarriedAndEquipped(uint32_t inventoryId, uint32_t maximum, uint32_t* items,
                                   uint32_t* count) {
    ASSERT(count && (items || !maximum));
    const CInventory& inventory = ApiInventory(inventoryId);
    uint32_t found = 0;
    const auto take = [&](const CBag* bag) {
        // The conditional gives a temporary vector that the loop keeps alive, so a null bag simply
        // yields no items. For a real bag this copies the list of pointers, not the items.
        for (const CItem* item : bag ? bag->items : std::vector<CItem*>{})
            if (item && found < maximum)
                items[found++] = item->itemId;
    };
    for (uint32_t bagSlot = ITEM_BAG_SLOT_BASIC_FIRST; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
         ++bagSlot)
        take(inventory.m_bag[bagSlot]);
    take(inventory.m_bagEquip);
    *count = found;
}

uint32_t ItemCliHasEquipSpec(uint32_t inventoryId) {
    const CInventory* inventory = ItemCliFindInventory(inventoryId);
    return inventory && inventory->m_equipSpec && inventory->m_equipSpec->valid ? 1 : 0;
}

// The caller's buffer must hold ITEM_EQUIP_SPEC_BYTES, as that many bytes are written on success
// and on failure alike. Failure zeroes it, so no old content is left behind.
uint32_t ItemCliGetEquipSpec(uint32_t inventoryId, void* spec) {
    ASSERT(spec);
    if (!ItemCliHasEquipSpec(inventoryId)) {
        memset(spec, 0, ITEM_EQUIP_SPEC_BYTES);
        return 0;
    }
    // The second lookup needs no null test because ItemCliHasEquipSpec has just found both the
    // inventory and its spec.
    memcpy(spec, ItemCliFindInventory(inventoryId)->m_equipSpec.get(), ITEM_EQUIP_SPEC_BYTES);
    return 1;
}

// ---- Commands ----
void ItemCliBookAction(uint32_t bookItem) {
    ApiItem(bookItem);
    Send({ITEM_CMD_BOOK_ACT, bookItem});
}

void ItemCliBookInsertItem(uint32_t bookItem, uint32_t itemId, uint32_t page) {
    ApiItem(bookItem);
    ApiItem(itemId);
    Send({ITEM_CMD_BOOK_PUT, bookItem, itemId, page});
}

void ItemCliBookTakePage(uint32_t bookItem, uint32_t page, int32_t bagSlot, uint32_t slot) {
    ApiItem(bookItem);
    ASSERT_TEXT(page < ITEM_BOOK_PAGES, "page < 18");
    const CInventory& inventory = ApiCurrent();
    uint32_t bagId = 0;
    // Both minus one and ITEM_BAG_SLOTS mean that no bag was chosen, and the message then goes out
    // with bag id 0. A valid slot that holds no bag sends nothing.
    if (bagSlot != -1 && uint32_t(bagSlot) != ITEM_BAG_SLOTS) {
        ASSERT_TEXT(uint32_t(bagSlot) < ITEM_BAG_SLOTS, "bagSlot < ITEM_BAG_SLOTS");
        const CBag* bag = inventory.m_bag[bagSlot];
        if (!bag)
            return;
        bagId = bag->bagId;
    }
    Send({ITEM_CMD_BOOK_TAKE, bookItem, page, bagId, slot});
}

void ItemCliDestroyItem(uint32_t itemId) {
    ApiItem(itemId);
    Send({ITEM_CMD_DESTROY, itemId});
}

void ItemCliDyeItem(uint32_t itemId, uint32_t dyeCount, const uint32_t* dyeItems) {
    ApiItem(itemId);
    ASSERT_TEXT(dyeCount > 0, "dyeItemCount > 0");
    ASSERT_TEXT(dyeCount <= ITEM_DYE_MIX_MAX, "dyeItemCount <= ITEM_DYE_MIX_MAX");
    // The message has a fixed length whatever the number of dyes. Unused places stay 0 and the
    // third word says how many count: with two dyes, words 3 and 4 hold ids and the rest are 0.
    uint32_t record[3 + ITEM_DYE_MIX_MAX] = {ITEM_CMD_DYE, itemId, dyeCount};
    for (uint32_t i = 0; i < dyeCount; ++i) {
        ApiItem(dyeItems[i]);
        record[3 + i] = dyeItems[i];
    }
    Send(record);
}

void ItemCliUseAsBag(uint32_t bagItem, uint32_t bagSlot) {
    const CItem& item = ApiItem(bagItem);
    ASSERT(item.data.type == ITEM_TYPE_BAG);
    ASSERT_TEXT(!item.GetBag(), "!item->GetBag()");
    // The bag slot travels counted from one, so slot 0 is sent as 1. The item must not be a bag in
    // use yet; ItemCliEquipBag handles those that are.
    Send({ITEM_CMD_USE_AS_BAG, bagItem, bagSlot + 1});
}

void ItemCliApplyItem(uint32_t source, uint32_t target) {
    ApiItem(source);
    ApiItem(target);
    Send({ITEM_CMD_APPLY, source, target});
}

void ItemCliUseTome(uint32_t itemId, uint32_t value) {
    ApiItem(itemId);
    Send({ITEM_CMD_TOME, itemId, value});
}

void ItemCliUseItem(uint32_t itemId) {
    ApiItem(itemId);
    Send({ITEM_CMD_USE, itemId});
}

// A result of 1 means that the request was sent, not that the item has moved. The client's own
// records are not touched here.
uint32_t ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t slot) {
    const CBag* bag = MoveTarget(ApiItem(itemId), bagSlot, slot);
    if (!bag)
        return 0;
    Send({ITEM_CMD_MOVE, itemId, bag->bagId, slot});
    return 1;
}

uint32_t ItemCliSplitStack(uint32_t itemId, uint32_t quantity, int32_t bagSlot, uint32_t slot) {
    const CItem& item = ApiItem(itemId);
    const CBag* bag = MoveTarget(item, bagSlot, slot);
    // Asking for more than the stack holds sends nothing, but the whole stack is allowed: 5 of 5
    // is sent, 6 of 5 is not.
    if (!bag || item.quantity < quantity)
        return 0;
    Send({ITEM_CMD_SPLIT, itemId, quantity, bag->bagId, slot});
    return 1;
}

void ItemCliOpenAuxiliaryBag(uint32_t bagSlot) {
    if (bagSlot != ITEM_BAG_SLOT_AUXILIARY)
        return;
    if (const CBag* bag = CurrentBag(bagSlot))
        Send({ITEM_CMD_BAG_OPEN, bag->bagId});
}

void ItemCliSetBagSlotOption(int32_t bagSlot, int32_t value) {
    ASSERT_TEXT(bagSlot >= 0, "bagSlot >= 0");
    ASSERT(value >= 0);
    ASSERT_TEXT(CurrentBag(uint32_t(bagSlot)), "bag");
    // The bag is looked up only to prove that it exists; the message names it by slot, where most
    // bag messages carry the bag id.
    Send({ITEM_CMD_BAG_SETTING, uint32_t(bagSlot), uint32_t(value)});
}

void ItemCliApplyItemToInventory(uint32_t inventoryId, uint32_t source, uint32_t target) {
    ASSERT(inventoryId);
    ApiInventory(inventoryId);
    ASSERT(source && target);
    ApiItem(source);
    ApiItem(target);
    Send({ITEM_CMD_APPLY_OTHER, inventoryId, source, target});
}

void ItemCliSalvageCancel() {
    Send({ITEM_CMD_SALVAGE_CANCEL});
}

void ItemCliSalvageAccept() {
    Send({ITEM_CMD_SALVAGE_ACCEPT});
}

void ItemCliSalvageMaterials() {
    Send({ITEM_CMD_SALVAGE_MATERIALS});
}

void ItemCliSalvageUpgrade(uint32_t index) {
    Send({ITEM_CMD_SALVAGE_UPGRADE, index});
}

void ItemCliSetStorageGold(uint32_t gold, uint32_t storageGold) {
    Send({ITEM_CMD_STORAGE_GOLD, gold, storageGold});
}

void ItemCliEquipBag(uint32_t bagItem, uint32_t bagSlot, uint32_t slot) {
    const CItem& item = ApiItem(bagItem);
    ASSERT(item.data.type == ITEM_TYPE_BAG);
    ASSERT_TEXT(item.GetBag(), "item->GetBag()");
    ApiCurrent();
    const CBag* bag = CurrentBag(bagSlot);
    // An empty bag slot is sent as bag id 0 instead of stopping the command, and the slot is
    // counted from one, so slot 0 becomes 1.
    Send({ITEM_CMD_BAG_PLACE, bagItem, bag ? bag->bagId : 0, slot + 1});
}

void ItemCliOpenItem(uint32_t itemId) {
    ASSERT(itemId);
    ApiItem(itemId);
    Send({ITEM_CMD_BAG_ACT, itemId});
}

void ItemCliUpgradeStart(uint32_t itemId, uint32_t inventoryId) {
    ASSERT(inventoryId);
    ApiInventory(inventoryId);
    ASSERT(itemId);
    ApiItem(itemId);
    Send({ITEM_CMD_UPGRADE_TARGET, inventoryId, itemId});
}

void ItemCliUpgradeSelect(uint32_t value, uint32_t upgradeItem) {
    ASSERT(upgradeItem);
    ApiItem(upgradeItem);
    // Only the low byte of the value is sent, so 0x102 arrives as 2.
    Send({ITEM_CMD_UPGRADE_APPLY, value & 0xFF, upgradeItem});
}

void ItemCliUpgradeClose() {
    Send({ITEM_CMD_UPGRADE_CONFIRM});
}

void ItemCliUpgradeDone() {
    Send({ITEM_CMD_UPGRADE_CANCEL});
}

void ItemCliSetCreationColor(uint32_t equipSlot, uint32_t colour) {
    ASSERT_TEXT(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    ASSERT_TEXT(colour < ITEM_COLORS, "color < ITEM_COLORS");
    Send({ITEM_CMD_CREATION_COLOR, equipSlot, colour});
}

// The spec object is created on the first request and reused later. Clearing its valid mark before
// sending makes ItemCliHasEquipSpec answer 0 until the mark is set again, so readers do not take
// the previous spec for the new one.
void ItemCliRequestEquipSpec(uint32_t inventoryId) {
    CInventory& inventory = ApiInventory(inventoryId);
    if (!inventory.m_equipSpec)
        inventory.m_equipSpec = std::make_unique<ItemClient::CEquipSpec>();
    inventory.m_equipSpec->valid = 0;
    Send({ITEM_CMD_EQUIP_SPEC, inventoryId});
}

// The unlock ids travel as 16-bit values packed two to a word.
void ItemCliPvpItemCreate(uint32_t inventoryId, uint32_t pvpIndex, uint32_t unlockCount,
                          const uint32_t* unlockIds, uint32_t colour, uint32_t equipSlot,
                          uint32_t mode) {
    ApiInventory(inventoryId);
    ASSERT(pvpIndex < ITEM_PVP_ITEM_COUNT);
    ASSERT_TEXT(unlockCount <= ITEM_UPGRADE_SLOTS, "unlockCount <= ITEM_UPGRADE_SLOTS");
    ASSERT(equipSlot <= ITEM_EQUIP_SLOT_NONE);
    // Zero-filled places follow the ids in use, and the unlock count in the message tells them
    // apart from a real id 0.
    uint16_t ids[4] = {};
    for (uint32_t i = 0; i < unlockCount; ++i) {
        // The range test comes before the narrowing to 16 bits, so an id too large for the table
        // is caught before its upper bits could be dropped.
        ASSERT(unlockIds[i] < ITEM_PVP_UNLOCK_COUNT);
        ids[i] = uint16_t(unlockIds[i]);
    }
    uint32_t record[9] = {ITEM_CMD_PVP_ITEM, inventoryId, pvpIndex, unlockCount};
    // The four 16-bit ids take 8 bytes, which fill words 4 and 5 exactly, so the colour must start
    // at word 6. The copy keeps the host's byte order; on a little-endian machine ids 3 and 7 make
    // the word 0x00070003.
    memcpy(&record[4], ids, sizeof ids);
    record[6] = colour;
    record[7] = equipSlot;
    record[8] = mode;
    Send(record);
}
