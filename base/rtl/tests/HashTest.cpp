/*
 * Checks the byte hash and the intrusive hash table. A node derives from its key type and embeds a
 * THashLink, which places it in two lists: one of all nodes in the order they were added, and one
 * for its slot. The table reaches that link through the offset given at construction or in Init,
 * and does not own the nodes. Slots double when a chain gets its fifth node, up to a limit, and
 * lookups take a key object instead of a node.
 */
#include "base/rtl/Hash.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(HashBytes, SeedTableAndByteOrder) {
    // Empty input returns the seed itself, and a null pointer is accepted because no byte is read.
    EXPECT_EQ(HashData(nullptr, 0), 0x325D1EAEu);
    EXPECT_EQ(g_hashTable[0], 0x2EB3C21Du);
    EXPECT_EQ(g_hashTable[7], 0xA162D466u);
    EXPECT_EQ(g_hashTable[255], 0xFE23282Bu);
    // One byte by hand: h = seed + (T[seed >> 24] ^ T[b] ^ (seed >> 6)).
    const uint8_t one = 5;
    uint32_t want = 0x325D1EAEu + (g_hashTable[0x32] ^ g_hashTable[5] ^ (0x325D1EAEu >> 6));
    EXPECT_EQ(HashData(&one, 1), want);
    const uint8_t dword[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(HashDword(0x12345678), HashData(dword, 4));   // low byte first
    const uint8_t qword[] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(HashQword(0x0102030405060708ull), HashData(qword, 8));
    // Both values hold one byte of 1 and three of 0, in opposite order, so the hash must depend on
    // position and not just on content.
    EXPECT_NE(HashDword(1), HashDword(0x01000000));
}

namespace {

struct IdNode : THashKeyVal<uint32_t> {
    explicit IdNode(uint32_t id) : THashKeyVal(id) {}
    THashLink link;
};
using IdTable = THashTable<IdNode, THashKeyVal<uint32_t>>;

struct PackedNode : THashKeyPacked {
    explicit PackedNode(uint32_t id) : THashKeyPacked(id) {}
    THashLink link;
};
using PackedTable = THashTable<PackedNode, THashKeyPacked>;

// The node's key type differs from the table's: nodes are built on THashKeyStrOwned, while a
// lookup wraps the searched text in a THashKeyStr.
struct NameNode : THashKeyStrOwned {
    explicit NameNode(const char16_t* name) : THashKeyStrOwned(name) {}
    uint32_t value = 0;
    THashLink link;
};
using NameTable = THashTable<NameNode, THashKeyStr>;

}   // namespace

TEST(HashTable, InitRoundsSlotCount) {
    struct Case {
        uint32_t asked, want;
    };
    // Counts are rounded up to a power of two and never go below 8, so 5 gives 8 and 20 gives 32,
    // while 64 stays as it is.
    for (const Case& c : {Case{0, 8}, Case{5, 8}, Case{8, 8}, Case{20, 32}, Case{64, 64}}) {
        SCOPED_TRACE(c.asked);
        IdTable table;
        table.Init(HASH_LINK_OFFSET(IdNode, link), c.asked);
        EXPECT_EQ(table.SlotCount(), c.want);
    }
}

TEST(HashTable, FifthNodeInOneSlotDoublesSlots) {
    // Packed keys hash to themselves, so the slot is chosen by hand: all of these land in slot 3.
    PackedTable table(HASH_LINK_OFFSET(PackedNode, link), 8);
    std::vector<std::unique_ptr<PackedNode>> nodes;
    for (uint32_t key : {3u, 11u, 19u, 27u}) {
        nodes.push_back(std::make_unique<PackedNode>(key));
        table.Add(nodes.back().get());
    }
    EXPECT_EQ(table.SlotCount(), 8u);
    // The fifth node in slot 3 triggers the doubling. With 16 slots the keys part: 3, 19 and 35
    // stay in slot 3, while 11 and 27 move to slot 11.
    nodes.push_back(std::make_unique<PackedNode>(35u));
    table.Add(nodes.back().get());
    EXPECT_EQ(table.SlotCount(), 16u);
    for (auto& node : nodes)
        EXPECT_EQ(table.Find(THashKeyPacked(node->GetValue())), node.get());
    // 43 & 15 = 11, so this search goes through the slot holding 11 and 27 and must fail by
    // comparing keys, not by finding an empty slot.
    EXPECT_EQ(table.Find(THashKeyPacked(43)), nullptr);
}

TEST(HashTable, GrowthStopsAtSlotLimitAndOrderSurvivesRebuilds) {
    PackedTable table(HASH_LINK_OFFSET(PackedNode, link), 8);
    std::vector<std::unique_ptr<PackedNode>> nodes;
    // 7919 is odd, so the keys spread evenly over the low bits: 6000 nodes in 1024 slots put five
    // or six in each.
    for (uint32_t i = 0; i < 6000; ++i) {
        nodes.push_back(std::make_unique<PackedNode>(i * 7919u));
        table.Add(nodes.back().get());
    }
    EXPECT_EQ(table.SlotCount(), 1024u);   // chains grow past 5 instead
    uint32_t index = 0;
    for (PackedNode* node = table.Head(); node; node = table.Next(node))
        ASSERT_EQ(node, nodes[index++].get());
    EXPECT_EQ(index, 6000u);
    for (uint32_t i = 0; i < 6000; i += 97)
        EXPECT_EQ(table.Find(THashKeyPacked(i * 7919u)), nodes[i].get());
}

TEST(HashTable, IdKeysRemovalAndRepositioning) {
    IdTable table(HASH_LINK_OFFSET(IdNode, link), 8);
    IdNode a(1), b(2), c(3);
    for (IdNode* node : {&a, &b, &c})
        table.Add(node);
    EXPECT_EQ(table.Find(THashKeyVal<uint32_t>(2)), &b);
    table.Unlink(&b);
    EXPECT_EQ(table.Find(THashKeyVal<uint32_t>(2)), nullptr);
    EXPECT_EQ(table.Next(&a), &c);
    // After null means the front of the full list, so the order changes from a, c to c, a.
    table.Reposition(&c, LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(table.Head(), &c);
    EXPECT_DEATH(table.Reposition(&b, LIST_LINK_AFTER, nullptr),
                 "link.m_linkToFull.IsLinked\\(\\)");
    {
        IdNode temporary(4);
        table.Add(&temporary);
    }
    EXPECT_EQ(table.Find(THashKeyVal<uint32_t>(4)), nullptr);   // a destroyed node left the table
    EXPECT_EQ(table.Tail(), &a);
}

TEST(HashTable, NamesMatchIgnoringAsciiCase) {
    NameTable table(HASH_LINK_OFFSET(NameNode, link), 8);
    NameNode first(u"Data\\Prefs.ini"), second(u"Qv.dat");
    table.Add(&first);
    table.Add(&second);
    EXPECT_EQ(table.Find(THashKeyStr(u"DATA\\prefs.INI")), &first);
    EXPECT_EQ(table.Find(THashKeyStr(u"qv.DAT")), &second);
    // A key that is only the beginning of a stored name must not match it.
    EXPECT_EQ(table.Find(THashKeyStr(u"qv.da")), nullptr);
    EXPECT_EQ(table.Find(THashKeyStr(u"\u00c9")), nullptr);
}

TEST(HashTable, DestroyingTableLeavesNodesUnlinked) {
    IdNode a(1), b(2);
    {
        IdTable table(HASH_LINK_OFFSET(IdNode, link), 8);
        table.Add(&a);
        table.Add(&b);
        // Rebuilding with nodes in place checks that the new slot lists, too, let go of their
        // nodes when the table is destroyed.
        table.SetSlotCount(64);
    }
    EXPECT_FALSE(a.link.m_linkToFull.IsLinked());
    EXPECT_FALSE(a.link.m_linkToSlot.IsLinked());
    EXPECT_FALSE(b.link.m_linkToSlot.IsLinked());
    EXPECT_EQ(a.GetValue(), 1u);
}

TEST(HashTable, AssertionTexts) {
    IdTable table(HASH_LINK_OFFSET(IdNode, link), 8);
    // 12 & 11 = 8 is not zero, so 12 is refused as no power of two. A count of 1 passes that test,
    // as 1 & 0 = 0, and needs the separate lower limit.
    EXPECT_DEATH(table.SetSlotCount(12), "!\\(count & \\(count - 1\\)\\)");
    EXPECT_DEATH(table.SetSlotCount(1), "count >= 2");
    EXPECT_DEATH(table.Init(HASH_LINK_OFFSET(IdNode, link), 8), "!m_slotListArray.Count\\(\\)");
    // A table built without arguments has no slot mask until Init, so adding to it asserts.
    IdTable unsized;
    IdNode a(1);
    EXPECT_DEATH(unsized.Add(&a), "m_slotMask");
}
