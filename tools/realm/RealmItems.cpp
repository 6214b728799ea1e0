// The realm's items: the catalogue, each character's copy of its items, what entering tells of
// them and the answers to the item commands. The realm's choices where the protocol leaves them
// open: a move into a taken slot is refused (no swaps); the equipped-items bag takes an item only
// in the slot of its type; a bag item leaves a bag only for an empty carried slot and goes into a
// bag only while its own bag is empty; the moss is picked up by the pick-up action c2s 61 at its
// agent, and its reservation ends with the pick-up.
#include "tools/realm/RealmItems.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "base/rtl/Log.h"
#include "engine/agent/AgentRecords.h"
#include "net/game/GcGameChannel.h"
#include "qv/const/ConstColor.h"
#include "qv/item/ItemCli.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/composite/CompositeTool.h"
#include "tools/model/ModelItems.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmCreation.h"

namespace {

constexpr uint32_t ITEMS_AGENT_DEF = 4;   // items lying in the world
// Cap on the code words sent with an item: SendItem sends the first 64 of a longer list, and the
// array's limit in bytes is four times this, 256.
constexpr uint32_t ITEMS_CODES_MAX = 64;
constexpr uint32_t ITEMS_NAME_CHARS = 64;
// Entries in the array of the equipment answer. Each entry is seven words as well, so a filled
// array is 7 x 7 = 49 words, 196 bytes.
constexpr uint32_t ITEMS_EQUIP_SPEC_ENTRIES = 7;
constexpr uint32_t ITEMS_DYES_MAX = 4;
// Largest part one split may take off a stack, whatever the stack holds.
constexpr uint32_t ITEMS_SPLIT_QUANTITY_MAX = 250;
constexpr uint32_t ITEMS_BAG_SLOTS = 10;          // a carried bag that no catalogue entry sizes
constexpr uint32_t ITEMS_CARRIED_BAG_SLOTS = 5;   // bag slots 0 to 4
// Modifiers of the moss's codes: an affix marker, a damage type, a colour, a requirement.
constexpr uint32_t ITEMS_CODE_AFFIX = 595, ITEMS_CODE_DAMAGE = 587, ITEMS_CODE_COLOUR = 589,
                   ITEMS_CODE_REQUIRE = 633;
// Goes into bit 0 of an affix argument, with the number above it: (4 << 1) | 1 is 9, while the
// first affix, 3 << 1, is 6 and leaves the bit clear.
constexpr uint32_t ITEMS_SECOND_AFFIX_KIND = 1;
constexpr uint32_t ITEMS_TIMER_FLAGS = 0;
// Must equal the moss's position in RealmItemsCatalogue, since MossOf adds it to the character's
// first id. An entry inserted before the moss moves this number too.
constexpr uint32_t ITEMS_MOSS_INDEX = 4;   // in the catalogue

// An item of the catalogue shows as its whole model (the composite tool's) where it lies.
RealmItemDef ItemsDef(EModelItem model, uint32_t type, uint32_t value, uint32_t definition,
                      std::u16string name, std::vector<uint32_t> codes = {},
                      uint32_t quantity = 1) {
    RealmItemDef def;
    def.file = COMPOSITE_TOOL_FIRST_ITEM_ID + uint32_t(model);
    def.flags = ITEM_DATA_FLAG_COMPOSITE;
    def.type = type;
    def.value = value;
    def.definition = definition;
    def.name = std::move(name);
    def.codes = std::move(codes);
    def.quantity = quantity;
    return def;
}

}   // namespace

// The order of the entries is part of the item ids: MakeCopy gives entry i the id
// SwordOf(character) + i. It also relies on the sword being entry 0 and the shield entry 1, so new
// entries belong at the end. The list is built once, on the first call, and shared by all
// characters.
const std::vector<RealmCatalogueItem>& RealmItemsCatalogue() {
    static const std::vector<RealmCatalogueItem> s_catalogue = [] {
        std::vector<RealmCatalogueItem> items;
        // The sword takes the file of the starter piece it replaces in the hand (Enter).
        items.push_back({ItemsDef(EModelItem::SWORD, REALM_ITEM_TYPE_SWORD, 40, 101, u"Sword"),
                         ERealmItemPlace::EQUIPPED, 0});
        items.push_back({ItemsDef(EModelItem::SHIELD, REALM_ITEM_TYPE_SHIELD, 30, 102, u"Shield"),
                         ERealmItemPlace::BACKPACK, 0});
        // For a bag item the last number is the bag slot its bag takes, not a slot inside a bag.
        // MakeCopy also reads it to tell the two apart: 0 makes the backpack, anything else the
        // pouch.
        items.push_back({ItemsDef(EModelItem::BACKPACK, ITEM_TYPE_BAG, 10, 103, u"Backpack"),
                         ERealmItemPlace::BAG_ITEM, 0});
        items.push_back({ItemsDef(EModelItem::POUCH, ITEM_TYPE_BAG, 5, 104, u"Pouch"),
                         ERealmItemPlace::BAG_ITEM, 1});
        items.push_back(
            {ItemsDef(
                 EModelItem::MOSS, REALM_ITEM_TYPE_COMPONENT, 2, 105, u"Lantern Moss",
                 {RealmItemCode(ITEMS_CODE_AFFIX, 3 << 1), RealmItemCode(ITEMS_CODE_DAMAGE, 5 << 8),
                  RealmItemCode(ITEMS_CODE_AFFIX, (4 << 1) | ITEMS_SECOND_AFFIX_KIND),
                  RealmItemCode(ITEMS_CODE_COLOUR, 2 << 8),
                  RealmItemCode(ITEMS_CODE_REQUIRE, (7 << 8) | 9)},
                 REALM_ITEMS_MOSS_QUANTITY),
             ERealmItemPlace::GROUND, 0});
        items.push_back({ItemsDef(EModelItem::DYE, REALM_ITEM_TYPE_DYE, 25, 106, u"Dye",
                                  {RealmItemCode(REALM_ITEM_CODE_DYE, 4)}),
                         ERealmItemPlace::BACKPACK, 1});
        items.push_back({ItemsDef(EModelItem::BOOK, ITEM_TYPE_BOOK, 15, 107, u"Book of the Ridge",
                                  {RealmItemCode(REALM_ITEM_CODE_BOOK, REALM_ITEMS_BOOK)}),
                         ERealmItemPlace::BACKPACK, 2});
        return items;
    }();
    return s_catalogue;
}

const std::u16string& RealmItemsBookText(uint32_t page, uint32_t line) {
    static const std::u16string s_texts[REALM_ITEMS_BOOK_PAGES][4] = {
        {u"The ridge", u"runs north", u"to the old", u"watchtower."},
        {u"Its keeper", u"waits there", u"for those", u"who climb."},
    };
    return s_texts[page % REALM_ITEMS_BOOK_PAGES][line % 4];
}

// One block of ITEM_STARTER_TYPES ids for each player number. Ids stay distinct as long as
// starterType is below that count.
uint32_t CRealmItems::WornItem(uint32_t player, uint32_t starterType) {
    return REALM_CHAR_WORN_ITEM + player * ITEM_STARTER_TYPES + starterType;
}

// First id of the character's block of catalogue items. The catalogue must not outgrow
// REALM_ITEMS_PER_CHARACTER, or the last items of one character would share ids with the first of
// the next.
uint32_t CRealmItems::SwordOf(uint32_t character) {
    return REALM_ITEMS_FIRST_ID + character * REALM_ITEMS_PER_CHARACTER;
}

uint32_t CRealmItems::MossOf(uint32_t character) {
    return SwordOf(character) + ITEMS_MOSS_INDEX;
}

// One agent id per character, so there is room for a single item on the ground. A second GROUND
// entry in the catalogue would get the same agent.
uint32_t CRealmItems::MossAgentOf(uint32_t character) {
    return REALM_ITEMS_FIRST_AGENT + character;
}

// Dispatch hands a command without a case of its own to OnTrade, so a new command here that is no
// trade command needs a case there.
const std::vector<uint32_t>& CRealmItems::Commands() {
    static const std::vector<uint32_t> s_commands = {
        ITEM_CMD_DESTROY,         ITEM_CMD_DYE,
        ITEM_CMD_USE_AS_BAG,      ITEM_CMD_MOVE,
        ITEM_CMD_SPLIT,           ITEM_CMD_STORAGE_GOLD,
        ITEM_CMD_BAG_PLACE,       ITEM_CMD_EQUIP_SPEC,
        CHAR_CMD_CORE_ACTION_61,  CHAR_CMD_VIEW_71,
        CHAR_CMD_ITEM_46,         CHAR_CMD_ITEM_47,
        CHAR_CMD_ITEM_77,         CHAR_CMD_ITEM_78,
        TRADE_CMD_ANSWER,         TRADE_CMD_CANCEL,
        TRADE_CMD_ADD_ITEM,       TRADE_CMD_SUBMIT_OFFER,
        TRADE_CMD_RETRACT_ACCEPT, TRADE_CMD_REMOVE_ITEM,
        TRADE_CMD_RETRACT_OFFER,  TRADE_CMD_ACCEPT};
    return s_commands;
}

// The item type table's column for the types that are worn.
uint32_t CRealmItems::EquipSlotOfType(uint32_t type) {
    // Pairs of item type and equip slot: type 12 goes to slot 1, type 13 to slot 6, and several
    // types share slot 0. A type not listed yields ITEM_EQUIP_SLOT_NONE, which PlaceRefusal
    // compares with the slot asked for.
    static constexpr uint32_t s_slots[][2] = {{0, 2}, {1, 0},  {2, 0},  {4, 5},  {5, 0},  {6, 0},
                                              {7, 2}, {12, 1}, {13, 6}, {15, 0}, {16, 4}, {19, 3}};
    for (const auto& [type0, slot] : s_slots)
        if (type0 == type)
            return slot;
    return ITEM_EQUIP_SLOT_NONE;
}

// Counts and logs, and sends the client nothing. It returns void so that a handler can leave with
// "return Refuse(...)". The handlers call it before they change the copy, or after undoing the
// change, so a refused command leaves the items where they were.
void CRealmItems::Refuse(const char* operation, const char* reason) {
    ++m_refused;
    LogMsg(2, "RealmItems: %s refused: %s", operation, reason);
}

// Writes two shapes of record. The common part ends with the value; only ITEM_MSG_ITEM_DETAILS
// goes on with definition, quantity, name and codes. OnDye uses the short one to show a new
// colour.
void CRealmItems::SendItem(CGcChannelConn& conn, uint32_t msgId, uint32_t id, const Item& item) {
    const RealmItemDef& def = item.def;
    CGcRecord record(msgId);
    record.U32(id)
        .U32(def.file)
        .U32(def.type)
        .U32(0)   // material
        .U32(def.colour)
        .U32(0)   // no formula
        .U32(0)
        .U32(def.flags)
        .U32(def.value);
    if (msgId == ITEM_MSG_ITEM_DETAILS) {
        // The count and the byte length both come from the clamped number, so they agree: the
        // moss's five codes go out as 5 and 20 bytes.
        const uint32_t codes = uint32_t(std::min<size_t>(def.codes.size(), ITEMS_CODES_MAX));
        record.U32(def.definition)
            .U32(def.quantity)
            .Text(RealmCharCodedLiteral(def.name), ITEMS_NAME_CHARS)
            .Counted(codes, def.codes.data(), codes * 4, ITEMS_CODES_MAX * 4);
    }
    record.SendOn(conn);
}

// Only tells the client. The caller has set the item's bag and slot in the copy, and has sent the
// item's details at some point before.
void CRealmItems::SendPut(CGcChannelConn& conn, uint32_t id, uint32_t bag, uint32_t slot) {
    CGcRecord(ITEM_MSG_PUT_ITEM).U32(REALM_ITEMS_INVENTORY).U32(id).U32(bag).U32(slot).SendOn(conn);
}

// Fills a new copy and sends nothing: the two fixed bags, then the worn starter pieces, then the
// catalogue's items. It does not clear older items, so Enter calls it only when the character has
// no copy.
void CRealmItems::MakeCopy(uint32_t character, uint32_t player,
                           const std::vector<RealmWornPiece>& worn) {
    Copy& copy = m_copies[character];
    copy.gold = REALM_ITEMS_GOLD;
    copy.storageGold = REALM_ITEMS_STORAGE_GOLD;
    // The fields are id, type, bag slot, size and the item that provides the bag. The last is 0
    // here because no item provides these two.
    copy.bags = {
        {REALM_ITEMS_EQUIP_BAG, ITEM_BAG_EQUIPPED, ITEM_BAG_SLOTS, ITEM_EQUIP_SLOTS, 0},
        {REALM_ITEMS_STORAGE_BAG, ITEM_BAG_STORAGE, REALM_ITEMS_STORAGE_BAG_SLOT,
         REALM_ITEMS_STORAGE_SLOTS, 0},
    };
    const RealmWornPiece* held = nullptr;
    for (const RealmWornPiece& piece : worn) {
        const RealmStarter& starter = RealmStarterOf(piece.starterType);
        // The catalogue's sword takes equip slot 0, and a slot holds one item. The starter piece
        // of that slot is therefore not made an item; it is remembered to give the sword its
        // looks.
        if (starter.equipSlot == 0) {
            held = &piece;
            continue;   // the sword is held instead
        }
        Item item;
        item.def.file = piece.file;
        item.def.type = starter.itemType;
        item.def.colour = piece.dye;
        item.def.flags = ITEM_DATA_FLAG_COMPOSITE | ITEM_FLAG_DYE_COLOR;
        item.def.name = u"Starter piece";
        item.bag = REALM_ITEMS_EQUIP_BAG;
        item.slot = starter.equipSlot;
        copy.items[WornItem(player, piece.starterType)] = item;
    }
    const std::vector<RealmCatalogueItem>& catalogue = RealmItemsCatalogue();
    for (uint32_t index = 0; index < catalogue.size(); ++index) {
        const RealmCatalogueItem& entry = catalogue[index];
        const uint32_t id = SwordOf(character) + index;
        Item item;
        item.def = entry.def;
        // With no starter piece in equip slot 0 the sword keeps the catalogue's own file and
        // flags.
        if (index == 0 && held) {
            // The sword wears the held piece's composite in its colour, so that the hand shows it.
            item.def.file = held->file;
            item.def.colour = held->dye;
            item.def.flags = ITEM_DATA_FLAG_COMPOSITE | ITEM_FLAG_DYE_COLOR;
        }
        switch (entry.place) {
            case ERealmItemPlace::EQUIPPED:
                item.bag = REALM_ITEMS_EQUIP_BAG;
                item.slot = entry.slot;
                break;
            case ERealmItemPlace::BACKPACK:
                item.bag = REALM_ITEMS_BACKPACK_BAG;
                item.slot = entry.slot;
                break;
            // An item that provides a bag lies in none itself: it gets no place here and is tied
            // to its bag by the bag's item field. A third bag item in the catalogue would need a
            // bag id and a size of its own in this case.
            case ERealmItemPlace::BAG_ITEM: {
                const bool backpack = entry.slot == 0;
                copy.bags.push_back(
                    {backpack ? REALM_ITEMS_BACKPACK_BAG : REALM_ITEMS_POUCH_BAG, ITEM_BAG_CARRIED,
                     entry.slot, backpack ? REALM_ITEMS_BACKPACK_SLOTS : REALM_ITEMS_POUCH_SLOTS,
                     id});
                break;
            }
            case ERealmItemPlace::GROUND:
                // An item on the ground has an agent and no bag. Held therefore does not find it,
                // and only OnPickUp can bring it into a bag.
                item.agent = MossAgentOf(character);
                break;
        }
        copy.items[id] = item;
    }
    // Both sets start with the sword; the second adds the shield, which still lies in the
    // backpack. Sets hold item ids, not places, so an item need not be worn to be in one.
    const uint32_t shield = SwordOf(character) + 1;
    copy.sets[0][0] = copy.sets[1][0] = SwordOf(character);
    copy.sets[1][1] = shield;
}

// Finds or makes the character's copy, ties it to the connection, then tells the client all of it.
// The records are in order of need: inventory, items, bags, places, gold, weapon sets, book texts
// and last the item on the ground.
void CRealmItems::Enter(CGcChannelConn& conn, uint32_t character, const std::u16string& name,
                        uint32_t player, uint32_t agent, const std::vector<RealmWornPiece>& worn,
                        uint64_t now) {
    const auto kept = m_copies.find(character);
    // Copies are kept by character number, and a number may come back with another name. Without
    // this test the newcomer would be given the other character's items and gold.
    if (kept != m_copies.end() && kept->second.name != name) {
        LogMsg(2,
               "RealmItems: the copy kept for character %u is another character's; it starts "
               "from the catalogue",
               character);
        m_copies.erase(kept);
    }
    // Saved here only when just made; later changes by commands are saved by OnMessage.
    if (!m_copies.count(character)) {
        MakeCopy(character, player, worn);
        m_copies[character].name = name;
        Save();
    }
    Copy& copy = m_copies[character];
    // A plain pointer that Tick sends on, so Leave has to be called before the connection goes
    // away.
    copy.conn = &conn;
    copy.agent = agent;
    CGcRecord(ITEM_MSG_CREATE_INVENTORY).U32(REALM_ITEMS_INVENTORY).U32(0).SendOn(conn);
    // The items first, so that the bags they provide and fill name known items.
    for (const auto& [id, item] : copy.items)
        SendItem(conn, ITEM_MSG_ITEM_DETAILS, id, item);
    for (const Bag& bag : copy.bags) {
        // A bag provided by an item is announced as that item being used. The fixed bags, and a
        // carried one without an item, are created outright.
        if (bag.type == ITEM_BAG_CARRIED && bag.item) {
            CGcRecord(ITEM_MSG_USE_AS_BAG)
                .U32(REALM_ITEMS_INVENTORY)
                .U32(bag.bagSlot)
                .U32(bag.id)
                .U32(bag.size)
                .U32(bag.item)
                .SendOn(conn);
            continue;
        }
        CGcRecord(ITEM_MSG_CREATE_BAG)
            .U32(REALM_ITEMS_INVENTORY)
            .U32(uint32_t(bag.type))
            .U32(bag.bagSlot)
            .U32(bag.id)
            .U32(bag.size)
            .U32(bag.item)
            .SendOn(conn);
    }
    // The places come after the bags because they name them. Items with bag 0, those that provide
    // a bag or lie on the ground, have no place to tell.
    for (const auto& [id, item] : copy.items)
        if (item.bag)
            SendPut(conn, id, item.bag, item.slot);
    CGcRecord(ITEM_MSG_GOLD_ADD).U32(REALM_ITEMS_INVENTORY).U32(copy.gold).SendOn(conn);
    CGcRecord(ITEM_MSG_STORAGE_GOLD_ADD)
        .U32(REALM_ITEMS_INVENTORY)
        .U32(copy.storageGold)
        .SendOn(conn);
    for (uint32_t set = 0; set < std::size(copy.sets); ++set)
        CGcRecord(ITEM_MSG_EQUIP_SET)
            .U32(REALM_ITEMS_INVENTORY)
            .U32(set)
            .U32(copy.sets[set][0])
            .U32(copy.sets[set][1])
            .SendOn(conn);
    // The client starts on set 0 at each entry, whichever set it used before.
    CGcRecord(ITEM_MSG_CURRENT_EQUIP_SET).U32(REALM_ITEMS_INVENTORY).U32(0).SendOn(conn);
    for (uint32_t page = 0; page < REALM_ITEMS_BOOK_PAGES; ++page) {
        CGcRecord texts(ITEM_MSG_BOOK_TEXT);
        texts.U32(REALM_ITEMS_BOOK).U32(page);
        for (uint32_t line = 0; line < 4; ++line)
            texts.Text(RealmItemsBookText(page, line), 8);
        texts.SendOn(conn);
    }
    // The moss where it still lies, reserved for the character.
    for (const auto& [id, item] : copy.items) {
        // Agent 0 means the item does not lie in the world, as after its pick-up.
        if (!item.agent)
            continue;
        AgentMsgCreate create =
            AgentRecCreate(item.agent, ITEMS_AGENT_DEF, REALM_ITEMS_MOSS_X, REALM_ITEMS_MOSS_Y);
        // The agent carries the item's id, which ties it to the details already sent above.
        create.serverValue = id;
        conn.Send(sizeof create, &create);
        // The seconds travel as the bits of a float, not as a whole number: 1.0 would go out as
        // 0x3F800000.
        CGcRecord(ITEM_MSG_TIMER_START)
            .U32(id)
            .U32(ITEMS_TIMER_FLAGS)
            .U32(std::bit_cast<uint32_t>(REALM_ITEMS_RESERVED_SECONDS))
            .SendOn(conn);
        // Kept in milliseconds on the clock of now: 3 seconds from 5000 would end at 8000.
        // Entering again while the item still lies there starts the full time anew.
        copy.reservedUntil = now + uint64_t(REALM_ITEMS_RESERVED_SECONDS * 1000);
    }
}

// Ends the reservations that are due, for characters with a connection. The agent sent is 0, as
// nobody took the item; it stays on the ground and can still be picked up.
void CRealmItems::Tick(uint64_t now) {
    for (auto& [character, copy] : m_copies) {
        // The exact moment counts as due, so a caller that wakes at the time NextDue gave finds
        // the work to do and does not get the same time again.
        if (!copy.conn || !copy.reservedUntil || now < copy.reservedUntil)
            continue;
        copy.reservedUntil = 0;
        for (const auto& [id, item] : copy.items)
            if (item.agent)
                CGcRecord(ITEM_MSG_TIMER_END).U32(id).U32(0).SendOn(*copy.conn);
    }
}

// The earliest time at which Tick has something to do, or UINT64_MAX when there is nothing. It
// tests the same two fields as Tick; if they differed, a caller could wake for a copy that Tick
// skips.
uint64_t CRealmItems::NextDue() const {
    uint64_t next = UINT64_MAX;
    for (const auto& [character, copy] : m_copies)
        if (copy.conn && copy.reservedUntil)
            next = std::min(next, copy.reservedUntil);
    return next;
}

void CRealmItems::Leave(CGcChannelConn& conn) {
    uint32_t character = 0;
    if (!CopyOf(conn, &character))
        return;
    // The trade is cancelled while the copy still has its connection. The copy itself stays in
    // m_copies, so the next Enter finds the items as they were left.
    CancelTrade(character);
    m_copies[character].conn = nullptr;
}

// Finds the copy whose character is played on the connection, by a walk over all copies. Without
// one it returns null and leaves *character untouched.
CRealmItems::Copy* CRealmItems::CopyOf(const CGcChannelConn& conn, uint32_t* character) {
    for (auto& [index, copy] : m_copies)
        if (copy.conn == &conn) {
            if (character)
                *character = index;
            return &copy;
        }
    return nullptr;
}

// The pointer leads into the vector of bags, so adding or removing a bag makes it invalid.
CRealmItems::Bag* CRealmItems::BagOf(Copy& copy, uint32_t bagId) {
    for (Bag& bag : copy.bags)
        if (bag.id == bagId)
            return &bag;
    return nullptr;
}

// Returns 0 for a free slot, so 0 cannot be an item's id. Bag 0 is shared by the items that lie in
// no bag and is not a place to ask about.
uint32_t CRealmItems::ItemAt(const Copy& copy, uint32_t bag, uint32_t slot) {
    for (const auto& [id, item] : copy.items)
        if (item.bag == bag && item.slot == slot)
            return id;
    return 0;
}

// Null for an unknown id and also for an item with bag 0. Commands that start here thus refuse
// both the moss on the ground and an item in use as a bag.
CRealmItems::Item* CRealmItems::Held(Copy& copy, uint32_t item) {
    const auto found = copy.items.find(item);
    return found != copy.items.end() && found->second.bag ? &found->second : nullptr;
}

// Returns why the item cannot go to the place, or null when it can; it changes nothing. The item
// must be in the copy, as at() throws otherwise. The item's own present slot counts as taken.
const char* CRealmItems::PlaceRefusal(Copy& copy, uint32_t item, uint32_t bagId, uint32_t slot) {
    const Bag* bag = BagOf(copy, bagId);
    if (!bag)
        return "a bag the character does not have";
    if (slot >= bag->size)
        return "a slot past the bag";
    if (ItemAt(copy, bagId, slot))
        return "a taken slot";
    const Item& moved = copy.items.at(item);
    // Only the equipped-items bag looks at the type; any other bag takes what finds a free slot.
    if (bag->type == ITEM_BAG_EQUIPPED && EquipSlotOfType(moved.def.type) != slot)
        return "an equip slot the item does not fit";
    return nullptr;
}

// Saves after Dispatch whatever became of the command, because the handlers return from many
// places.
void CRealmItems::OnMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    Dispatch(conn, msg);
    Save();
}

void CRealmItems::Dispatch(CGcChannelConn& conn, const GcClientMessage& msg) {
    uint32_t character = 0;
    Copy* copy = CopyOf(conn, &character);
    if (!copy)
        return Refuse("an item command", "the connection plays no character");
    // The size must match exactly. The handlers read their words at fixed offsets and make no
    // length check of their own, so this has to come before the switch.
    if (msg.record.size() != GcServerCommandBytes(GC_PROTOCOL_GAME, msg.id))
        return Refuse("an item command", "a record of the wrong size");
    switch (msg.id) {
        case ITEM_CMD_MOVE:
            return OnMove(conn, *copy, msg);
        case ITEM_CMD_SPLIT:
            return OnSplit(conn, *copy, msg);
        case ITEM_CMD_DESTROY:
            return OnDestroy(conn, *copy, msg);
        case ITEM_CMD_DYE:
            return OnDye(conn, *copy, msg);
        case ITEM_CMD_USE_AS_BAG:
            return OnUseBag(conn, *copy, msg);
        case ITEM_CMD_BAG_PLACE:
            return OnEquipBag(conn, *copy, msg);
        case ITEM_CMD_STORAGE_GOLD:
            return OnStorageGold(conn, *copy, msg);
        case ITEM_CMD_EQUIP_SPEC:
            return OnEquipSpec(conn, *copy, msg);
        case CHAR_CMD_CORE_ACTION_61:
            return OnPickUp(conn, *copy, msg);
        case CHAR_CMD_ITEM_46:
        case CHAR_CMD_ITEM_47:
            return OnEquip(conn, *copy, msg);
        case CHAR_CMD_ITEM_77:
        case CHAR_CMD_ITEM_78:
            return OnUnequip(conn, *copy, msg);
        // The trade handlers get the character's number instead of the copy, since the sessions
        // know their two sides by number.
        case CHAR_CMD_VIEW_71:
            return OnTradeRequest(conn, character, msg);
        default:
            return OnTrade(conn, character, msg);
    }
}

void CRealmItems::OnMove(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    const uint32_t id = GcRecordWord(msg, 4);
    const uint32_t bag = GcRecordWord(msg, 8), slot = GcRecordWord(msg, 12);
    Item* item = Held(copy, id);
    if (!item)
        return Refuse("a move", "an item the character does not hold");
    // Has to come before PlaceRefusal, which would find the item itself in the slot and refuse the
    // move as going to a taken one.
    if (item->bag == bag && item->slot == slot)
        return;   // already there
    if (const char* refusal = PlaceRefusal(copy, id, bag, slot))
        return Refuse("a move", refusal);
    MoveItem(conn, id, *item, bag, slot);
}

// Makes no check of its own: the caller has already found the place free and fitting.
void CRealmItems::MoveItem(CGcChannelConn& conn, uint32_t id, Item& item, uint32_t bag,
                           uint32_t slot) {
    item.bag = bag;
    item.slot = slot;
    CGcRecord(ITEM_MSG_MOVE_ITEM)
        .U32(REALM_ITEMS_INVENTORY)
        .U32(id)
        .U32(bag)
        .U32(slot)
        .SendOn(conn);
}

void CRealmItems::OnSplit(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    const uint32_t id = GcRecordWord(msg, 4), quantity = GcRecordWord(msg, 8);
    const uint32_t bag = GcRecordWord(msg, 12), slot = GcRecordWord(msg, 16);
    Item* item = Held(copy, id);
    if (!item)
        return Refuse("a split", "an item the character does not hold");
    // Both stacks must keep at least one: a stack of 5 can give away 1 to 4.
    if (quantity == 0 || quantity >= item->def.quantity || quantity > ITEMS_SPLIT_QUANTITY_MAX)
        return Refuse("a split", "a quantity the stack does not leave");
    // Judged with the old stack's id because the new one will have the same type. Splitting onto
    // the stack's own slot is refused as taken.
    if (const char* refusal = PlaceRefusal(copy, id, bag, slot))
        return Refuse("a split", refusal);
    // All checks are done, so the copy changes from here on. The new stack inherits name, codes
    // and colour and differs only in quantity and place: 4 taken from 10 leaves 6 and makes a
    // stack of 4.
    item->def.quantity -= quantity;
    Item stack = *item;
    stack.def.quantity = quantity;
    stack.bag = bag;
    stack.slot = slot;
    // One counter serves all characters, so two of them do not get the same id from it.
    const uint32_t newId = m_nextSplit++;
    CGcRecord(ITEM_MSG_QUANTITY).U32(id).U32(item->def.quantity).SendOn(conn);
    copy.items[newId] = stack;
    // Details before the place, as in Enter: the put names an item the client must know by then.
    SendItem(conn, ITEM_MSG_ITEM_DETAILS, newId, stack);
    SendPut(conn, newId, bag, slot);
}

void CRealmItems::OnDestroy(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    const uint32_t id = GcRecordWord(msg, 4);
    const Item* item = Held(copy, id);
    if (!item)
        return Refuse("a destroy", "an item the character does not hold");
    const auto provides = std::find_if(copy.bags.begin(), copy.bags.end(),
                                       [id](const Bag& bag) { return bag.item == id; });
    if (provides != copy.bags.end())
        return Refuse("a destroy", "an item that provides a bag");
    copy.items.erase(id);
    // Enter sends the ids in the sets, so one left behind would name an item that it no longer
    // describes.
    for (auto& set : copy.sets)
        for (uint32_t& held : set)
            if (held == id)
                held = 0;
    // Replacing the item by item 0 is how the client is told that it is gone; OnDye removes the
    // spent dyes the same way.
    CGcRecord(ITEM_MSG_REPLACE_ITEM).U32(0).U32(id).SendOn(conn);
}

void CRealmItems::OnDye(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    const uint32_t id = GcRecordWord(msg, 4), count = GcRecordWord(msg, 8);
    Item* item = Held(copy, id);
    // A dye cannot be the target, so the item being coloured is never among those erased at the
    // end.
    if (!item || item->def.type == REALM_ITEM_TYPE_DYE)
        return Refuse("a dye", "an item the character does not hold, or a dye");
    if (count == 0 || count > ITEMS_DYES_MAX)
        return Refuse("a dye", "no dyes, or more than four");
    // The dyes are all checked before anything changes, so one bad id refuses the command without
    // spending the others.
    std::vector<uint32_t> dyes;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t dye = GcRecordWord(msg, 12 + 4 * i);
        const Item* held = Held(copy, dye);
        if (!held || held->def.type != REALM_ITEM_TYPE_DYE ||
            std::find(dyes.begin(), dyes.end(), dye) != dyes.end())
            return Refuse("a dye", "a dye the character does not hold, or one named twice");
        dyes.push_back(dye);
    }
    // The first dye's colour: the item shows it mixed from its dyes.
    const std::vector<uint32_t>& codes = copy.items.at(dyes[0]).def.codes;
    // The top 12 bits of a code word are its modifier. The colour is taken from the low 18, and
    // bits 18 and 19 are dropped. A dye without such a code gives colour 0.
    const auto colour = std::find_if(codes.begin(), codes.end(), [](uint32_t word) {
        return (word >> 20) == REALM_ITEM_CODE_DYE;
    });
    item->def.colour = colour != codes.end() ? (*colour & 0x3FFFF) : 0;
    item->def.flags |= ITEM_FLAG_DYE_COLOR;
    // The same id is sent again with its new colour; the item's place does not change, so no put
    // follows.
    SendItem(conn, ITEM_MSG_ITEM_NEW, id, *item);
    for (uint32_t dye : dyes) {
        copy.items.erase(dye);
        CGcRecord(ITEM_MSG_REPLACE_ITEM).U32(0).U32(dye).SendOn(conn);
    }
}

void CRealmItems::OnUseBag(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    // The bag slot arrives plus one: 1 to 5 stand for slots 0 to 4, and 0 is refused before the
    // subtraction could wrap.
    const uint32_t id = GcRecordWord(msg, 4), slotPlusOne = GcRecordWord(msg, 8);
    Item* item = Held(copy, id);
    if (!item || item->def.type != ITEM_TYPE_BAG)
        return Refuse("a bag use", "a bag item the character does not hold in a bag");
    if (slotPlusOne == 0 || slotPlusOne > ITEMS_CARRIED_BAG_SLOTS)
        return Refuse("a bag use", "a bag slot that no carried bag takes");
    const uint32_t bagSlot = slotPlusOne - 1;
    for (const Bag& bag : copy.bags)
        if (bag.type == ITEM_BAG_CARRIED && bag.bagSlot == bagSlot)
            return Refuse("a bag use", "a taken bag slot");
    // Takes the first free id above the storage bag's, so the id of a bag that was put away can be
    // used again.
    uint32_t bagId = REALM_ITEMS_STORAGE_BAG + 1;
    while (BagOf(copy, bagId))
        ++bagId;
    const uint32_t size = ITEMS_BAG_SLOTS;
    copy.bags.push_back({bagId, ITEM_BAG_CARRIED, bagSlot, size, id});
    // The item gives up its slot, which is free from now on. With bag 0 it is out of reach of the
    // commands that use Held until OnEquipBag puts it back.
    item->bag = 0;
    item->slot = 0;
    CGcRecord(ITEM_MSG_USE_AS_BAG)
        .U32(REALM_ITEMS_INVENTORY)
        .U32(bagSlot)
        .U32(bagId)
        .U32(size)
        .U32(id)
        .SendOn(conn);
}

// The reverse of OnUseBag: an item in use as a bag goes into a slot of another bag, and the bag it
// provided ceases to exist.
void CRealmItems::OnEquipBag(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    const uint32_t id = GcRecordWord(msg, 4), target = GcRecordWord(msg, 8);
    const uint32_t slotPlusOne = GcRecordWord(msg, 12);
    const auto provided = std::find_if(copy.bags.begin(), copy.bags.end(), [id](const Bag& bag) {
        return bag.item == id && bag.type == ITEM_BAG_CARRIED;
    });
    if (provided == copy.bags.end())
        return Refuse("a bag put into a bag", "an item that provides no carried bag");
    if (slotPlusOne == 0 || target == provided->id)
        return Refuse("a bag put into a bag", "no slot, or the bag itself");
    // Items left inside would point at a bag id that no longer exists.
    for (const auto& [other, item] : copy.items)
        if (item.bag == provided->id)
            return Refuse("a bag put into a bag", "a bag that still holds items");
    // The bag it provides goes before the place is judged: the item is no longer a bag.
    const Bag kept = *provided;
    // Erasing makes the iterator invalid, so the refusal below restores the bag from the value
    // kept. It comes back at the end of the list, with its id and contents unchanged.
    copy.bags.erase(provided);
    if (const char* refusal = PlaceRefusal(copy, id, target, slotPlusOne - 1)) {
        copy.bags.push_back(kept);
        return Refuse("a bag put into a bag", refusal);
    }
    Item& item = copy.items.at(id);
    item.bag = target;
    item.slot = slotPlusOne - 1;
    CGcRecord(ITEM_MSG_BAG_INTO_BAG)
        .U32(REALM_ITEMS_INVENTORY)
        .U32(id)
        .U32(target)
        .U32(item.slot)
        .SendOn(conn);
}

// The command names the two totals wanted, not the amount to move. Their sum must equal the
// present one, so gold can be shifted but not made or lost.
void CRealmItems::OnStorageGold(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    // Held in 64 bits so that the sum cannot wrap: in 32 bits 0xFFFFFFFF + 2 would come out as 1
    // and could match a small total.
    const uint64_t gold = GcRecordWord(msg, 4), storage = GcRecordWord(msg, 8);
    if (gold + storage != uint64_t(copy.gold) + copy.storageGold)
        return Refuse("storage gold", "amounts that are not the character's gold");
    if (gold > REALM_ITEMS_GOLD_MAX || storage > REALM_ITEMS_STORAGE_GOLD_MAX)
        return Refuse("storage gold", "more than a character or its storage holds");
    // The sums are equal, so the same gold means the same storage and there is nothing to tell.
    if (gold == copy.gold)
        return;
    // One amount serves both sides because the sum is fixed. From 100 carried and 50 stored to 120
    // and 30 is a withdrawal of 20: 20 added to the gold, 20 taken from the storage.
    const bool withdraw = gold > copy.gold;
    const uint32_t moved = withdraw ? uint32_t(gold) - copy.gold : copy.gold - uint32_t(gold);
    copy.gold = uint32_t(gold);
    copy.storageGold = uint32_t(storage);
    CGcRecord(withdraw ? ITEM_MSG_GOLD_ADD : ITEM_MSG_GOLD_SUB)
        .U32(REALM_ITEMS_INVENTORY)
        .U32(moved)
        .SendOn(conn);
    CGcRecord(withdraw ? ITEM_MSG_STORAGE_GOLD_SUB : ITEM_MSG_STORAGE_GOLD_ADD)
        .U32(REALM_ITEMS_INVENTORY)
        .U32(moved)
        .SendOn(conn);
}

void CRealmItems::OnEquipSpec(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    if (GcRecordWord(msg, 4) != REALM_ITEMS_INVENTORY)
        return Refuse("an equipment spec", "an inventory of another");
    // One entry for each equipped item: its slot and colour, no PvP item, no upgrades.
    std::vector<uint32_t> entries;
    uint32_t count = 0;
    for (const auto& [id, item] : copy.items) {
        // Worn items past the seventh are left out, since the array has no room for them.
        if (item.bag != REALM_ITEMS_EQUIP_BAG || count == ITEMS_EQUIP_SPEC_ENTRIES)
            continue;
        // Seven words for an entry, slot first and colour last. The resize below counts on that
        // number.
        entries.insert(entries.end(), {item.slot, 0, 0, 0, 0, 0, item.def.colour});
        ++count;
    }
    CGcRecord record(ITEM_MSG_EQUIP_SPEC);
    record.U32(REALM_ITEMS_INVENTORY).U32(count);
    if (count) {
        // The array's whole slot: the entries past the count are zeros.
        entries.resize(ITEMS_EQUIP_SPEC_ENTRIES * 7);
        record.Bytes(entries.data(), uint32_t(entries.size() * 4));
    }
    record.SendOn(conn);
}

void CRealmItems::OnPickUp(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    const uint32_t agent = GcRecordWord(msg, 4);
    const auto lying =
        std::find_if(copy.items.begin(), copy.items.end(),
                     [agent](const auto& entry) { return agent && entry.second.agent == agent; });
    if (lying == copy.items.end())
        return Refuse("a pick-up", "no item of the character's lies as that agent");
    // Takes the lowest free slot of the backpack and looks in no other bag. When there is none the
    // item stays on the ground.
    uint32_t slot = 0;
    while (slot < REALM_ITEMS_BACKPACK_SLOTS && ItemAt(copy, REALM_ITEMS_BACKPACK_BAG, slot))
        ++slot;
    if (slot == REALM_ITEMS_BACKPACK_SLOTS)
        return Refuse("a pick-up", "a full backpack");
    const uint32_t id = lying->first;
    Item& item = lying->second;
    // Here the timer ends with the character's agent as the taker. It is skipped when Tick has
    // already ended it, so the client hears one end for a reservation.
    if (copy.reservedUntil)
        CGcRecord(ITEM_MSG_TIMER_END).U32(id).U32(copy.agent).SendOn(conn);
    copy.reservedUntil = 0;
    CGcRecord(ITEM_MSG_PICKED_UP).U32(agent).U32(copy.agent).SendOn(conn);
    const AgentMsgAgent gone = AgentRecAgent(AGENT_MSG_REMOVE, agent);
    conn.Send(sizeof gone, &gone);
    // Without an agent the item is not laid out again at the next entry, and from here on Held
    // finds it like any other.
    item.agent = 0;
    item.bag = REALM_ITEMS_BACKPACK_BAG;
    item.slot = slot;
    SendPut(conn, id, item.bag, item.slot);
}

// A snapshot that does not follow later changes. The refused count covers all characters; for a
// character without a copy it is the only field filled.
RealmItemsState CRealmItems::State(uint32_t character) const {
    RealmItemsState state;
    state.refused = m_refused;
    const auto found = m_copies.find(character);
    if (found == m_copies.end())
        return state;
    const Copy& copy = found->second;
    state.gold = copy.gold;
    state.storageGold = copy.storageGold;
    // Lists the items in no bag too, such as the moss on the ground; they show bag 0.
    for (const auto& [id, item] : copy.items)
        state.items.push_back(
            {id, item.def.type, item.def.quantity, item.def.colour, item.bag, item.slot});
    // Trading means being on either side of any open session.
    for (const Session& session : m_sessions)
        for (uint32_t side : session.characters)
            state.trading = state.trading || side == character;
    return state;
}
