// tools/realm/RealmItems.h: the realm's items. The catalogue (RealmItemsCatalogue) is what every
// character of the realm starts with: the starter pieces it wears, a sword in its main hand, a
// shield, a dye and a two-page book in its backpack, the backpack and a pouch as its carried bags,
// a storage pane, gold on hand and in storage, and a stack of lantern moss lying by the start
// point, reserved for it. Each character keeps its own copy of its items (the item ids are the
// realm's, one id one item whatever character holds it), made on its first entry and kept while
// the realm runs; with a folder the copies live in its file ("items.bin", beside the roster's)
// and survive the realm, each change written durably as the roster writes its file
// (RealmItemsFile.cpp).
//
// Entering tells the connection its inventory (s2c 323), the equipped-items bag, the carried bags
// and the storage pane (318, 325), each item with its details (352) and its place (317), the gold
// (319, 320), the weapon sets (326, 327), the book's texts (311) and the moss as an item agent
// with its reservation (308). The item commands are answered from the copy, and whatever the copy
// does not allow is refused and logged: a move or split (c2s 112, 115: s2c 330, or 312 and the new
// stack by 352 and 317), a destroy (103: 348), a dye (104: the dyed item by 350, the dye gone by
// 348), a bag item used as a carried bag or put into a bag (105, 123: 325, 338), storage gold
// (122: 319 or 334 with 320 or 335), the equipment spec (131: 347), the pick-up of the moss
// (the pick-up action c2s 61 at its agent: the reservation ends (344), the pick-up (359), the agent
// goes and the stack lies in the backpack (317)), and putting on and taking off (RealmEquip.cpp:
// c2s 46 and 47: 330 into the equip slot, or 337 with the item worn there; 77 and 78: 330).
//
// Trade (RealmTrade.cpp): a request at another player's agent (c2s 71) opens a session on both
// connections (s2c 5 to the one that asked, s2c 0 to the other, which answers with c2s 0); each
// side adds and removes items (c2s 2, 5), submits its offer with gold (3) or retracts it (6),
// accepts the other's submitted offer (7) or retracts that (4), or cancels (1: s2c 9 to both).
// Every request is answered with s2c 1 (0 done, 1 refused); the partner sees a submitted offer's
// items (8, then 4 for each) and hears when it is retracted (7). Once both accepted, both hear
// result 3, the realm moves the items (348 to the giver, 352 and 317 to the taker) and the gold
// (334, 319) and closes the session on both (result 2). Offers of items the side does not hold,
// gold beyond what it has, a second submit or an acceptance of an offer not submitted are refused.
//
// Not locked: its owner (the realm's character) holds its lock around every call.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/realm/RealmAccounts.h"

class CGcChannelConn;
struct GcClientMessage;

// The inventory every connection is told its character's items in, and the server's bag ids.
constexpr uint32_t REALM_ITEMS_INVENTORY = 1;
constexpr uint32_t REALM_ITEMS_EQUIP_BAG = 1;
constexpr uint32_t REALM_ITEMS_BACKPACK_BAG = 2;
constexpr uint32_t REALM_ITEMS_POUCH_BAG = 3;
constexpr uint32_t REALM_ITEMS_STORAGE_BAG = 4;
constexpr uint32_t REALM_ITEMS_BACKPACK_SLOTS = 20;
constexpr uint32_t REALM_ITEMS_POUCH_SLOTS = 5;
constexpr uint32_t REALM_ITEMS_STORAGE_SLOTS = 20;
constexpr uint32_t REALM_ITEMS_STORAGE_BAG_SLOT = 7;   // the first storage pane
constexpr uint32_t REALM_ITEMS_GOLD = 1250;
constexpr uint32_t REALM_ITEMS_STORAGE_GOLD = 300;
constexpr uint32_t REALM_ITEMS_GOLD_MAX = 100000;
constexpr uint32_t REALM_ITEMS_STORAGE_GOLD_MAX = 1000000;
// The items of the catalogue: each character's own ids follow from its index; a split's new
// stacks take ids past all of them.
constexpr uint32_t REALM_ITEMS_FIRST_ID = 2000;
constexpr uint32_t REALM_ITEMS_PER_CHARACTER = 16;
constexpr uint32_t REALM_ITEMS_FIRST_SPLIT_ID = 8000;
// The moss: its stack, where it lies (by the start point) and its agent, one a character.
constexpr uint32_t REALM_ITEMS_MOSS_QUANTITY = 25;
constexpr float REALM_ITEMS_MOSS_X = -1420, REALM_ITEMS_MOSS_Y = 1260;
constexpr uint32_t REALM_ITEMS_FIRST_AGENT = 600;
constexpr float REALM_ITEMS_RESERVED_SECONDS = 600;
// The book's index and its two pages of four texts.
constexpr uint32_t REALM_ITEMS_BOOK = 1;
constexpr uint32_t REALM_ITEMS_BOOK_PAGES = 2;

// Item types and modifiers the catalogue uses.
constexpr uint32_t REALM_ITEM_TYPE_SWORD = 2;
constexpr uint32_t REALM_ITEM_TYPE_COMPONENT = 8;
constexpr uint32_t REALM_ITEM_TYPE_DYE = 10;
constexpr uint32_t REALM_ITEM_TYPE_SHIELD = 12;
constexpr uint32_t REALM_ITEM_CODE_DYE = 590;    // argument: the dye's colour
constexpr uint32_t REALM_ITEM_CODE_BOOK = 647;   // argument: the book's index
constexpr uint32_t RealmItemCode(uint32_t modifier, uint32_t argument) {
    return (modifier << 20) | (argument & 0x3FFFF);
}

// An item of the catalogue: its model file, type, colour, flags, unit value, definition,
// quantity, base name (plain text) and modifier codes (without the terminator).
struct RealmItemDef {
    uint32_t file = 0;
    uint32_t type = 0;
    uint32_t colour = 0;
    uint32_t flags = 0;
    uint32_t value = 0;
    uint32_t definition = 0;
    uint32_t quantity = 1;
    std::u16string name;
    std::vector<uint32_t> codes;
};

// Where the catalogue puts each of its items.
enum class ERealmItemPlace { EQUIPPED, BACKPACK, BAG_ITEM, GROUND };
struct RealmCatalogueItem {
    RealmItemDef def;
    ERealmItemPlace place;
    uint32_t slot;   // in the equipped bag or the backpack; a bag item's carried bag slot
};
// The catalogue, by index: the sword first.
const std::vector<RealmCatalogueItem>& RealmItemsCatalogue();
// The book's texts, four a page.
const std::u16string& RealmItemsBookText(uint32_t page, uint32_t line);

// What the realm's copy holds of a character's items; a snapshot.
struct RealmItemState {
    uint32_t item = 0;
    uint32_t type = 0;
    uint32_t quantity = 0;
    uint32_t colour = 0;
    uint32_t bag = 0;   // 0: it lies on the ground, or provides a carried bag
    uint32_t slot = 0;
};
struct RealmItemsState {
    std::vector<RealmItemState> items;
    uint32_t gold = 0, storageGold = 0;
    uint32_t refused = 0;   // item and trade commands refused so far, by any character
    bool trading = false;   // the character is in a trade session
};

class CRealmItems {
public:
    // The character's copy, made from the catalogue on its first entry, told to the connection;
    // worn are the pieces it wears (the equipment message's items; the main hand holds the
    // sword instead of its starter piece), player and agent its ids. The moss, while it lies,
    // is reserved for the character from `now` (the realm's clock, in ms) for
    // REALM_ITEMS_RESERVED_SECONDS.
    void Enter(CGcChannelConn& conn, uint32_t character, const std::u16string& name,
               uint32_t player, uint32_t agent, const std::vector<RealmWornPiece>& worn,
               uint64_t now);
    // Keeps the copies in the folder's file from now on and reads those it holds: a character
    // that enters again at the same index under the same name takes its kept copy (the item ids
    // follow from the index), any other is logged and starts from the catalogue. A file that does
    // not read back whole, or whose copies do not hold together (an item in a bag its copy lacks
    // or past the bag's end, an id held twice, a bag or a weapon set naming an item not held, gold
    // past its limits), is set aside whole and logged: every character starts from the
    // catalogue; false then. Before the first connection enters.
    bool SetFolder(const std::string& folder);
    // Ends the reservations that are due by `now` (s2c 344, no agent), and when the next one is
    // due (UINT64_MAX for none).
    void Tick(uint64_t now);
    uint64_t NextDue() const;
    // The connection's character leaves: a trade it is in is cancelled.
    void Leave(CGcChannelConn& conn);
    // The item id of a worn piece of the player's, which the equipment message names.
    static uint32_t WornItem(uint32_t player, uint32_t starterType);
    // The sword's item id for a character, which the agent holds in its main hand.
    static uint32_t SwordOf(uint32_t character);
    // The moss's item id for a character, and the agent it lies as until picked up.
    static uint32_t MossOf(uint32_t character);
    static uint32_t MossAgentOf(uint32_t character);
    // The equip slot of an item type in the equipped-items bag; ITEM_EQUIP_SLOT_NONE: not worn.
    static uint32_t EquipSlotOfType(uint32_t type);
    // The commands this answers, and the answer to one of them from an entered connection.
    static const std::vector<uint32_t>& Commands();
    void OnMessage(CGcChannelConn& conn, const GcClientMessage& msg);
    RealmItemsState State(uint32_t character) const;

private:
    struct Item {
        RealmItemDef def;
        uint32_t bag = 0;   // the server's bag id; 0 none
        uint32_t slot = 0;
        uint32_t agent = 0;   // lying on the ground as this agent
    };
    struct Bag {
        uint32_t id = 0;
        int32_t type = 0;
        uint32_t bagSlot = 0;
        uint32_t size = 0;
        uint32_t item = 0;   // the item that provides it, 0 none
    };
    struct Copy {
        std::map<uint32_t, Item> items;   // by item id
        std::vector<Bag> bags;
        uint32_t gold = 0, storageGold = 0;
        uint32_t sets[2][2] = {};   // weapon sets 0 and 1: main, off
        CGcChannelConn* conn = nullptr;
        uint32_t agent = 0;
        uint64_t reservedUntil = 0;   // the clock's ms the moss's reservation ends at; 0 none
        std::u16string name;          // the character's, which a kept copy must match
    };
    struct Offer {
        std::vector<std::pair<uint32_t, uint32_t>> items;   // item, quantity
        uint32_t gold = 0;
        bool submitted = false;
        bool accepted = false;   // the partner's submitted offer
    };
    struct Session {
        uint32_t characters[2] = {};
        Offer offers[2];
        bool answered = false;   // the asked side answered s2c 0
    };

    void Refuse(const char* operation, const char* reason);
    void Dispatch(CGcChannelConn& conn, const GcClientMessage& msg);
    // The file (RealmItemsFile.cpp): written after every change, when a folder is set.
    void Save() const;
    static void SendItem(CGcChannelConn& conn, uint32_t msgId, uint32_t id, const Item& item);
    static void SendPut(CGcChannelConn& conn, uint32_t id, uint32_t bag, uint32_t slot);
    // Puts the item into the bag's slot and tells the connection (s2c 330).
    static void MoveItem(CGcChannelConn& conn, uint32_t id, Item& item, uint32_t bag,
                         uint32_t slot);
    void MakeCopy(uint32_t character, uint32_t player, const std::vector<RealmWornPiece>& worn);
    Copy* CopyOf(const CGcChannelConn& conn, uint32_t* character = nullptr);
    static Bag* BagOf(Copy& copy, uint32_t bagId);
    // The item in a bag's slot, 0 none.
    static uint32_t ItemAt(const Copy& copy, uint32_t bag, uint32_t slot);
    // Whether the item may go into the bag's slot: a bag of the copy's, the slot within it, free
    // (or holding `except`), and not an equipped-items slot for an item its type does not fit.
    static const char* PlaceRefusal(Copy& copy, uint32_t item, uint32_t bag, uint32_t slot);
    // The item held by the copy and in a bag of its own, or null.
    static Item* Held(Copy& copy, uint32_t item);
    void OnMove(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    void OnSplit(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    void OnDestroy(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    void OnDye(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    void OnUseBag(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    void OnEquipBag(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    void OnStorageGold(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    void OnEquipSpec(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    void OnPickUp(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);

    // Putting on and taking off (RealmEquip.cpp).
    void OnEquip(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    void OnUnequip(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg);
    // The first free slot of the carried bags, in the order of their bag slots; false: none.
    static bool FirstFree(const Copy& copy, uint32_t* bag, uint32_t* slot);

    // Trade (RealmTrade.cpp).
    void OnTrade(CGcChannelConn& conn, uint32_t character, const GcClientMessage& msg);
    void OnTradeRequest(CGcChannelConn& conn, uint32_t character, const GcClientMessage& msg);
    Session* SessionOf(uint32_t character, uint32_t* side);
    void TradeReply(CGcChannelConn& conn, uint32_t result);
    void ShowOffer(uint32_t partner, const Offer& offer);
    void CloseTrade(Session& session, uint32_t messageId, uint32_t result);
    void Exchange(Session& session);
    void CancelTrade(uint32_t character);

    std::map<uint32_t, Copy> m_copies;   // by character
    std::string m_file;                  // the copies' file; empty: kept while the realm runs
    std::vector<Session> m_sessions;
    uint32_t m_nextSplit = REALM_ITEMS_FIRST_SPLIT_ID;
    uint32_t m_refused = 0;
};
