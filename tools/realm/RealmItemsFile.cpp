// The characters' item copies in their file ("items.bin"): a mark, the count of copies, then per
// copy its character index, the character's name, the gold on hand and in storage, the weapon
// sets, its bags {id, type, bag slot, size, providing item} and its items {id, file, type, colour,
// flags, value, definition, quantity, name, codes, bag, slot, whether it lies on the ground}, all
// little-endian. Nothing of a file is trusted: every count is bounded, and the copies are taken
// only when they hold together as the item commands keep them.
#include <algorithm>
#include <filesystem>
#include <set>

#include "base/rtl/Log.h"
#include "qv/item/ItemCli.h"
#include "tools/realm/RealmItems.h"
#include "tools/realm/RealmRoster.h"

namespace {

constexpr char REALM_ITEMS_FILE[] = "items.bin";
constexpr uint32_t REALM_ITEMS_MARK = 0x31544951;   // "QIT1"
constexpr uint32_t REALM_ITEMS_FILE_BYTES = 1u << 20;
constexpr uint32_t REALM_ITEMS_COPIES_MAX = 256;
constexpr uint32_t REALM_ITEMS_BAGS_MAX = 16;
constexpr uint32_t REALM_ITEMS_ITEMS_MAX = 128;
constexpr uint32_t REALM_ITEMS_BAG_SLOTS_MAX = 64;
constexpr uint32_t REALM_ITEMS_NAME_CHARS = 64;

}   // namespace

void CRealmItems::Save() const {
    if (m_file.empty())
        return;
    std::vector<uint8_t> out;
    RealmPutU32(out, REALM_ITEMS_MARK);
    RealmPutU32(out, uint32_t(m_copies.size()));
    for (const auto& [character, copy] : m_copies) {
        RealmPutU32(out, character);
        RealmPutText(out, copy.name);
        RealmPutU32(out, copy.gold);
        RealmPutU32(out, copy.storageGold);
        for (const auto& set : copy.sets)
            for (uint32_t item : set)
                RealmPutU32(out, item);
        RealmPutU32(out, uint32_t(copy.bags.size()));
        for (const Bag& bag : copy.bags)
            for (uint32_t word : {bag.id, uint32_t(bag.type), bag.bagSlot, bag.size, bag.item})
                RealmPutU32(out, word);
        RealmPutU32(out, uint32_t(copy.items.size()));
        for (const auto& [id, item] : copy.items) {
            const RealmItemDef& def = item.def;
            for (uint32_t word : {id, def.file, def.type, def.colour, def.flags, def.value,
                                  def.definition, def.quantity})
                RealmPutU32(out, word);
            RealmPutText(out, def.name);
            RealmPutU32(out, uint32_t(def.codes.size()));
            for (uint32_t code : def.codes)
                RealmPutU32(out, code);
            RealmPutU32(out, item.bag);
            RealmPutU32(out, item.slot);
            RealmPutU32(out, item.agent ? 1 : 0);
        }
    }
    if (!RealmWriteDurably(m_file, out))
        LogMsg(2, "RealmItems: cannot write %s", m_file.c_str());
}

namespace {

// One copy as the file has it; false when the file ends or a count passes its bound.
struct CItemsRead {
    uint32_t character = 0;
    std::u16string name;
    uint32_t gold = 0, storageGold = 0;
    uint32_t sets[2][2] = {};
    struct BagRead {
        uint32_t id, type, bagSlot, size, item;
    };
    std::vector<BagRead> bags;
    struct ItemRead {
        uint32_t id;
        RealmItemDef def;
        uint32_t bag, slot, lies;
    };
    std::vector<ItemRead> items;
};

bool ReadCopy(CRealmFileReader& in, CItemsRead* copy) {
    uint32_t bags = 0, items = 0;
    if (!in.U32(&copy->character) || !in.Text(&copy->name, REALM_ROSTER_NAME_CHARS) ||
        !in.U32(&copy->gold) || !in.U32(&copy->storageGold))
        return false;
    for (auto& set : copy->sets)
        for (uint32_t& item : set)
            if (!in.U32(&item))
                return false;
    if (!in.U32(&bags) || bags > REALM_ITEMS_BAGS_MAX)
        return false;
    for (uint32_t i = 0; i < bags; ++i) {
        CItemsRead::BagRead bag = {};
        if (!in.U32(&bag.id) || !in.U32(&bag.type) || !in.U32(&bag.bagSlot) || !in.U32(&bag.size) ||
            !in.U32(&bag.item))
            return false;
        copy->bags.push_back(bag);
    }
    if (!in.U32(&items) || items > REALM_ITEMS_ITEMS_MAX)
        return false;
    for (uint32_t i = 0; i < items; ++i) {
        CItemsRead::ItemRead item = {};
        RealmItemDef& def = item.def;
        uint32_t codes = 0;
        if (!in.U32(&item.id) || !in.U32(&def.file) || !in.U32(&def.type) || !in.U32(&def.colour) ||
            !in.U32(&def.flags) || !in.U32(&def.value) || !in.U32(&def.definition) ||
            !in.U32(&def.quantity) || !in.Text(&def.name, REALM_ITEMS_NAME_CHARS) ||
            !in.U32(&codes) || codes > ITEM_CODES_MAX)
            return false;
        def.codes.resize(codes);
        for (uint32_t& code : def.codes)
            if (!in.U32(&code))
                return false;
        if (!in.U32(&item.bag) || !in.U32(&item.slot) || !in.U32(&item.lies))
            return false;
        copy->items.push_back(std::move(item));
    }
    return true;
}

// Why a copy does not hold together, or null when it does. `ids` gathers the item ids of the
// copies so far: an id is one item, whatever copy holds it.
const char* CopyRefusal(const CItemsRead& copy, std::set<uint32_t>* ids) {
    if (copy.gold > REALM_ITEMS_GOLD_MAX || copy.storageGold > REALM_ITEMS_STORAGE_GOLD_MAX)
        return "gold past its limits";
    std::set<uint32_t> held;
    for (const CItemsRead::ItemRead& item : copy.items) {
        if (!ids->insert(item.id).second)
            return "an item id held twice";
        if (item.def.quantity == 0 || item.lies > 1)
            return "an item of no quantity, or an unknown ground state";
        held.insert(item.id);
    }
    std::set<uint32_t> bagIds;
    for (const CItemsRead::BagRead& bag : copy.bags) {
        if (!bagIds.insert(bag.id).second || bag.id == 0 || bag.size > REALM_ITEMS_BAG_SLOTS_MAX)
            return "a bag twice, of id 0 or too large";
        if (bag.item && !held.count(bag.item))
            return "a bag provided by an item not held";
    }
    std::set<std::pair<uint32_t, uint32_t>> taken;
    for (const CItemsRead::ItemRead& item : copy.items) {
        if (item.bag == 0)
            continue;
        const auto bag =
            std::find_if(copy.bags.begin(), copy.bags.end(),
                         [&](const auto& candidate) { return candidate.id == item.bag; });
        if (bag == copy.bags.end() || item.slot >= bag->size)
            return "an item in a bag the copy lacks, or past the bag's end";
        if (item.lies || !taken.insert({item.bag, item.slot}).second)
            return "an item both lying and in a bag, or two items in one slot";
    }
    for (const auto& set : copy.sets)
        for (uint32_t item : set)
            if (item && !held.count(item))
                return "a weapon set naming an item not held";
    return nullptr;
}

}   // namespace

bool CRealmItems::SetFolder(const std::string& folder) {
    m_file = (std::filesystem::path(folder) / REALM_ITEMS_FILE).string();
    std::error_code error;
    if (!std::filesystem::exists(m_file, error))
        return true;
    std::vector<uint8_t> bytes;
    bool whole = RealmReadFile(m_file, REALM_ITEMS_FILE_BYTES, &bytes);
    CRealmFileReader in(std::move(bytes));
    uint32_t mark = 0, count = 0;
    whole = whole && in.U32(&mark) && mark == REALM_ITEMS_MARK && in.U32(&count) &&
            count <= REALM_ITEMS_COPIES_MAX;
    std::vector<CItemsRead> read(whole ? count : 0);
    for (uint32_t i = 0; whole && i < count; ++i)
        whole = ReadCopy(in, &read[i]);
    const char* refusal = whole && in.AtEnd() ? nullptr : "it does not read back whole";
    std::set<uint32_t> ids, characters;
    for (const CItemsRead& copy : read)
        if (!refusal && !characters.insert(copy.character).second)
            refusal = "a character kept twice";
        else if (!refusal)
            refusal = CopyRefusal(copy, &ids);
    if (refusal) {
        // The file stays beside for a look; the characters start from the catalogue.
        const std::string aside = m_file + ".bad";
        std::filesystem::rename(m_file, aside, error);
        LogMsg(2, "RealmItems: %s refused (%s); set aside as %s", m_file.c_str(), refusal,
               aside.c_str());
        return false;
    }
    m_copies.clear();
    for (const CItemsRead& file : read) {
        Copy& copy = m_copies[file.character];
        copy.name = file.name;
        copy.gold = file.gold;
        copy.storageGold = file.storageGold;
        std::copy(&file.sets[0][0], &file.sets[0][0] + 4, &copy.sets[0][0]);
        for (const CItemsRead::BagRead& bag : file.bags)
            copy.bags.push_back({bag.id, int32_t(bag.type), bag.bagSlot, bag.size, bag.item});
        for (const CItemsRead::ItemRead& kept : file.items) {
            Item& item = copy.items[kept.id];
            item.def = kept.def;
            item.bag = kept.bag;
            item.slot = kept.slot;
            item.agent = kept.lies ? MossAgentOf(file.character) : 0;
            // A split's stack keeps its id: the next split takes one past every kept one.
            if (kept.id >= REALM_ITEMS_FIRST_SPLIT_ID && kept.id >= m_nextSplit)
                m_nextSplit = kept.id + 1;
        }
    }
    return true;
}
