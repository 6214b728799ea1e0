// base/rtl/BTree.h: the block pool (fixed-size elements carved from growing blocks) and the
// B-tree of fixed-size items kept in order by a caller's comparison. No locks: the owner
// serialises access. The tree owns copies of its items; an attached iterator freezes the tree.
#pragma once
#include <cstddef>
#include <cstdint>

class CBlockPool {
public:
    CBlockPool() = default;
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;
    ~CBlockPool() { FreeAll(nullptr); }

    // `name` tags the blocks' allocations; elements come back uninitialised.
    void* Alloc(uint32_t elementSize, const char* name);
    void Free(void* element, uint32_t elementSize);
    // Frees every block: elements handed out before become invalid.
    void FreeAll(const char* name);

    uint32_t ElementsPerBlock() const { return m_perBlock; }

private:
    void* m_freeList = nullptr;   // each free element holds the next one in its first bytes
    void* m_blocks = nullptr;     // newest block; each block starts with the previous one
    uint32_t m_perBlock = 0;      // elements in the newest block
};

// Negative, 0 or positive as a sorts before, with or after b.
using FBTreeCompare = int (*)(const void* a, const void* b, uintptr_t user);

struct BTreeNode;

class CBTree {
public:
    static constexpr uint32_t NODE_ITEMS = 16;
    static constexpr uint32_t MIN_ITEMS = 8;

    CBTree() = default;
    CBTree(FBTreeCompare compare, uint32_t itemSize) { Init(compare, itemSize); }
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;
    ~CBTree() { Clear(); }

    void Init(FBTreeCompare compare, uint32_t itemSize, uintptr_t user = 0);
    // Stores a copy of itemSize bytes; equal items stay side by side, the new one last.
    void Insert(const void* item);
    // Removes one item comparing equal; false when there is none.
    bool Remove(const void* item);
    // The stored item for which compare(key, item, user) is 0, or null.
    const void* Find(const void* key, FBTreeCompare compare, uintptr_t user) const;
    // The first stored item for which compare(key, item, user) <= 0, or null.
    const void* FindAtLeast(const void* key, FBTreeCompare compare, uintptr_t user) const;
    void Clear();

    bool IsEmpty() const { return !m_root; }
    uint32_t Depth() const;
    const BTreeNode* Root() const { return m_root; }

private:
    friend class CBTreeIter;

    BTreeNode* NewNode();
    void FreeNode(BTreeNode* node);
    uint32_t Search(const BTreeNode* node, const void* item, bool* found) const;
    bool InsertInto(BTreeNode* node, void* copy, void** separator, BTreeNode** right);
    bool RemoveFrom(BTreeNode* node, const void* item);
    void* RemoveFirst(BTreeNode* node);
    void Rebalance(BTreeNode* node, uint32_t position);
    void Merge(BTreeNode* node, uint32_t position);
    void FreeSubtree(BTreeNode* node);

    BTreeNode* m_root = nullptr;
    FBTreeCompare m_compare = nullptr;
    uintptr_t m_user = 0;
    CBlockPool m_spare;   // the item copies, "BTreeSpare"
    uint32_t m_itemSize = 0;
    uint32_t m_iterators = 0;
};

struct BTreeNode {
    uint32_t count;                             // items in use, 1..16
    BTreeNode* child[CBTree::NODE_ITEMS + 1];   // 0..count used; all null in a leaf
    void* item[CBTree::NODE_ITEMS + 1];   // 1..count used; item i lies between children i-1 and i
};

// Walks a tree from its largest item backward. While attached the tree must not change.
class CBTreeIter {
public:
    explicit CBTreeIter(bool forward = false) : m_forward(forward) {}
    CBTreeIter(const CBTreeIter&) = delete;
    CBTreeIter& operator=(const CBTreeIter&) = delete;
    ~CBTreeIter() { Release(); }

    // Attaches to `tree` and returns its largest item; null (and detached) when it is empty.
    const void* IterLast(CBTree* tree);
    // The next smaller item, or null (still attached) past the smallest.
    const void* Prev();
    void Release();

private:
    struct Frame {
        const BTreeNode* node;
        uint32_t position;
    };
    // Log17 of the largest count a 32-bit tree can hold stays below this depth.
    static constexpr uint32_t STACK_DEPTH = 16;

    const void* DescendLast(const BTreeNode* node);

    uint32_t m_forward;
    CBTree* m_tree = nullptr;
    Frame* m_top = nullptr;   // the frame of the item returned last
    Frame m_stack[STACK_DEPTH];
};
