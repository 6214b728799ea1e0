/*
 * Exercises the block pool and the B-tree from outside. The pool tests allocate and free elements
 * and watch how many fit in each block. The tree tests insert, remove and search through
 * comparison functions, and a recursive walk reads the nodes directly to check their fill, their
 * depth and the order of items. The random test runs the same operations on a std::multiset and
 * compares the contents of both. The last test shows that an attached iterator forbids changes
 * until it is released.
 */
#include "base/rtl/BTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

TEST(BlockPool, BlockSizesDoubleBetweenBounds) {
    struct Case {
        uint32_t size;
        std::vector<uint32_t> blocks;
    };
    // The last number of each row appears twice to show that growth stops there: 16-byte elements
    // get blocks of 16, 32 and so on up to 2048, then 2048 again.
    for (const Case& c : {Case{16, {16, 32, 64, 128, 256, 512, 1024, 2048, 2048}},
                          Case{200, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
                          Case{4, {64, 128, 256, 512, 1024, 2048, 4096, 8192, 8192}}}) {
        SCOPED_TRACE(c.size);
        CBlockPool pool;
        std::set<void*> handed;
        for (uint32_t expected : c.blocks) {
            for (uint32_t i = 0; i < expected; ++i) {
                void* element = pool.Alloc(c.size, "PoolTest");
                memset(element, 0xab, c.size);   // every element is writable on its own
                // The set spans all blocks of a case, so an address handed out twice fails even
                // when the two allocations lie blocks apart.
                ASSERT_TRUE(handed.insert(element).second);
                ASSERT_EQ(pool.ElementsPerBlock(), expected);
            }
        }
        pool.FreeAll("PoolTest");
        EXPECT_EQ(pool.ElementsPerBlock(), 0u);
    }
}

TEST(BlockPool, FreedElementIsReusedFirst) {
    CBlockPool pool;
    void* a = pool.Alloc(24, "PoolTest");
    void* b = pool.Alloc(24, "PoolTest");
    EXPECT_NE(a, b);
    pool.Free(a, 24);
    EXPECT_EQ(pool.Alloc(24, "PoolTest"), a);
}

namespace {

struct Gap {
    uint64_t offset;
    uint32_t size;
};

// Equal sizes fall back to the offset, so two gaps compare equal only when both fields match.
// Exact search and removal depend on that.
int GapCompareBySize(const void* a, const void* b, uintptr_t) {
    const Gap& x = *static_cast<const Gap*>(a);
    const Gap& y = *static_cast<const Gap*>(b);
    if (x.size != y.size)
        return x.size < y.size ? -1 : 1;
    return x.offset < y.offset ? -1 : x.offset > y.offset ? 1 : 0;
}

// Compares instead of subtracting, because an unsigned difference wraps: 0 - 0xffffffff would give
// 1 and sort 0 after the largest key.
int KeyCompare(const void* a, const void* b, uintptr_t) {
    uint32_t x = *static_cast<const uint32_t*>(a);
    uint32_t y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Checks order, the node fill rules and equal leaf depth; returns the items in order.
void Walk(const BTreeNode* node, bool isRoot, uint32_t depth, uint32_t* leafDepth,
          std::vector<uint32_t>* out) {
    // A failed ASSERT leaves only the current call, and the callers go on with their other
    // children. ASSERT also needs a void function, hence the results through pointers.
    ASSERT_GE(node->count, isRoot ? 1u : CBTree::MIN_ITEMS);
    ASSERT_LE(node->count, CBTree::NODE_ITEMS);
    bool leaf = !node->child[0];
    if (leaf) {
        // Zero means that no leaf has been reached yet. The root is walked at depth 1, so no real
        // depth is 0.
        if (*leafDepth == 0)
            *leafDepth = depth;
        ASSERT_EQ(*leafDepth, depth);
    }
    // A node has one child more than it has items, and items count from index 1. The order is
    // child[0], item[1], child[1], item[2] and so on, ending with child[count].
    for (uint32_t i = 0; i <= node->count; ++i) {
        ASSERT_EQ(node->child[i] == nullptr, leaf);
        if (node->child[i])
            Walk(node->child[i], false, depth + 1, leafDepth, out);
        if (i < node->count)
            out->push_back(*static_cast<const uint32_t*>(node->item[i + 1]));
    }
}

std::vector<uint32_t> Contents(const CBTree& tree) {
    std::vector<uint32_t> items;
    uint32_t leafDepth = 0;
    if (tree.Root())
        Walk(tree.Root(), true, 1, &leafDepth, &items);
    return items;
}

}   // namespace

TEST(BTree, SeventeenthItemSplitsTheRoot) {
    CBTree tree(KeyCompare, sizeof(uint32_t));
    for (uint32_t key = 1; key <= 16; ++key)
        tree.Insert(&key);
    EXPECT_EQ(tree.Depth(), 1u);
    uint32_t key = 17;
    tree.Insert(&key);
    ASSERT_EQ(tree.Depth(), 2u);
    EXPECT_EQ(tree.Root()->count, 1u);
    EXPECT_EQ(tree.Root()->child[0]->count, 8u);
    EXPECT_EQ(tree.Root()->child[1]->count, 8u);
    // Keys 1 to 8 stay on the left, 9 moves up as the separator and 10 to 17 go right.
    EXPECT_EQ(*static_cast<const uint32_t*>(tree.Root()->item[1]), 9u);

    // Removing down to 16 merges the two leaves and the tree shrinks to one node.
    tree.Remove(&key);
    EXPECT_EQ(tree.Depth(), 1u);
    // Without 17 the right leaf has 7 items; 8 on the left, the separator and those 7 make exactly
    // one full node.
    EXPECT_EQ(tree.Root()->count, 16u);
}

TEST(BTree, RandomInsertRemoveKeepsOrderAndBalance) {
    // Small key range: many equal items, so duplicates cross node boundaries.
    std::mt19937 random(12345);
    CBTree tree(KeyCompare, sizeof(uint32_t));
    std::multiset<uint32_t> model;
    for (uint32_t round = 0; round < 6000; ++round) {
        uint32_t key = random() % 700;
        // Below 50 items each round inserts; above that about two rounds in three do, so the tree
        // keeps growing while removals are mixed in.
        if (model.size() < 50 || random() % 3) {
            tree.Insert(&key);
            model.insert(key);
        } else {
            bool had = model.count(key) != 0;
            EXPECT_EQ(tree.Remove(&key), had);
            // Erasing through an iterator drops one copy, as Remove does; erasing by key would
            // drop all equal ones.
            if (had)
                model.erase(model.find(key));
        }
        if (round % 500 == 0) {
            ASSERT_EQ(Contents(tree), std::vector<uint32_t>(model.begin(), model.end()));
        }
    }
    // Two levels hold at most 16 + 17 * 16 = 288 items, far fewer than these rounds leave behind.
    EXPECT_GE(tree.Depth(), 3u);
    ASSERT_EQ(Contents(tree), std::vector<uint32_t>(model.begin(), model.end()));
    // Drain it completely: the merges climb to the root and the root finally goes.
    while (!model.empty()) {
        // Takes the smallest key at even sizes and the largest at odd ones, so both edges of the
        // tree run low.
        uint32_t key = *model.begin();
        if (model.size() % 2)
            key = *model.rbegin();
        ASSERT_TRUE(tree.Remove(&key));
        model.erase(model.find(key));
        if (model.size() % 97 == 0) {
            ASSERT_EQ(Contents(tree), std::vector<uint32_t>(model.begin(), model.end()));
        }
    }
    EXPECT_TRUE(tree.IsEmpty());
    uint32_t missing = 5;
    EXPECT_FALSE(tree.Remove(&missing));
}

TEST(BTree, FindAndFindAtLeastOnGaps) {
    CBTree tree(GapCompareBySize, sizeof(Gap));
    for (uint32_t i = 0; i < 100; ++i) {
        // Sizes run from 0x1000 to 0xa000 and repeat every ten gaps, so each size occurs at ten
        // offsets.
        Gap gap{uint64_t(i) * 0x10000, (i % 10 + 1) * 0x1000};
        tree.Insert(&gap);
    }
    Gap exact{0x30000, 0x4000};
    const Gap* found = static_cast<const Gap*>(tree.Find(&exact, GapCompareBySize, 0));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->offset, 0x30000u);
    // A gap of 0x5000 bytes exists at 0x40000 but not at this offset, so an exact search must miss
    // it.
    Gap absent{0x30000, 0x5000};
    EXPECT_EQ(tree.Find(&absent, GapCompareBySize, 0), nullptr);

    // The smallest gap of at least 0x3800 bytes, lowest offset among equals: size 0x4000 at 3.
    Gap wanted{0, 0x3800};
    // Offset 0 sorts before any other offset of the same size, which makes the lowest offset win
    // among equals.
    const Gap* best = static_cast<const Gap*>(tree.FindAtLeast(&wanted, GapCompareBySize, 0));
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->size, 0x4000u);
    EXPECT_EQ(best->offset, 0x30000u);
    Gap huge{0, 0x20000};
    EXPECT_EQ(tree.FindAtLeast(&huge, GapCompareBySize, 0), nullptr);
}

TEST(BTree, IteratorWalksBackwardAndFreezesTree) {
    CBTree tree(KeyCompare, sizeof(uint32_t));
    CBTreeIter iter;
    EXPECT_EQ(iter.IterLast(&tree), nullptr);
    uint32_t first = 1;
    tree.Insert(&first);   // an empty tree leaves no iterator attached
    tree.Remove(&first);

    std::vector<uint32_t> keys;
    // 7919 and 1000 share no factor, so this yields each key from 0 to 999 once, out of order.
    for (uint32_t i = 0; i < 1000; ++i)
        keys.push_back((i * 7919) % 1000);
    for (uint32_t key : keys)
        tree.Insert(&key);
    std::vector<uint32_t> seen;
    for (const void* item = iter.IterLast(&tree); item; item = iter.Prev())
        seen.push_back(*static_cast<const uint32_t*>(item));
    std::sort(keys.rbegin(), keys.rend());
    EXPECT_EQ(seen, keys);
    // The iterator stays attached even after Prev has returned null. The death checks run in a
    // child process, so the tree here is unchanged.
    EXPECT_DEATH(tree.Insert(&first), "!m_iterators");
    EXPECT_DEATH(tree.Remove(&first), "!m_iterators");
    EXPECT_DEATH(tree.Clear(), "!m_iterators");
    iter.Release();
    tree.Insert(&first);
    CBTreeIter forward(true);
    EXPECT_DEATH(forward.IterLast(&tree), "!m_forward");
}
